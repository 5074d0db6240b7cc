// Files that a test writes for itself: a folder of the test program's own
// in the temporary folder, made once, and files written whole into it.
#ifndef KIV_TEST_SCRATCH_FILES_H
#define KIV_TEST_SCRATCH_FILES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace test {

inline const std::string &scratch_folder()
{
    static const std::string path = [] {
#if defined(_WIN32)
        const char *tmp = std::getenv("TMP");  // Wine passes a Unix TMPDIR through, which is no Windows path
#else
        const char *tmp = std::getenv("TMPDIR");
#endif
        std::string made = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kiv-scratch-" +
                           std::to_string(std::rand()) + std::to_string(reinterpret_cast<std::uintptr_t>(&tmp) & 0xffff);
#if defined(_WIN32)
        _mkdir(made.c_str());
#else
        mkdir(made.c_str(), 0700);
#endif
        return made;
    }();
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
