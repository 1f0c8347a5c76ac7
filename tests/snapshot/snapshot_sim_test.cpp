// Snapshots through s3cev40-sim: a sale cut in two, its second half run from the snapshot
// in a new process, ends as the whole sale does; bad snapshot files end the run with the
// usage status naming the file; gdb's monitor saves and loads.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assembled_image.h"
#include "files.h"
#include "gdb_client.h"
#include "harness.h"
#include "sim_process.h"
#include "sim_run.h"

namespace {

std::vector<std::string> sale_lines()
{
    std::istringstream in(test::read_file(S3CEV40_SOURCE_DIR "/bench/sale.scn"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line != "quit")
            lines.push_back(line);
    return lines;
}

std::string script(const std::vector<std::string>& lines, const std::string& name)
{
    const std::string path = test::temp_file(name);
    std::ofstream out(path);
    for (const std::string& line : lines)
        out << line << "\n";
    return path;
}

// The end-of-run line's "virtual S s" and instruction count.
std::string totals(const std::string& err)
{
    std::smatch match;
    const std::regex summary(R"(virtual ([0-9.]+) s, wall [0-9.]+ s, ([0-9]+) instructions)");
    return std::regex_search(err, match, summary) ? match[1].str() + " s, " + match[2].str() : "none";
}

struct Cut {
    const char* name;
    std::size_t after_line; // of the sale's lines
    std::vector<std::string> first_half_end; // lines of the sale's timeline that end the first half
    bool save_from_script; // save-state in the script, or --save-state
};

void PrintTo(const Cut& cut, std::ostream* os)
{
    *os << cut.name;
}

class MidSale : public ::testing::TestWithParam<Cut> { };

TEST_P(MidSale, TheSecondHalfInANewProcessEndsAsTheWholeSale)
{
    const Cut& cut = GetParam();
    const std::vector<std::string> sale = sale_lines();
    ASSERT_LT(cut.after_line, sale.size());
    const std::string snapshot = test::temp_file("cut.snap");
    std::vector<std::string> first(sale.begin(), sale.begin() + cut.after_line);
    first.insert(first.end(), cut.first_half_end.begin(), cut.first_half_end.end());
    std::vector<std::string> whole = first;
    if (cut.save_from_script)
        first.push_back("save-state " + snapshot);
    first.push_back("quit");
    std::vector<std::string> second(sale.begin() + cut.after_line, sale.end());
    whole.insert(whole.end(), second.begin(), second.end());
    const std::string whole_png = test::temp_file("whole.png"), second_png = test::temp_file("second.png");
    whole.push_back("screenshot " + whole_png);
    second.push_back("screenshot " + second_png);

    const std::string whole_log = test::temp_file("whole.log"), first_log = test::temp_file("first.log"),
                      second_log = test::temp_file("second.log");
    const test::SimRun a
        = test::run_sim("--headless --uart-log " + whole_log + " --script " + script(whole, "whole.scn"));
    ASSERT_EQ(a.status, 0) << a.err;
    const test::SimRun b1 = test::run_sim("--headless --uart-log " + first_log + " --script "
        + script(first, "first.scn") + (cut.save_from_script ? "" : " --save-state " + snapshot));
    ASSERT_EQ(b1.status, 0) << b1.err;
    const test::SimRun b2 = test::run_sim("--headless --uart-log " + second_log + " --load-state " + snapshot
        + " --script " + script(second, "second.scn"));
    ASSERT_EQ(b2.status, 0) << b2.err;

    const std::string second_bytes = test::read_file(second_log);
    EXPECT_NE(second_bytes.find("GRACIAS POR SU VISITA"), std::string::npos)
        << "the ticket comes after the cut";
    EXPECT_EQ(test::read_file(first_log) + second_bytes, test::read_file(whole_log));
    EXPECT_TRUE(test::read_file(second_png) == test::read_file(whole_png)) << "the final screen";
    EXPECT_NE(totals(a.err), "none") << a.err;
    EXPECT_EQ(totals(b2.err), totals(a.err));
    EXPECT_NE(totals(b1.err), totals(a.err));
}

const Cut CUTS[] = {
    // Before the fruit page shows: --save-state at the script's quit.
    { "OnTheMenu", 6, {}, false },
    // While the weight settles, a timer counting: the script's save-state, then quit.
    { "WhileWeighing", 10, { "wait 600ms" }, true },
};

INSTANTIATE_TEST_SUITE_P(Snapshot, MidSale, ::testing::ValuesIn(CUTS),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// A good snapshot of the scale, and copies of it spoilt in each way.
class BadSnapshot : public ::testing::Test {
protected:
    BadSnapshot()
    {
        const test::SimRun saved = test::run_sim("--headless --max-time 0.7s --save-state " + good_);
        EXPECT_EQ(saved.status, 0) << saved.err;
        bytes_ = test::read_file(good_);
    }
    std::string spoilt(const std::string& name, std::string bytes)
    {
        const std::string path = test::temp_file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string good_ = test::temp_file("good.snap");
    std::string bytes_;
};

TEST_F(BadSnapshot, EachIsRefusedWithTheUsageStatusNamingTheFileAndTheFault)
{
    ASSERT_GT(bytes_.size(), 1000u);
    std::string flipped = bytes_, other_version = bytes_;
    flipped[bytes_.size() / 2] = static_cast<char>(flipped[bytes_.size() / 2] ^ 0x01);
    other_version[8] = 9;
    const std::string other_image = test::assemble_image(".global main\nmain: b main\n", "spin");
    const struct {
        std::string file;
        std::string image;
        std::string why;
    } cases[] = {
        { spoilt("truncated.snap", bytes_.substr(0, bytes_.size() - 7)), "", "is truncated" },
        { spoilt("flipped.snap", flipped), "", "is corrupt: its state does not match its checksum" },
        { spoilt("version.snap", other_version), "", "is a snapshot of format version 9" },
        { good_, other_image, "is a snapshot of another firmware image" },
    };
    for (const auto& c : cases) {
        const test::SimRun run
            = test::run_sim("--headless --max-time 1s --load-state " + c.file + " " + c.image);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("s3cev40-sim: --load-state " + c.file + ": " + c.why), std::string::npos)
            << run.err;
    }
    const test::SimRun unicorn = test::run_sim("--headless --cpu unicorn --load-state " + good_);
    EXPECT_EQ(unicorn.status, 2);
    EXPECT_NE(unicorn.err.find("need our interpreter core"), std::string::npos) << unicorn.err;
}

// A recording of a run that loads a state holds the load where it came, and the waits
// after it count from the snapshot's time: the replay sends the same bytes to the same end.
TEST_F(BadSnapshot, ARecordingReplaysAStateLoaded)
{
    const std::string recording = test::temp_file("loads.scn"), log = test::temp_file("recorded.log"),
                      replay_log = test::temp_file("replayed.log");
    const std::string run
        = script({ "wait 300ms", "load-state " + good_, "key 1 hold 50ms", "wait 1s" }, "loads.scn");
    const test::SimRun recorded
        = test::run_sim("--headless --script " + run + " --record " + recording + " --uart-log " + log);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_NE(
        test::read_file(recording).find("wait 0.3s\nload-state " + good_ + "\npress 1\n"), std::string::npos)
        << test::read_file(recording);
    const test::SimRun replayed
        = test::run_sim("--headless --script " + recording + " --uart-log " + replay_log);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(test::read_file(replay_log), test::read_file(log));
    EXPECT_EQ(totals(replayed.err), totals(recorded.err));
    EXPECT_EQ(totals(recorded.err).substr(0, 7), "1.750 s") << "0.7 s from the snapshot, then 50 ms and 1 s";
}

// gdb's monitor saves where the board is held and loads it back; a bad file is refused
// with its reason and the connection stays; gdb's kill writes --save-state.
TEST(GdbSnapshot, MonitorSaveAndLoadAndTheKillsSaveState)
{
    const std::string saved = test::temp_file("gdb.snap"), at_kill = test::temp_file("kill.snap"),
                      bad = test::temp_file("bad.snap");
    std::ofstream(bad) << "not a snapshot";
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--gdb-full-speed", "--save-state", at_kill });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "break elegir_arranque", "continue", "monitor save " + saved, "monitor load " + bad,
            "monitor load " + saved, "print 6 * 7", "kill" });
    EXPECT_TRUE(test::has(gdb.output, "saved at virtual [0-9.]+ s, [0-9]+ instructions")) << gdb.output;
    EXPECT_TRUE(test::has(gdb.output, "monitor load: load-state: " + bad + ": is not a snapshot"))
        << gdb.output;
    EXPECT_TRUE(test::has(gdb.output, "loaded: virtual")) << gdb.output;
    EXPECT_TRUE(test::has(gdb.output, R"(\$1 = 42)")) << "still connected\n" << gdb.output;
    EXPECT_EQ(sim.wait(30), 0) << sim.err();
    EXPECT_EQ(test::read_file(saved), test::read_file(at_kill)) << "the kill saved the state loaded";
    const test::SimRun from_kill = test::run_sim("--headless --max-time 2s --load-state " + at_kill);
    EXPECT_EQ(from_kill.status, 0) << from_kill.err;
}

} // namespace
