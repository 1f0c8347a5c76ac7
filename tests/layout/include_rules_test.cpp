// The direction of dependencies between the source folders, read from every quoted
// #include of the host side: each include must stay in its own folder or reach one that the
// table below allows, and must name a file that exists. The virtual board is layered
// (utilities, the bus, the devices and the core's interface, idle skipping, the two cores,
// the machine, the debugger's side), and nothing under board/ reaches the front ends or the
// scenario library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_DIR = S3CEV40_SOURCE_DIR;

// The folders each source folder may include from, besides itself.
const std::map<std::string, std::set<std::string>> ALLOWED = {
    { "board/util", {} },
    { "board/bus", { "board/util" } },
    { "board/devices", { "board/bus", "board/util" } },
    { "board/core", { "board/bus", "board/util" } },
    { "board/idle_skip", { "board/core", "board/bus", "board/util" } },
    { "board/core/arm", { "board/core", "board/idle_skip", "board/bus", "board/util" } },
    { "board/core/unicorn", { "board/core", "board/idle_skip", "board/bus", "board/util" } },
    { "board",
        { "board/core/arm", "board/core/unicorn", "board/core", "board/devices", "board/bus",
            "board/util" } },
    { "board/debug", { "board", "board/core", "board/devices", "board/bus", "board/util" } },
    { "frontend", { "board", "board/core", "board/devices", "board/bus", "board/util" } },
    { "scenario", { "frontend", "board", "board/core", "board/devices", "board/bus", "board/util" } },
    { "tools/sim",
        { "scenario", "frontend", "board/debug", "board", "board/core", "board/devices", "board/bus",
            "board/util" } },
    { "tools/soak", { "scenario", "frontend", "board", "board/devices", "board/core", "board/bus", "board/util" } },
    { "web", { "scenario", "frontend", "board", "board/devices", "board/bus", "board/util" } },
    { "tools/flamegraph", { "board/util" } },
    { "tools/svd", { "scenario", "board/debug", "board", "board/bus" } },
    { "fuzz", { "tools/sim", "scenario", "board", "board/bus", "board/util" } },
};

// Single headers a folder may include from a folder it otherwise may not: the machine holds
// a debugger's agent by its interface alone, which the debugger's side implements.
const std::set<std::pair<std::string, std::string>> ALLOWED_HEADERS = {
    { "board", "board/debug/debug_agent.h" },
};

// Headers the build writes into its own folder.
const std::set<std::string> GENERATED_HEADERS = { "git_commit.h" };

struct Include {
    fs::path file;
    int line;
    std::string name;
};

std::string relative_folder(const fs::path& path)
{
    return fs::relative(path, SOURCE_DIR).parent_path().generic_string();
}

std::vector<Include> quoted_includes(const fs::path& file)
{
    std::vector<Include> includes;
    std::ifstream in(file);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        const auto start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text.compare(start, 8, "#include") != 0)
            continue;
        const auto open = text.find('"', start);
        const auto close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close != std::string::npos)
            includes.push_back({ file, number, text.substr(open + 1, close - open - 1) });
    }
    return includes;
}

// As the compiler finds it: next to the including file, then from the top of the tree.
std::optional<fs::path> resolve(const Include& include)
{
    for (const fs::path& base : { include.file.parent_path(), SOURCE_DIR }) {
        const fs::path candidate = (base / include.name).lexically_normal();
        if (fs::is_regular_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::vector<fs::path> host_sources()
{
    std::vector<fs::path> files;
    for (const auto& [folder, allowed] : ALLOWED) {
        for (const auto& entry : fs::directory_iterator(SOURCE_DIR / folder)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string place(const Include& include)
{
    return fs::relative(include.file, SOURCE_DIR).generic_string() + ":" + std::to_string(include.line)
        + ": \"" + include.name + "\"";
}

// Why the include breaks the rules, or empty when it keeps them.
std::string broken_rule(const Include& include)
{
    const auto target = resolve(include);
    if (!target && GENERATED_HEADERS.count(include.name) != 0)
        return {};
    if (!target)
        return "names no file of the tree";
    const std::string from = relative_folder(include.file);
    const std::string to = relative_folder(*target);
    if (from == to || ALLOWED.at(from).count(to) != 0)
        return {};
    if (ALLOWED_HEADERS.count({ from, fs::relative(*target, SOURCE_DIR).generic_string() }) != 0)
        return {};
    return from + " may not include from " + to;
}

TEST(IncludeRules, EveryFolderOfTheHostSideIsInTheTable)
{
    std::set<std::string> unlisted;
    for (const char* top : { "board", "frontend", "scenario", "tools", "web", "fuzz" }) {
        for (const auto& entry : fs::recursive_directory_iterator(SOURCE_DIR / top)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")
                && ALLOWED.count(relative_folder(entry.path())) == 0)
                unlisted.insert(relative_folder(entry.path()));
        }
    }
    EXPECT_TRUE(unlisted.empty()) << "folders with sources but no rule: "
                                  << ::testing::PrintToString(unlisted);
}

TEST(IncludeRules, IncludesPointDownTheLayers)
{
    std::vector<std::string> broken;
    std::size_t checked = 0;
    for (const auto& file : host_sources()) {
        for (const auto& include : quoted_includes(file)) {
            ++checked;
            const std::string rule = broken_rule(include);
            if (!rule.empty())
                broken.push_back(place(include) + ": " + rule);
        }
    }
    ASSERT_GT(checked, 100u) << "the tree's sources were not found under " << SOURCE_DIR;
    EXPECT_TRUE(broken.empty()) << ::testing::PrintToString(broken);
}

// The rules must catch what they are for: a device including a core, a core including a
// device, the board including the scenario library or a front end.
TEST(IncludeRules, RefusesTheIncludesTheLayersForbid)
{
    struct Case {
        const char* file;
        const char* include;
    };
    const Case cases[] = {
        { "board/devices/uart.cpp", "board/core/arm/interpreter_cpu.h" },
        { "board/devices/uart.cpp", "board/core/cpu.h" },
        { "board/core/arm/interpreter_cpu.cpp", "board/devices/uart.h" },
        { "board/core/unicorn/unicorn_cpu.cpp", "board/board.h" },
        { "board/board.cpp", "scenario/scenario.h" },
        { "board/debug/gdb_server.cpp", "frontend/window.h" },
        { "board/idle_skip/idle_loop.cpp", "board/core/arm/core.h" },
        { "board/bus/bus.cpp", "board/core/cpu.h" },
        { "board/board.cpp", "board/debug/gdb_server.h" },
        { "board/board.cpp", "board/no_such_file.h" },
    };
    for (const auto& c : cases) {
        const Include include { SOURCE_DIR / c.file, 1, c.include };
        EXPECT_NE(broken_rule(include), "") << c.file << " including " << c.include;
    }
}

} // namespace
