// Where the kivtrace log goes (tools/kivtrace/logplace.cpp), in one
// process: the named log, refused ones and what replaces them, this
// process's default log again after an unload, the next part when one is
// full, and the storage a mapped log is refused on. Each test has a
// temporary folder of its own as TMPDIR.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fuse_folder.h"
#include "logplace.h"

namespace {

class LogPlace : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        char pattern[] = "/tmp/kiv-logplace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("TMPDIR", folder.c_str(), 1);
        unsetenv("KIVTRACE_LOG");
    }

    void TearDown() override
    {
        unsetenv("KIVTRACE_LOG");
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // The default logs in the folder.
    int default_logs() const
    {
        const std::string command = "ls '" + folder + "' | grep -c '^kivtrace-.*\\.log$'";
        FILE *pipe = popen(command.c_str(), "r");
        int n = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%d", &n) != 1)
                n = -1;
            pclose(pipe);
        }
        return n;
    }
};

bool is_default_log_in(const kivtrace::Place &place, const std::string &folder)
{
    const std::string path = place.path;
    return path.rfind(folder + "/kivtrace-", 0) == 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0;
}

TEST_F(LogPlace, NamedLogIsAppendedToAndHeldAgainstAnotherWriter)
{
    const std::string named = folder + "/session.log";
    setenv("KIVTRACE_LOG", named.c_str(), 1);
    kivtrace::Place first;
    ASSERT_TRUE(kivtrace::open_place(first));
    EXPECT_EQ(std::string(first.path), named);
    EXPECT_STREQ(first.blocks_name, "session.log.blocks");
    EXPECT_FALSE(first.fresh);
    EXPECT_STREQ(first.refused, "");
    EXPECT_STREQ(first.previous, "");

    // While it is held, a second opening gets a default log naming it.
    kivtrace::Place second;
    ASSERT_TRUE(kivtrace::open_place(second));
    EXPECT_TRUE(is_default_log_in(second, folder)) << second.path;
    EXPECT_TRUE(second.fresh);
    EXPECT_EQ(std::string(second.refused), "KIVTRACE_LOG " + named + " cannot be the log: another process is writing it");
    EXPECT_STREQ(kivtrace::refusal(), second.refused);
    kivtrace::close_place(second);
    kivtrace::close_place(first);

    // Once let go, it is the log again.
    kivtrace::Place third;
    ASSERT_TRUE(kivtrace::open_place(third));
    EXPECT_EQ(std::string(third.path), named);
    EXPECT_STREQ(kivtrace::refusal(), "");
    kivtrace::close_place(third);
}

// Files that cannot be the log: each gets a default log whose refusal names
// the file and why. A FIFO must not hold the process in open().
TEST_F(LogPlace, RefusedNamedLogGetsTheDefaultLogWithTheReason)
{
    const std::string fifo = folder + "/fifo.log", dir = folder + "/folder.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const struct {
        std::string named, why;
    } cases[] = {
        {"/no/such/dir/x.log", "No such file or directory"},
        {fifo, "not a regular file"},
        {dir, "Is a directory"},
    };
    for (const auto &c : cases) {
        setenv("KIVTRACE_LOG", c.named.c_str(), 1);
        kivtrace::Place place;
        ASSERT_TRUE(kivtrace::open_place(place)) << c.named;
        EXPECT_TRUE(is_default_log_in(place, folder)) << place.path;
        EXPECT_EQ(std::string(place.refused), "KIVTRACE_LOG " + c.named + " cannot be the log: " + c.why);
        kivtrace::close_place(place);
    }
}

// After an unload the process's default log is opened again, not a new
// one; when it is full the next part names it.
TEST_F(LogPlace, DefaultLogGoesOnAcrossUnloadsAndNamesThePartBefore)
{
    kivtrace::Place first;
    ASSERT_TRUE(kivtrace::open_place(first));
    EXPECT_TRUE(first.fresh);
    EXPECT_FALSE(first.continued);
    EXPECT_STREQ(first.previous, "");
    const std::string path = first.path;
    ASSERT_EQ(write(first.text, "part one\n", 9), 9);
    kivtrace::close_place(first);

    kivtrace::Place again;
    ASSERT_TRUE(kivtrace::open_place(again));
    EXPECT_EQ(std::string(again.path), path);
    EXPECT_TRUE(again.continued);
    EXPECT_FALSE(again.fresh);
    struct stat info;
    ASSERT_EQ(fstat(again.text, &info), 0);
    EXPECT_EQ(info.st_size, 9) << "opened again, not emptied";
    EXPECT_EQ(default_logs(), 1);

    ASSERT_TRUE(kivtrace::next_place(again));
    EXPECT_NE(std::string(again.path), path);
    EXPECT_TRUE(again.fresh);
    EXPECT_EQ(std::string(again.previous), path);
    EXPECT_EQ(default_logs(), 2);
    const std::string next = again.path;
    kivtrace::close_place(again);

    // The newest part is the one that goes on.
    kivtrace::Place last;
    ASSERT_TRUE(kivtrace::open_place(last));
    EXPECT_EQ(std::string(last.path), next);
    EXPECT_TRUE(last.continued);
    kivtrace::close_place(last);
}

