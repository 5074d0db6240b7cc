// The kivtrace log as the proxy writes it, through the gateways of a trace
// folder (tests/trace/make_folder.sh; $KIV_TRACE_FOLDER) loaded by the
// stand-in host. Each session runs in a process of its own, forked from
// the test, so that it can be killed, forked again or given another
// scheduling policy; the log is then read back from its bytes, by the
// layout of record.h: every call that returned is there, bit for bit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mexhost.h"
#include "record.h"

#if defined(__SANITIZE_THREAD__)
#define KIV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIV_THREAD_SANITIZER 1
#endif
#endif

namespace {

namespace r = kivtrace::log3;

// The trace folders' parent, as tests/CMakeLists.txt makes it.
std::string tests_dir() { return std::getenv("KIV_TRACE_TEST_DIR") ? std::getenv("KIV_TRACE_TEST_DIR") : "."; }

std::string folder() { return tests_dir() + "/matlab"; }

std::string scratch()
{
    const std::string path = tests_dir() + "/writer";
    mkdir(path.c_str(), 0700);
    return path;
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t monotonic_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t hash(const void *data, size_t bytes)
{
    uint64_t h = 1469598103934665603u;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t k = 0; k < bytes; ++k)
        h = (h ^ p[k]) * 1099511628211u;
    return h;
}

// --- The gateways of a session ------------------------------------------------

struct Session {
    std::unique_ptr<host::Module> init, word, eye, trace, level, close;

    explicit Session(const std::string &from = folder())
    {
        const auto load = [&](const char *name) {
            return std::make_unique<host::Module>(from + "/" + name + KIV_MEX_SUFFIX);
        };
        init = load("kivinit");
        word = load("kivword");
        eye = load("kivgetposition");
        trace = load("kivgettrace");
        level = load("kivgetlevel");
        close = load("kivclose");
    }

