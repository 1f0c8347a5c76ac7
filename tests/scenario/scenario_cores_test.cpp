// Every scenario script gives the same run on both cores and with idle skipping on and off:
// the same serial bytes, the same panel at the end (a screenshot taken where the script
// ends or quits), the same virtual time and the same number of instructions (the skip
// counts the passes it jumps over as run; both cores keep the fixed timing's fraction of a
// cycle, so their clocks do not drift apart however long the run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace {

using test::read_file;

std::vector<std::string> scenarios()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(S3CEV40_TESTS_DIR "/scenarios")) {
        if (entry.path().extension() == ".scn")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The script with a screenshot before each quit and at its end.
std::string with_final_screenshot(const std::string& script, const std::string& png)
{
    std::istringstream lines(script);
    std::string out, line;
    const std::regex quit(R"(^\s*quit\s*(#.*)?$)");
    while (std::getline(lines, line)) {
        if (std::regex_match(line, quit))
            out += "screenshot \"" + png + "\"\n";
        out += line + "\n";
    }
    return out + "screenshot \"" + png + "\"\n";
}

struct Configuration {
    std::string cpu;
    bool idle_skip;
    std::string name() const { return cpu + (idle_skip ? " with idle skip" : " without idle skip"); }
};

struct Outcome {
    int status = -1;
    std::string serial, screenshot, err;
    std::uint64_t instructions = 0;
    std::string virtual_seconds;
};

// Runs the four configurations side by side.
std::vector<Outcome> run_all(const std::string& scenario, const std::vector<Configuration>& configurations)
{
    const std::string base = test::scratch_dir() + scenario;
    const std::string script = read_file(S3CEV40_TESTS_DIR "/scenarios/" + scenario + ".scn");
    std::vector<std::unique_ptr<test::Process>> runs;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const std::string prefix = base + "_" + std::to_string(i);
        std::ofstream(prefix + ".scn") << with_final_screenshot(script, prefix + ".png");
        std::vector<std::string> argv = { S3CEV40_SIM, "--headless", "--cpu", configurations[i].cpu,
            "--uart-log", prefix + ".log", "--script", prefix + ".scn" };
        if (!configurations[i].idle_skip)
            argv.push_back("--no-idle-skip");
        runs.push_back(std::make_unique<test::Process>(argv));
    }
    std::vector<Outcome> outcomes;
    const std::regex summary(R"(virtual ([0-9.]+) s, wall [0-9.]+ s, ([0-9]+) instructions)");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string prefix = base + "_" + std::to_string(i);
        Outcome outcome;
        outcome.status = runs[i]->wait_exit(std::chrono::minutes(5));
        outcome.err = runs[i]->err();
        std::smatch match;
        if (std::regex_search(outcome.err, match, summary)) {
            outcome.virtual_seconds = match[1];
            outcome.instructions = std::stoull(match[2]);
        }
        outcome.serial = read_file(prefix + ".log");
        outcome.screenshot = read_file(prefix + ".png");
        for (const char* suffix : { ".scn", ".log", ".png" })
            std::filesystem::remove(prefix + suffix);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

class ScenarioOnEveryCore : public ::testing::TestWithParam<std::string> { };

TEST_P(ScenarioOnEveryCore, GivesTheSameSerialBytesPanelTimeAndInstructionCounts)
{
    const std::vector<Configuration> configurations
        = { { "interpreter", true }, { "interpreter", false }, { "unicorn", true }, { "unicorn", false } };
    std::vector<Outcome> outcomes = run_all(GetParam(), configurations);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(configurations[i].name());
        ASSERT_EQ(outcomes[i].status, 0) << outcomes[i].err;
        ASSERT_NE(outcomes[i].instructions, 0u) << "no summary line: " << outcomes[i].err;
        ASSERT_FALSE(outcomes[i].screenshot.empty()) << "no screenshot";
        EXPECT_FALSE(outcomes[i].serial.empty());
        EXPECT_TRUE(outcomes[i].serial == outcomes[0].serial)
            << "serial bytes differ from " << configurations[0].name() << ":\n"
            << outcomes[i].serial << "\n---\n"
            << outcomes[0].serial;
        EXPECT_TRUE(outcomes[i].screenshot == outcomes[0].screenshot)
            << "final panel differs from " << configurations[0].name();
        EXPECT_EQ(outcomes[i].instructions, outcomes[0].instructions)
            << "against " << configurations[0].name();
        EXPECT_EQ(outcomes[i].virtual_seconds, outcomes[0].virtual_seconds)
            << "against " << configurations[0].name();
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioOnEveryCore, ::testing::ValuesIn(scenarios()),
    [](const auto& info) { return info.param; });

} // namespace