// A default log of this process's id that is a link or another user's file
// is never written through: a new log starts, naming nothing it cannot own.
TEST_F(LogPlace, PlantedDefaultLogIsNotOpenedAgain)
{
    kivtrace::Place first;
    ASSERT_TRUE(kivtrace::open_place(first));
    const std::string path = first.path, target = folder + "/target";
    kivtrace::close_place(first);
    ASSERT_EQ(std::rename(path.c_str(), target.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    kivtrace::Place next;
    ASSERT_TRUE(kivtrace::open_place(next));
    EXPECT_FALSE(next.continued);
    EXPECT_TRUE(next.fresh);
    EXPECT_NE(std::string(next.path), path);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0) << "the link's target is untouched";
    kivtrace::close_place(next);
}

// The rule by file system type: network and FUSE file systems are refused,
// local disks and memory (tmpfs) are not.
TEST(LogStorage, NetworkAndFuseAreRefusedLocalAndMemoryAreNot)
{
    const struct {
        uint64_t type;
        const char *name;
        bool refused;
    } cases[] = {
        {0x6969, "NFS", true},          {0xff534d42, "CIFS", true},   {0xfe534d42, "SMB2", true},
        {0x517b, "SMB", true},          {0x65735546, "FUSE", true},   {0x01021997, "9P", true},
        {0x00c36400, "Ceph", true},     {0x6b414653, "AFS", true},    {0x0bd00bd0, "Lustre", true},
        {0x01021994, "tmpfs", false},   {0xef53, "ext4", false},      {0x9123683e, "btrfs", false},
        {0x58465342, "XFS", false},     {0x2fc12fc1, "ZFS", false},   {0x794c7630, "overlayfs", false},
    };
    for (const auto &c : cases) {
        const char *why = kivtrace::unsafe_storage(c.type);
        EXPECT_EQ(why != nullptr, c.refused) << c.name;
        const std::string named = c.name == std::string("CIFS") || c.name == std::string("SMB2") ? "SMB" : c.name;
        if (why) {
            EXPECT_NE(std::strstr(why, named.c_str()), nullptr) << why;
        }
    }
}

// A named log in a FUSE folder is refused for the default log, and why:
// a mapping of a file there faults when its server goes away.
TEST_F(LogPlace, NamedLogOnFuseIsRefused)
{
    const std::string mounted = folder + "/fuse";
    ASSERT_EQ(mkdir(mounted.c_str(), 0700), 0);
    FuseFolder fuse(mounted);
    if (!fuse.mounted())
        GTEST_SKIP() << "no FUSE mount here (needs root and /dev/fuse)";
    struct statfs info;
    ASSERT_EQ(statfs(mounted.c_str(), &info), 0);
    ASSERT_EQ(static_cast<uint64_t>(info.f_type), 0x65735546u) << "not a FUSE mount";
    const std::string named = mounted + "/session.log";
    setenv("KIVTRACE_LOG", named.c_str(), 1);
    kivtrace::Place place;
    ASSERT_TRUE(kivtrace::open_place(place));
    EXPECT_TRUE(is_default_log_in(place, folder)) << place.path;
    EXPECT_EQ(std::string(place.refused), "KIVTRACE_LOG " + named + " cannot be the log: it is on a FUSE file system");
    kivtrace::close_place(place);
}

// A named log in a tmpfs folder is written there.
TEST_F(LogPlace, NamedLogOnTmpfsIsAllowed)
{
    struct statfs info;
    if (statfs("/dev/shm", &info) != 0 || info.f_type != 0x01021994)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    const std::string named = "/dev/shm/kiv-logplace-" + std::to_string(getpid()) + ".log";
    setenv("KIVTRACE_LOG", named.c_str(), 1);
    kivtrace::Place place;
    ASSERT_TRUE(kivtrace::open_place(place));
    EXPECT_EQ(std::string(place.path), named);
    EXPECT_STREQ(place.refused, "");
    kivtrace::close_place(place);
    std::remove(named.c_str());
    std::remove((named + ".blocks").c_str());
}

}  // namespace
