// Host inputs mutated at random (a fixed seed, a fixed number of cases): scenario
// scripts, ELF images and option lines. Bad input must end in a usage error that names
// the file and line or the option; nothing may crash, hang or pass bad input as good.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "board/board.h"
#include "board/loader.h"
#include "elf_image.h"
#include "files.h"
#include "harness.h"
#include "mutator.h"
#include "scenario/scenario.h"
#include "sim_run.h"

namespace {

using test::read_file;

// Takes every entry of the directory, whatever its extension. The tests pick a script by an index
// drawn from the mutator, so the order here decides which script each case starts from.
std::vector<std::string> scenario_scripts()
{
    std::vector<std::string> scripts;
    for (const auto& entry :
        std::filesystem::directory_iterator(std::string(S3CEV40_TESTS_DIR) + "/scenarios"))
        scripts.push_back(read_file(entry.path().string()));
    std::sort(scripts.begin(), scripts.end()); // the same corpus order on every machine
    return scripts;
}

std::vector<std::string> command_words()
{
    return { "wait", "uart", "wait-uart", "expect-segs", "key", "press", "release", "button", "expect-leds",
        "expect-text", "wait-text", "expect-pixel", "quit", "x2", "upto", "timeout", "hold", "left", "right",
        "on", "off", "ms", "s", "us", "319", "320", "239", "240", "15", "16", "f", "g" };
}

// Counts the newlines plus one, so "a\nb\n" gives 3 and an empty text gives 1. An error reported
// just after the last newline is therefore still in range.
int line_count(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// A parse error names the file and a line of the script, briefly.
::testing::AssertionResult names_a_line(const std::string& message, const std::string& file, int lines)
{
    // The match has to come first in the condition below, because it fills m for the checks after
    // it. A dot matches no newline, so a message of several lines fails too. With lines = 2,
    // "fuzz.scn:2: text" passes and "fuzz.scn:3: text" does not.
    std::smatch m;
    static const std::regex WHERE("^(.*?):([0-9]+): .+");
    if (!std::regex_match(message, m, WHERE) || m[1] != file || std::stoi(m[2]) < 1
        || std::stoi(m[2]) > lines)
        return ::testing::AssertionFailure()
            << "does not name a line of " << file << ": " << message.substr(0, 300);
    // Keeps an error from echoing a long mutated word or line back in full.
    if (message.size() > 400)
        return ::testing::AssertionFailure() << "a message of " << message.size() << " bytes";
    return ::testing::AssertionSuccess();
}

TEST(FuzzInputs, MutatedScriptsParseOrNameTheirLine)
{
    const std::vector<std::string> corpus = scenario_scripts();
    const scenario::Registry commands = scenario::all_commands();
    // The generator is shared by all cases, so case i depends on every draw before it. To repeat a
    // failing case, run the loop from 0 with the same seed and the same word list.
    test::Mutator mutator(12345, command_words());
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string script = mutator.mutate(
            corpus[static_cast<std::size_t>(mutator.below(static_cast<int>(corpus.size())))]);
        try {
            // The parsed lines are dropped: a mutation that still parses is a pass here. The next
            // test is the one that runs such scripts.
            scenario::parse_script(commands, script, "fuzz.scn");
        } catch (const scenario::ParseError& e) {
            ++refused;
            ASSERT_TRUE(names_a_line(e.what(), "fuzz.scn", line_count(script))) << "case " << i;
        } catch (const std::exception& e) {
            FAIL() << "case " << i << ": " << e.what() << "\n" << script;
        }
    }
    EXPECT_GT(refused, 0) << "no mutation was refused: the mutator does nothing";
}

// Scripts that still parse run on the board for a few virtual seconds each: a run may
// pass or fail, but only as a status or an input error naming the line.
TEST(FuzzInputs, MutatedScriptsThatParseRunToAStatus)
{
    const std::vector<std::string> corpus = scenario_scripts();
    const scenario::Registry commands = scenario::all_commands();
    test::Mutator mutator(777, command_words());
    // One board serves every run and is not reset in between, so a script starts from the state
    // the one before it left.
    board::Board board(test::default_config());
    int runs = 0;
    // Only scripts that parse count as runs. The limit of 1000 tries ends the loop if too few do,
    // and the check after it then fails instead of letting the test pass on fewer than 40 runs.
    for (int i = 0; runs < 40 && i < 1000; ++i) {
        std::string script = mutator.mutate(
            corpus[static_cast<std::size_t>(mutator.below(static_cast<int>(corpus.size())))]);
        if (script.find("screenshot") != std::string::npos)
            continue; // it would write files wherever the mutation points
        std::vector<scenario::Line> lines;
        try {
            lines = scenario::parse_script(commands, script, "fuzz.scn");
        } catch (const scenario::ParseError&) {
            continue;
        }
        ++runs;
        // The clock goes on from run to run, so the limit is set from the present time: three
        // virtual seconds for each script.
        scenario::Runner runner(board, board.now() + board.cycles_from_seconds(3));
        try {
            int status = runner.run(lines, "fuzz.scn");
            EXPECT_TRUE(status == 0 || status == 1) << "case " << i << ": status " << status;
        } catch (const scenario::InputError& e) {
            EXPECT_TRUE(names_a_line(e.what(), "fuzz.scn", line_count(script))) << "case " << i;
        } catch (const std::exception& e) {
            FAIL() << "case " << i << ": " << e.what() << "\n" << script;
        }
    }
    EXPECT_EQ(runs, 40);
}

// Program and section headers are where a loader is told sizes and places: most
// mutations overwrite one of their words with a value at an edge.
std::string mutate_elf(test::Mutator& mutator, std::string image)
{
    // One image in three gets the general mutation, which is not aimed at header words.
    if (mutator.below(3) == 0)
        return mutator.mutate(image);
    static const std::uint32_t EDGES[]
        = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffff0, 0x0c7ffffc, 0x0c100000, 0x00800000 };
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    // Bytes 32 to 35 of a 32-bit ELF header hold the file offset of the section headers, low byte
    // first. The image must have at least 36 bytes. The top byte is widened to unsigned before the
    // shift, since 0x80 or more shifted by 24 does not fit an int.
    std::uint32_t shoff
        = bytes[32] | bytes[33] << 8 | bytes[34] << 16 | static_cast<std::uint32_t>(bytes[35]) << 24;
    int words = 1 + mutator.below(3);
    for (int w = 0; w < words; ++w) {
        // 512 bytes are the 128 words that can be drawn below. When they do not fit behind shoff,
        // the word is taken from the first 40, that is the first 160 bytes: the 52-byte ELF header
        // and what follows it.
        bool sections = mutator.below(3) == 0 && shoff + 512 < bytes.size();
        std::size_t at
            = (sections ? shoff : 0) + 4 * static_cast<std::size_t>(mutator.below(sections ? 128 : 40));
        // Gives the edge itself or a neighbour on either side. The sum wraps as unsigned, so edge
        // 0 with a draw of 0 becomes 0xffffffff. The 9 must stay equal to the number of entries in
        // EDGES.
        std::uint32_t value = EDGES[mutator.below(9)] + static_cast<std::uint32_t>(mutator.below(3)) - 1;
        if (at + 4 <= bytes.size())
            test::put_u32(bytes, at, value);
    }
    return std::string(bytes.begin(), bytes.end());
}