    // The values of the call's first output (none when it failed).
    static std::vector<double> call(const host::Module &m, int nlhs, const std::vector<double> &inputs)
    {
        std::vector<const mxArray *> arrays;
        for (double v : inputs)
            arrays.push_back(host::make_scalar(v));
        host::Result result = m.call(nlhs, arrays);
        for (const mxArray *a : arrays)
            host::destroy(const_cast<mxArray *>(a));
        std::vector<double> values;
        if (!result.failed && nlhs && !result.outputs.empty() && result.outputs[0])
            values = host::values(result.outputs[0]);
        for (mxArray *output : result.outputs)  // (a gateway may make its output unasked)
            if (output)
                host::destroy(output);
        return values;
    }
};

// Runs `body` in a child process; its exit status as waitpid gives it.
int in_child(const std::function<int()> &body, const std::function<void(pid_t)> &meanwhile = nullptr)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    if (meanwhile)
        meanwhile(child);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

bool exited_well(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// --- Reading a log by record.h -----------------------------------------------------

struct Part {
    r::PartHeader header{};
    uint64_t offset = 0;
    std::vector<std::string> records;  // whole records, heads included
    bool closed = false;
    r::ClosingRecord closing{};
    std::vector<std::pair<uint64_t, uint64_t>> pairs;  // ticks, monotonic ns

    std::vector<const r::CallRecord *> calls() const
    {
        std::vector<const r::CallRecord *> found;
        for (const std::string &record : records)
            if (reinterpret_cast<const r::Head *>(record.data())->kind == r::kCall)
                found.push_back(reinterpret_cast<const r::CallRecord *>(record.data()));
        return found;
    }

    // The monotonic clock at `ticks`, by the calibrations around them.
    double monotonic(uint64_t ticks) const
    {
        size_t k = 0;
        while (k + 2 < pairs.size() && pairs[k + 1].first <= ticks)
            ++k;
        if (pairs.size() < 2)
            return static_cast<double>(pairs[0].second) +
                   (static_cast<double>(ticks) - static_cast<double>(pairs[0].first)) / header.ticksPerSecond * 1e9;
        const double t0 = static_cast<double>(pairs[k].first), t1 = static_cast<double>(pairs[k + 1].first);
        const double m0 = static_cast<double>(pairs[k].second), m1 = static_cast<double>(pairs[k + 1].second);
        return m0 + (static_cast<double>(ticks) - t0) * (m1 - m0) / (t1 - t0);
    }
};

uint64_t rounded_up(uint64_t at, uint64_t step) { return (at + step - 1) / step * step; }

// The parts of a log: each found by its magic at a multiple of
// kPartAlign, read up to its first record not stored whole.
std::vector<Part> parts_of(const std::string &log)
{
    std::vector<Part> parts;
    for (uint64_t at = 0; at + sizeof(r::PartHeader) <= log.size(); at += r::kPartAlign) {
        if (std::memcmp(log.data() + at, r::kMagic, sizeof r::kMagic) != 0)
            continue;
        Part part;
        part.offset = at;
        std::memcpy(&part.header, log.data() + at, sizeof part.header);
        if (part.header.head.kind != r::kPart || part.header.head.size < sizeof part.header ||
            at + part.header.head.size > log.size())
            continue;  // a header not stored whole
        part.pairs.emplace_back(part.header.ticks, part.header.monotonic);
        uint64_t next = at + part.header.head.size;
        while (next + sizeof(r::Head) <= log.size()) {
            r::Head head;
            std::memcpy(&head, log.data() + next, sizeof head);
            if (head.size < sizeof head || head.size % 8 || next + head.size > log.size())
                break;
            part.records.emplace_back(log.data() + next, head.size);
            if (head.kind == r::kCalibration) {
                r::CalibrationRecord c;
                std::memcpy(&c, log.data() + next, sizeof c);
                part.pairs.emplace_back(c.ticks, c.monotonic);
            }
            if (head.kind == r::kClosing) {
                part.closed = true;
                std::memcpy(&part.closing, log.data() + next, sizeof part.closing);
            }
            next += head.size;
        }
        parts.push_back(part);
        at = rounded_up(next, r::kPartAlign) - r::kPartAlign;
    }
    return parts;
}

const Part *part_of(const std::vector<Part> &parts, pid_t process)
{
    for (const Part &p : parts)
        if (p.header.process == static_cast<uint64_t>(process))
            return &p;
    return nullptr;
}

std::string log_path(const char *name)
{
    const std::string path = scratch() + "/" + name;
    std::remove(path.c_str());
    std::remove((path + ".blocks").c_str());
    return path;
}

// --- Reading a log by kivtrace's own reader ------------------------------------------

// The LOG struct of kivtrace('read', path), by the built private/kivtrace_read.
struct Read {
    host::Result result;
    explicit Read(const std::string &path)
    {
        static host::Module reader(folder() + "/private/kivtrace_read" + KIV_MEX_SUFFIX);
        mxArray *name = host::make_string(path);
        result = reader.call(1, {name});
        host::destroy(name);
    }
    ~Read()
    {
        for (mxArray *output : result.outputs)
            if (output)
                host::destroy(output);
    }
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;
    const mxArray *at(const std::string &a, const std::string &b = "") const
    {
        const mxArray *first = host::field(result.outputs.at(0), a);
        return b.empty() || !first ? first : host::field(first, b);
    }
    std::vector<double> column(const std::string &a, const std::string &b) const
    {
        const mxArray *found = at(a, b);
        return found ? host::values(found) : std::vector<double>{};
    }
};

// --- A session killed at random instants ----------------------------------------

// What the session's calls returned, kept where the test sees it after
// the kill.
struct Returned {
    volatile uint64_t opened;  // kivinit returned
    volatile uint64_t calls;   // calls that returned, in order
    uint64_t eye[1 << 14][2];
    uint64_t blocks[1 << 14];  // hash of each block, by call
};

constexpr int kChannels = 6;

// The call k of the session: seven of get_Eye, a DO_Word, a block, levels.
int operation_of(uint64_t k)
{
    static const int plan[10] = {14, 14, 14, 14, 14, 14, 14, 15, 5, 6};
    return plan[k % 10];
}

int killed_session(Returned *returned, uint64_t most)
{
    Session s;
    Session::call(*s.init, 0, {0, kChannels});
    __atomic_store_n(&returned->opened, 1, __ATOMIC_RELEASE);
    for (uint64_t k = 0; k < most; ++k) {
        const int op = operation_of(k);
        std::vector<double> out;
        if (op == 14)
            out = Session::call(*s.eye, 1, {});
        else if (op == 15)
            Session::call(*s.word, 0, {static_cast<double>(k % 65536)});
        else if (op == 5)
            out = Session::call(*s.trace, 1, {});
        else
            out = Session::call(*s.level, 1, {});
        if (op == 14 && out.size() == 2)
            std::memcpy(returned->eye[k], out.data(), 16);
        if (op == 5 || op == 6)
            returned->blocks[k] = hash(out.data(), out.size() * sizeof(double));
        __atomic_store_n(&returned->calls, k + 1, __ATOMIC_RELEASE);
    }
    return 0;
}

TEST(TraceWriter, EveryCallThatReturnedBeforeAKillIsInTheLogBitForBit)
{
    const std::string log = log_path("killed.log");
    setenv("KIVTRACE_LOG", log.c_str(), 1);
    void *shared = mmap(nullptr, sizeof(Returned), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Returned *returned = static_cast<Returned *>(shared);
    std::mt19937 random(20270102);
    // The first rounds are killed while the part opens (its header is
    // being stored), the others at instants well into the calls.
    constexpr int kOpening = 4, kRounds = 16;
    std::uniform_int_distribution<int> micros(0, 30000);
    int rounds = 0, withCalls = 0;
    size_t readBefore = 0;  // calls kivtrace('read') gave for the earlier sessions
    for (; rounds < kRounds; ++rounds) {
        std::memset(returned, 0, sizeof *returned);
        const int after = rounds < kOpening ? rounds * 700 : micros(random);
        pid_t session = 0;
        const int status = in_child([&] { return killed_session(returned, 1 << 14); }, [&](pid_t child) {
            session = child;
            while (rounds >= kOpening && !__atomic_load_n(&returned->opened, __ATOMIC_ACQUIRE))
                usleep(100);
            usleep(static_cast<useconds_t>(after));
            kill(child, SIGKILL);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the session ran to its end before the kill";
        // (What the earlier sessions left in the log, read again below.)
        const uint64_t done = __atomic_load_n(&returned->calls, __ATOMIC_ACQUIRE);
        SCOPED_TRACE("killed after " + std::to_string(after) + " us, " + std::to_string(done) + " calls returned");
        // The part as the file holds it: this session's is the last.
        const std::vector<Part> parts = parts_of(read_all(log));
        const Part *part = part_of(parts, session);
        if (!part) {
            EXPECT_EQ(done, 0u) << "calls returned but their part is not in the log";
            continue;
        }
        EXPECT_EQ(part, &parts.back());
        EXPECT_FALSE(part->closed);
        withCalls += done > 0;
        // And as kivtrace('read') gives it: every part before this
        // session's, then kivinit and the calls; the one in flight may be
        // there too.
        const Read read(log);
        ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
        const std::vector<double> operation = read.column("calls", "operation");
        ASSERT_GE(operation.size(), readBefore + done + 1);
        ASSERT_LE(operation.size(), readBefore + done + 2);
        EXPECT_EQ(operation[readBefore], 1);
        std::vector<size_t> rowOf(done);  // the row in each operation's values of call k
        size_t eyes = 0, traces = 0, levels = 0;  // rows of the earlier sessions
        for (size_t row = 0; row < readBefore; ++row) {
            eyes += operation[row] == 14;
            traces += operation[row] == 5;
            levels += operation[row] == 6;
        }
        for (uint64_t k = 0; k < done; ++k) {
            const int op = operation_of(k);
            ASSERT_EQ(operation[readBefore + 1 + k], op) << "call " << k;
            rowOf[k] = op == 14 ? eyes++ : op == 5 ? traces++ : op == 6 ? levels++ : 0;
        }
        const std::vector<double> eye = read.column("get_Eye", "values");
        const mxArray *blocks = read.at("get_Rawtrace", "values"), *level = read.at("get_Level", "values");
        for (uint64_t k = 0; k < done; ++k) {
            const int op = operation_of(k);
            if (op == 14) {
                const size_t rows = eye.size() / 2;
                const double pair[2] = {eye[rowOf[k]], eye[rows + rowOf[k]]};
                ASSERT_EQ(std::memcmp(pair, returned->eye[k], 16), 0) << "call " << k;
            } else if (op == 5 || op == 6) {
                const mxArray *cell = host::cell(op == 5 ? blocks : level, rowOf[k]);
                ASSERT_NE(cell, nullptr) << "call " << k;
                const std::vector<double> values = host::values(cell);
                ASSERT_EQ(values.size(), op == 5 ? 1024u * kChannels : kChannels - 2u) << "call " << k;
                ASSERT_EQ(hash(values.data(), values.size() * 8), returned->blocks[k]) << "call " << k;
            }
        }
        readBefore = operation.size();
    }
    EXPECT_GE(withCalls, kRounds - kOpening - 1) << "too few kills fell among the calls to tell";
    munmap(shared, sizeof(Returned));
    unsetenv("KIVTRACE_LOG");
}

// A file that starts with what an interrupted first header left still
// takes the next session's part where a reader finds it.
TEST(TraceWriter, APartAppendedAfterADamagedStartIsFound)
{
    r::PartHeader headless{};
    headless.format = r::kFormat;
    headless.head = r::Head{sizeof headless, r::kPart, 0, 0};  // the magic, stored last, never was
    struct Case {
        const char *label;
        std::string start;
    } cases[] = {
        {"a text header cut short", std::string("# kivtrace l") + std::string(5000, '\0')},
        {"a binary header without its magic", std::string(reinterpret_cast<const char *>(&headless), sizeof headless)},
        {"the magic and nothing else", std::string(reinterpret_cast<const char *>(r::kMagic), 16) + std::string(100, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string log = log_path("damaged.log");
        std::ofstream(log, std::ios::binary) << c.start;
        setenv("KIVTRACE_LOG", log.c_str(), 1);
        pid_t session = 0;
        const int status = in_child([] {
            Session s;
            for (int k = 0; k < 5; ++k)
                Session::call(*s.word, 0, {static_cast<double>(k)});
            return 0;
        }, [&](pid_t child) { session = child; });
        unsetenv("KIVTRACE_LOG");
        ASSERT_TRUE(exited_well(status));
        const std::string bytes = read_all(log);
        // Zero bytes at its end are no data: the part may take their place.
        const size_t kept = c.start.find_last_not_of('\0') + 1;
        EXPECT_EQ(bytes.compare(0, kept, c.start, 0, kept), 0) << "the bytes before the part changed";
        const std::vector<Part> parts = parts_of(bytes);
        const Part *part = part_of(parts, session);
        ASSERT_NE(part, nullptr);
        EXPECT_GE(part->offset, kept);
        EXPECT_TRUE(part->closed);
        EXPECT_EQ(part->calls().size(), 5u);
        // kivtrace('read') finds the part past what is no log.
        const Read read(log);
        ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
        EXPECT_EQ(read.column("DO_Word", "arguments"), (std::vector<double>{0, 1, 2, 3, 4}));
    }
}

// --- Forks --------------------------------------------------------------------------

// A child of the host (Octave's fork) that exits leaves its parent's log
// alone; its own calls, if any, go to a default log of its own.
TEST(TraceWriter, AForkedChildNeverTouchesItsParentsLog)
{
    for (const bool childCalls : {false, true}) {
        SCOPED_TRACE(childCalls ? "the child makes calls" : "the child makes none");
        const std::string log = log_path("forked.log");
        const std::string childFolder = scratch() + "/forked-child";
        std::system(("rm -rf '" + childFolder + "' && mkdir -p '" + childFolder + "'").c_str());
        setenv("KIVTRACE_LOG", log.c_str(), 1);
        setenv("TMPDIR", childFolder.c_str(), 1);
        pid_t session = 0;
        const int status = in_child([&] {
            Session s;
            Session::call(*s.init, 0, {0, kChannels});
            for (int k = 0; k < 10; ++k)
                Session::call(*s.word, 0, {static_cast<double>(k)});
            const int child = in_child([&] {
                if (childCalls)
                    for (int k = 0; k < 3; ++k)
                        Session::call(*s.word, 0, {999});
                std::exit(0);  // destructors and all, as a host's child ends
                return 0;
            });
            if (!exited_well(child))
                return 2;
            for (int k = 10; k < 20; ++k) {
                Session::call(*s.word, 0, {static_cast<double>(k)});
                Session::call(*s.trace, 1, {});
            }
            return 0;
        }, [&](pid_t child) { session = child; });
        unsetenv("KIVTRACE_LOG");
        unsetenv("TMPDIR");
        ASSERT_TRUE(exited_well(status)) << "the session died after its child exited: status " << status;
        const std::vector<Part> parts = parts_of(read_all(log));
        ASSERT_EQ(parts.size(), 1u);
        const Part &part = parts[0];
        EXPECT_EQ(part.header.process, static_cast<uint64_t>(session));
        EXPECT_TRUE(part.closed);
        const auto calls = part.calls();
        ASSERT_EQ(calls.size(), 1u + 10 + 20);
        for (const r::CallRecord *c : calls)
            if (c->head.operation == 15) {
                EXPECT_NE(c->arguments.DO_Word.word, 999) << "a call of the child is in the parent's log";
            }
        EXPECT_EQ(part.closing.blocksBytes, 10u * 1024 * kChannels * 8);
        // The child's own log, when it made calls.
        std::vector<std::string> own;
        if (DIR *dir = opendir(childFolder.c_str())) {
            while (const dirent *e = readdir(dir))
                if (std::strncmp(e->d_name, "kivtrace-", 9) == 0 && std::strstr(e->d_name, ".log") &&
                    !std::strstr(e->d_name, ".blocks"))
                    own.push_back(childFolder + "/" + e->d_name);
            closedir(dir);
        }
        if (!childCalls) {
            EXPECT_TRUE(own.empty());
            continue;
        }
        ASSERT_EQ(own.size(), 1u);
        const std::vector<Part> childParts = parts_of(read_all(own[0]));
        ASSERT_EQ(childParts.size(), 1u);
        EXPECT_TRUE(childParts[0].closed);
        const auto childCallsFound = childParts[0].calls();
        ASSERT_EQ(childCallsFound.size(), 3u);
        for (const r::CallRecord *c : childCallsFound)
            EXPECT_EQ(c->arguments.DO_Word.word, 999);
    }
}

// --- The clock -----------------------------------------------------------------------

// Each call's time, read back through the calibrations, lies between the
// monotonic clock just before the call and just after it, to within a
// microsecond, over a run of seconds (KIV_CLOCK_SECONDS, 3 unless set:
// bench/log_clock.sh runs it for an hour, and prints the worst).
TEST(TraceWriter, ACallsTimeIsTheMonotonicClocksToAMicrosecond)
{
    const std::string log = log_path("clock.log");
    setenv("KIVTRACE_LOG", log.c_str(), 1);
    const char *seconds = std::getenv("KIV_CLOCK_SECONDS");
    const long asked = seconds ? std::atol(seconds) : 0;
    const int kCalls = static_cast<int>(asked > 0 && asked <= 24 * 3600 ? asked : 3) * 1000;
    void *shared = mmap(nullptr, static_cast<size_t>(kCalls) * 16, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                        -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    uint64_t *around = static_cast<uint64_t *>(shared);
    const int status = in_child([&] {
        Session s;
        for (int k = 0; k < kCalls; ++k) {
            around[2 * k] = monotonic_ns();
            Session::call(*s.word, 0, {static_cast<double>(k % 1000)});
            around[2 * k + 1] = monotonic_ns();
            usleep(1000);
        }
        return 0;
    });
    unsetenv("KIVTRACE_LOG");
    ASSERT_TRUE(exited_well(status));
    const std::vector<Part> parts = parts_of(read_all(log));
    ASSERT_EQ(parts.size(), 1u);
    const Part &part = parts[0];
    const auto calls = part.calls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
    EXPECT_GE(part.pairs.size(), 4u) << "calibrations";
    double worst = 0;
    for (int k = 0; k < kCalls; ++k) {
        const double start = part.monotonic(calls[k]->start), end = part.monotonic(calls[k]->end);
        const double before = static_cast<double>(around[2 * k]), after = static_cast<double>(around[2 * k + 1]);
        worst = std::max({worst, before - start, start - after, before - end, end - after});
    }
    EXPECT_LE(worst, 1000.0) << "ns outside the call's own span";
    // kivtrace('read') gives the times in seconds since the part opened:
    // some one offset puts every call inside its span, to a microsecond.
    const Read read(log);
    ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
    const std::vector<double> time = read.column("calls", "time");
    ASSERT_EQ(time.size(), static_cast<size_t>(kCalls));
    double lowest = -1e300, highest = 1e300;  // the offsets each call allows
    for (int k = 0; k < kCalls; ++k) {
        lowest = std::max(lowest, static_cast<double>(around[2 * k]) - time[k] * 1e9);
        highest = std::min(highest, static_cast<double>(around[2 * k + 1]) - time[k] * 1e9);
    }
    EXPECT_LE(lowest - highest, 2000.0) << "ns: no one offset fits every call to a microsecond";
    if (seconds)
        std::printf("%d calls over %.0f s: the worst time %.0f ns outside its call's span; one offset fits every "
                    "call %s %.0f ns\n",
                    kCalls, (static_cast<double>(around[2 * kCalls - 1]) - static_cast<double>(around[0])) / 1e9, worst,
                    lowest <= highest ? "with room to spare of" : "but for", std::abs(lowest - highest));
    munmap(shared, static_cast<size_t>(kCalls) * 16);
}

// --- The helper thread's priority ----------------------------------------------------

// The scheduling policy and nice value of each thread of this process
// but the calling one and those in `before` (the ids of threads that were
// there before the session: a sanitizer's own, say).
struct Scheduling {
    std::string id, name;
    int policy, nice;
};

std::vector<Scheduling> other_threads(const std::vector<Scheduling> &before = {})
{
    std::vector<Scheduling> found;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return found;
    const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
    while (const dirent *e = readdir(dir)) {
        bool known = e->d_name[0] == '.' || e->d_name == self;
        for (const Scheduling &t : before)
            known = known || t.id == e->d_name;
        if (known)
            continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        const std::string stat = read_all(task + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::vector<long> fields;  // from field 3 (the state, read as 0) on
        const char *p = stat.c_str() + close + 2;
        while (*p) {
            char *end = nullptr;
            fields.push_back(std::strtol(p, &end, 10));
            p = end == p ? p + 1 : end;
            while (*p == ' ')
                ++p;
        }
        if (fields.size() > 38) {  // nice is field 19, the policy field 41
            std::string name = read_all(task + "/comm");
            name.erase(name.find_last_not_of('\n') + 1);
            found.push_back({e->d_name, name, static_cast<int>(fields[38]), static_cast<int>(fields[16])});
        }
    }
    closedir(dir);
    return found;
}

TEST(TraceWriter, TheLogsThreadRunsAtNormalPriorityUnderARealTimeHost)
{
    const std::string log = log_path("priority.log");
    setenv("KIVTRACE_LOG", log.c_str(), 1);
    // 0 all well, 1 no thread found, 2 the host could not be made real-time.
    const int status = in_child([] {
        struct sched_param p {};
        p.sched_priority = 20;
        if (sched_setscheduler(0, SCHED_FIFO, &p) != 0 || setpriority(PRIO_PROCESS, 0, -5) != 0)
            return 2;
        const std::vector<Scheduling> before = other_threads();
        Session s;
        Session::call(*s.word, 0, {1});
        std::vector<Scheduling> threads = other_threads(before);
#if KIV_THREAD_SANITIZER
        // ThreadSanitizer starts a thread of its own with the first thread
        // made: only the log's, by its name.
        std::vector<Scheduling> named;
        for (const Scheduling &t : threads)
            if (t.name == "kivtrace")
                named.push_back(t);
        threads = named;
#endif
        if (threads.empty())
            return 1;
        int wrong = 0;
        for (const Scheduling &t : threads) {
            std::fprintf(stderr, "thread %s: policy %d, nice %d\n", t.name.c_str(), t.policy, t.nice);
            wrong += t.policy != SCHED_OTHER || t.nice < 0;
        }
        return wrong ? 3 : 0;
    });
    unsetenv("KIVTRACE_LOG");
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "this process may not take SCHED_FIFO (needs root or CAP_SYS_NICE)";
    EXPECT_NE(WEXITSTATUS(status), 1) << "no thread of the log's in the session";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the log's thread took the host's real-time policy or nice value";
}

// A real-time host on one processor never lets the log's thread run
// while it calls: the writer then readies every view of the blocks file
// itself (two thousand blocks, 98 MB, past the first views), and every
// block is in the log, bit for bit.
TEST(TraceWriter, BlocksAreWholeWhenTheLogsThreadNeverRuns)
{
    const std::string log = log_path("starved.log");
    setenv("KIVTRACE_LOG", log.c_str(), 1);
    constexpr int kBlocks = 2000;
    void *shared = mmap(nullptr, kBlocks * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    uint64_t *hashes = static_cast<uint64_t *>(shared);
    const int status = in_child([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        struct sched_param p {};
        p.sched_priority = 10;
        if (sched_setaffinity(0, sizeof one, &one) != 0 || sched_setscheduler(0, SCHED_FIFO, &p) != 0)
            return 2;
        Session s;
        Session::call(*s.init, 0, {0, kChannels});
        for (int k = 0; k < kBlocks; ++k) {
            const std::vector<double> block = Session::call(*s.trace, 1, {});
            hashes[k] = hash(block.data(), block.size() * sizeof(double));
        }
        return 0;
    });
    unsetenv("KIVTRACE_LOG");
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        munmap(shared, kBlocks * sizeof(uint64_t));
        GTEST_SKIP() << "this process may not take SCHED_FIFO (needs root or CAP_SYS_NICE)";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const Read read(log);
    ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
    const mxArray *blocks = read.at("get_Rawtrace", "values");
    ASSERT_NE(blocks, nullptr);
    ASSERT_EQ(static_cast<int>(host::rows(blocks) * host::columns(blocks)), kBlocks);
    for (int k = 0; k < kBlocks; ++k) {
        const std::vector<double> block = host::values(host::cell(blocks, static_cast<size_t>(k)));
        ASSERT_EQ(hash(block.data(), block.size() * sizeof(double)), hashes[k]) << "block " << k;
    }
    munmap(shared, kBlocks * sizeof(uint64_t));
}

// --- How far a log goes --------------------------------------------------------------

// A log on a small file system: by default it stops where the disk would
// keep less than 2 GB (or 10 % of its size) free; KIVTRACE_LIMIT_MB sets
// a fixed limit. Either way the part ends with a closing record saying
// why, the calls go on, and the files stay within what was allowed.
TEST(TraceWriter, TheLogStopsWhereTheDiskOrTheLimitSays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string mountPoint = scratch() + "/small-disk";
    mkdir(mountPoint.c_str(), 0700);
    struct Case {
        const char *label;
        const char *size;  // of the tmpfs
        const char *limitMb;
        uint8_t why;
        uint64_t leastBytes, mostBytes;  // the two files at the end
        uint64_t keepFree;              // free on the disk after it stopped, at least
    } cases[] = {
        {"a disk that has nothing to spare", "8m", nullptr, r::kStopDisk, 0, r::kPartAlign * 4, 0},
        // 2050 MiB, of which 2 GB stay free: some 150 MB for the log.
        {"a disk with 150 MB to spare", "2050m", nullptr, r::kStopDisk, 120000000, 150000000,
         2000000000 - (uint64_t{1} << 20)},
        {"a fixed limit of 3 MB", "64m", "3", r::kStopLimit, 2900000, 3000000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, (std::string("size=") + c.size).c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        const std::string log = mountPoint + "/small.log";
        setenv("KIVTRACE_LOG", log.c_str(), 1);
        if (c.limitMb)
            setenv("KIVTRACE_LIMIT_MB", c.limitMb, 1);
        uint64_t freeAtStop = 0;
        const int status = in_child([&] {
            Session s;
            Session::call(*s.init, 0, {0, kChannels});
            // Blocks until the log stops, and the calls go on after it.
            int after = -1;
            for (int k = 0; k < 4000 && after < 50; ++k) {
                if (Session::call(*s.trace, 1, {}).size() != 1024u * kChannels)
                    return 3;
                if (after >= 0)
                    ++after;
                else if (k % 100 == 0) {
                    std::string bytes = read_all(log);
                    for (const Part &p : parts_of(bytes))
                        if (p.closed)
                            after = 0;
                }
            }
            return after >= 0 ? 0 : 4;
        });
        struct statvfs disk;
        statvfs(mountPoint.c_str(), &disk);
        freeAtStop = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
        unsetenv("KIVTRACE_LOG");
        unsetenv("KIVTRACE_LIMIT_MB");
        const std::vector<Part> parts = parts_of(read_all(log));
        struct stat text {}, blocks {};
        stat(log.c_str(), &text);
        stat((log + ".blocks").c_str(), &blocks);
        umount(mountPoint.c_str());
        ASSERT_TRUE(exited_well(status)) << "status " << status;
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_TRUE(parts[0].closed);
        EXPECT_EQ(parts[0].closing.head.operation, c.why);
        const uint64_t bytes = static_cast<uint64_t>(text.st_size + blocks.st_size);
        EXPECT_GE(bytes, c.leastBytes);
        EXPECT_LE(bytes, c.mostBytes);
        EXPECT_GE(freeAtStop, c.keepFree);
        EXPECT_EQ(parts[0].closing.logBytes, static_cast<uint64_t>(text.st_size));
        EXPECT_EQ(parts[0].closing.blocksBytes, static_cast<uint64_t>(blocks.st_size));
    }
    rmdir(mountPoint.c_str());
}

}  // namespace
