// Files that a test writes for itself: a folder of the test program's own
// in the temporary folder, made once and removed at the end, and files
// written whole into it.
#ifndef KIV_TEST_SCRATCH_FILES_H
#define KIV_TEST_SCRATCH_FILES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace test {

inline long long process_id()
{
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

inline const std::string &scratch_folder()
{
    static const std::string path = [] {
#if defined(_WIN32)
        const char *tmp = std::getenv("TMP");  // Wine passes a Unix TMPDIR through, which is no Windows path
#else
        const char *tmp = std::getenv("TMPDIR");
#endif
        // CTest runs each test case in a process of its own, several at once:
        // the process id keeps their files apart.
        std::string made = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kiv-scratch-" +
                           std::to_string(process_id());
#if defined(_WIN32)
        _mkdir(made.c_str());
#else
        mkdir(made.c_str(), 0700);
#endif
        return made;
    }();
    // Removed with its files when the program ends.
    static const struct Removal {
        ~Removal()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removal;
    return path;
}

// Writes `bytes` as the file `name` of the scratch folder; its path.
inline std::string write_scratch_file(const std::string &name, const std::string &bytes)
{
    const std::string path = scratch_folder() + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

}  // namespace test

#endif