TEST(FuzzInputs, MutatedImagesLoadOrNameWhatIsWrong)
{
    const std::string images[] = { read_file(test::monitor_elf()), read_file(test::firmware_elf()),
        test::as_string(test::elf_image({ { 1, 0x0c100000, std::vector<std::uint8_t>(64, 1), 128 } })) };
    const board::MemoryMap memory = { { board::Board::ROM_BASE, board::Board::ROM_SIZE },
        { board::Board::RAM_BASE, board::Board::RAM_SIZE } };
    const std::string path = test::temp_file("image.elf");
    test::Mutator mutator(2024);
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        // The firmware image is used only when i % 3 is 1 and i % 5 is 0, as for i = 10 or 25. Of
        // every 15 cases the monitor gets 9, the firmware 1 and the small built image 5.
        std::string image = mutate_elf(mutator, images[i % 3 == 1 && i % 5 != 0 ? 0 : i % 3]);
        // The temporary stream is closed at the end of this statement, so the loader reads a
        // complete file. Truncating keeps the tail of a longer earlier image out of it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << image;
        bool outside = false;
        // Stands in for the board: it copies nothing and only checks that a write lies wholly
        // inside one region. The base is subtracted after the comparison with it, so the
        // difference cannot wrap. One bad write marks the whole case, even if later ones are
        // inside.
        board::MemoryWriter write = [&](std::uint32_t address, const void*, std::size_t size) {
            bool inside = false;
            for (const board::MemoryRegion& r : memory)
                inside = inside || (address >= r.base && address - r.base + size <= r.size);
            outside = outside || !inside;
            return inside;
        };
        try {
            board::load_elf(path, write, memory);
        } catch (const board::LoadError& e) {
            ++refused;
            std::string message = e.what();
            // Searching backwards from position 0 can only match at the start, so the message has
            // to begin with the path.
            ASSERT_EQ(message.rfind(path + ": ", 0), 0u) << "case " << i << ": " << message;
        } catch (const std::exception& e) {
            FAIL() << "case " << i << ": " << e.what();
        }
        // Checked for refused images as well, since a loader may write some segments before it
        // finds the fault.
        ASSERT_FALSE(outside) << "case " << i << ": the loader wrote outside the board's memory";
    }
    std::remove(path.c_str());
    EXPECT_GT(refused, 0);
}

