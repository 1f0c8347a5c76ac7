// Small file helpers shared by the tests.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test {

// The whole file, or "" when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory of this test process's own, made on first use. Files of earlier runs
// can never be mistaken for this run's, even when a process id comes round again. It is
// removed when the process ends; if a test failed it is kept and its path printed.
inline const std::string& scratch_dir()
{
    struct Scratch {
        std::string path;
        pid_t owner;
        Scratch()
            : owner(getpid())
        {
            std::string pattern = ::testing::TempDir() + "s3cev40-test.XXXXXX";
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a scratch directory under " + ::testing::TempDir());
            path = pattern + "/";
        }
        ~Scratch()
        {
            if (getpid() != owner)
                return;
            if (::testing::UnitTest::GetInstance()->Failed()) {
                std::fprintf(stderr, "the test's files are kept in %s\n", path.c_str());
                return;
            }
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Scratch scratch;
    return scratch.path;
}

// A path in the scratch directory that no other call in this process returns.
inline std::string temp_file(const std::string& name)
{
    static int counter = 0;
    return scratch_dir() + std::to_string(++counter) + "_" + name;
}

// A fresh file in the scratch directory holding `bytes`; its path.
inline std::string write_file(const std::string& name, const std::string& bytes)
{
    const std::string path = temp_file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace test
