// Small file helpers shared by the tests.
#pragma once

#include <fstream>
#include <sstream>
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

} // namespace test