// Option lines of good options, one of them made bad: the run must stop with 2 and name
// the option (or the word that is not one).
TEST(FuzzInputs, OptionLinesWithOneBadOptionNameIt)
{
    struct Option {
        const char* name;
        const char* good;
    };
    const std::string script = test::temp_file("good.scn");
    std::ofstream(script) << "wait 10ms\n";
    // The entry for the script keeps a pointer into the string above, which must stay alive and
    // unchanged while the table is used.
    const Option options[] = { { "--max-time", "20ms" }, { "--bounce", "2ms" }, { "--scale", "2" },
        { "--script", script.c_str() }, { "--uart-log", "/dev/null" }, { "--trace-mmio", "/dev/null" } };
    const char* bad_values[] = { "abc", "-5ms", "''", "1e999", "5x", "nan", "inf", "-1", "0x10", "5mss", "9",
        "/nonexistent/dir/file" };
    test::Mutator mutator(99);
    for (int i = 0; i < 150; ++i) {
        std::vector<std::string> words = { "--headless" };
        for (const Option& o : options) {
            if (mutator.below(2) == 0) {
                words.push_back(o.name);
                words.push_back(o.good);
            }
        }
        const Option& bad = options[mutator.below(6)];
        std::string value = bad_values[mutator.below(12)];
        bool numeric = std::string(bad.name) == "--scale";
        bool duration = std::string(bad.name) == "--max-time" || std::string(bad.name) == "--bounce";
        // Not every value is bad for every option: 9 is refused as a scale but not counted as a
        // bad duration, and "abc" could be a file name. Pairs not listed here misspell the option
        // instead, so --scale with "5x" becomes --scalex.
        if ((numeric && (value == "-1" || value == "9" || value == "abc" || value == "nan"))
            || (duration && value != "9" && value != "/nonexistent/dir/file")
            || (!numeric && !duration && value == "/nonexistent/dir/file")) {
            // The bad option goes last and may follow its good form, as in "--scale 2 --scale 9".
            // The run must be refused all the same.
            words.push_back(bad.name);
            words.push_back(value);
        } else {
            words.push_back(std::string(bad.name) + "x"); // an option that does not exist
        }
        std::string line;
        for (const std::string& w : words)
            line += " " + w;
        test::SimRun r = test::run_sim(line);
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        // Holds for a misspelt option too, because --scalex contains --scale.
        EXPECT_NE(r.err.find(bad.name), std::string::npos) << line << "\n" << r.err;
    }
}

} // namespace
