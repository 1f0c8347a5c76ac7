// Snapshot files that must be refused, and what a refusal leaves: each bad file is named
// with what is wrong with it, and the board it was to be loaded into is as it was, the
// host's pending events included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembled_image.h"
#include "board/snapshot.h"
#include "board/util/fnv1a.h"
#include "files.h"
#include "harness.h"
#include "scenario/board_setup.h"
#include "scenario/scenario.h"

namespace {

using board::Board;

std::vector<std::uint8_t> state_of(const Board& b)
{
    board::StateWriter out;
    b.save_state(out);
    return out.take();
}

// A board of the scale some way into its start, whose state a refused load must keep.
class SnapshotFile : public ::testing::Test {
protected:
    SnapshotFile()
        : board_(std::make_unique<Board>(test::default_config()))
    {
        board_->run_until(board_->cycles_from_seconds(0.8));
        good_ = board::snapshot_bytes(*board_);
        board_->run_until(board_->cycles_from_seconds(1.3)); // elsewhere than the snapshot
    }

    // The snapshot's bytes with its state replaced and the checksum made to fit, so that
    // only the board's own reading can refuse it.
    std::vector<std::uint8_t> with_state(std::vector<std::uint8_t> state) const
    {
        std::vector<std::uint8_t> bytes(good_.begin(), good_.begin() + board::SNAPSHOT_HEADER_BYTES);
        const std::uint64_t size = state.size(), checksum = board::fnv1a(state.data(), state.size());
        std::memcpy(bytes.data() + 20, &size, 8);
        std::memcpy(bytes.data() + 28, &checksum, 8);
        bytes.insert(bytes.end(), state.begin(), state.end());
        return bytes;
    }

    // Loads `bytes`, which must be refused with a message naming the file and holding `why`;
    // the board must be left exactly as it was.
    void expect_refused(const std::vector<std::uint8_t>& bytes, const std::string& why)
    {
        const std::vector<std::uint8_t> before = state_of(*board_);
        try {
            board::load_snapshot_bytes(*board_, bytes, "sale.snap");
            ADD_FAILURE() << "loaded a snapshot that should be refused for: " << why;
        } catch (const board::SnapshotError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("sale.snap: ", 0), 0u) << message;
            EXPECT_NE(message.find(why), std::string::npos) << message;
        }
        EXPECT_TRUE(state_of(*board_) == before)
            << "the board changed with a refused snapshot (" << why << ")";
    }

    std::unique_ptr<Board> board_;
    std::vector<std::uint8_t> good_;
};

TEST_F(SnapshotFile, RefusesWhatIsNoSnapshotOfThisFormatAndImage)
{
    std::vector<std::uint8_t> truncated(good_.begin(), good_.begin() + good_.size() / 2);
    std::vector<std::uint8_t> flipped = good_;
    flipped[good_.size() * 2 / 3] ^= 0x10;
    std::vector<std::uint8_t> other_version = good_;
    other_version[8] = 2;
    std::vector<std::uint8_t> not_a_snapshot(good_.begin(), good_.begin() + 40);
    not_a_snapshot[0] = 'X';
    const std::vector<std::uint8_t> header_only(good_.begin(), good_.begin() + 20);

    const struct {
        const std::vector<std::uint8_t>& bytes;
        const char* why;
    } cases[] = {
        { truncated, "is truncated" },
        { header_only, "is truncated" },
        { flipped, "does not match its checksum" },
        { other_version, "format version 2; this build reads version 1" },
        { not_a_snapshot, "is not a snapshot" },
    };
    for (const auto& c : cases)
        expect_refused(c.bytes, c.why);
}

TEST_F(SnapshotFile, RefusesASnapshotOfAnotherImage)
{
    const std::string other = test::assemble_image(".global main\nmain: b main\n", "spin");
    Board spinning(scenario::default_board_config(other));
    spinning.run_until(spinning.cycles_from_seconds(0.1));
    expect_refused(board::snapshot_bytes(spinning), "another firmware image");
}

// A state that passes the header but whose reading fails half-way (in a device, after
// the scheduler and memory were loaded) is undone whole.
TEST_F(SnapshotFile, AStateRefusedPartWayIsUndone)
{
    const std::vector<std::uint8_t> state(good_.begin() + board::SNAPSHOT_HEADER_BYTES, good_.end());
    expect_refused(with_state({ state.begin(), state.end() - 100 }), "truncated state");
    std::vector<std::uint8_t> longer = state;
    longer.push_back(0);
    expect_refused(with_state(longer), "then more");
}

TEST_F(SnapshotFile, TheHostsEventsOutliveARefusedLoad)
{
    bool fired = false;
    board_->scheduler().at(board_->now() + 1000, [&fired] { fired = true; });
    const std::vector<std::uint8_t> state(good_.begin() + board::SNAPSHOT_HEADER_BYTES, good_.end());
    expect_refused(with_state({ state.begin(), state.end() - 100 }), "truncated state");
    board_->run_until(board_->now() + 2000);
    EXPECT_TRUE(fired);
}

TEST_F(SnapshotFile, LoadsIntoABoardThatRanElsewhere)
{
    board::load_snapshot_bytes(*board_, good_, "sale.snap");
    EXPECT_EQ(board_->now(), board_->cycles_from_seconds(0.8));
    EXPECT_TRUE(board::snapshot_bytes(*board_) == good_);
}

// The scenario's load-state: a bad file ends the script with the usage error naming it,
// and the board stays where the script had it.
TEST_F(SnapshotFile, ARefusedLoadStateLeavesTheScriptsBoard)
{
    const std::string bad = test::temp_file("bad.snap");
    {
        std::ofstream out(bad, std::ios::binary);
        out.write(
            reinterpret_cast<const char*>(good_.data()), static_cast<std::streamsize>(good_.size() - 1));
    }
    const std::vector<scenario::Line> lines
        = scenario::parse_script(scenario::all_commands(), "load-state " + bad + "\n", "cut.scn");
    scenario::Runner runner(*board_, board::NEVER);
    const std::vector<std::uint8_t> before = state_of(*board_);
    try {
        runner.run(lines, "cut.scn");
        ADD_FAILURE() << "a truncated snapshot was loaded";
    } catch (const scenario::InputError& e) {
        EXPECT_EQ(std::string(e.what()),
            "cut.scn:1: load-state: " + bad + ": is truncated: its state should be "
                + std::to_string(good_.size() - board::SNAPSHOT_HEADER_BYTES) + " bytes, the file holds "
                + std::to_string(good_.size() - board::SNAPSHOT_HEADER_BYTES - 1));
    }
    EXPECT_TRUE(state_of(*board_) == before);
}

TEST(SnapshotFileCore, TheUnicornCoreRefusesToSaveOrLoadAndSaysWhy)
{
    board::BoardConfig config = test::default_config();
    config.cpu = board::CpuKind::UNICORN;
    std::unique_ptr<Board> unicorn;
    try {
        unicorn = std::make_unique<Board>(config);
    } catch (const board::CpuUnavailable& e) {
        GTEST_SKIP() << e.what();
    }
    const std::string path = test::temp_file("unicorn.snap");
    const auto refused = [](const std::function<void()>& act) {
        try {
            act();
        } catch (const board::SnapshotError& e) {
            return std::string(e.what());
        }
        return std::string("not refused");
    };
    EXPECT_NE(refused([&] { board::save_snapshot(*unicorn, path); }).find(path + ": the Unicorn core"),
        std::string::npos);
    Board interpreter(test::default_config());
    board::save_snapshot(interpreter, path);
    EXPECT_NE(refused([&] { board::load_snapshot(*unicorn, path); }).find("use --cpu interpreter"),
        std::string::npos);
}

TEST(SnapshotFileWrite, AFailedSaveNamesTheFileAndKeepsTheOneThere)
{
    Board b(test::default_config());
    const std::string path = test::temp_file("kept.snap");
    std::ofstream(path) << "before";
    EXPECT_THROW(board::save_snapshot(b, test::scratch_dir() + "no/such/dir.snap"), board::SnapshotError);
    board::save_snapshot(b, path);
    EXPECT_NE(test::read_file(path), "before");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    try {
        board::check_snapshot_writable(test::scratch_dir() + "no/x.snap");
        ADD_FAILURE() << "a path in no directory was taken";
    } catch (const board::SnapshotError& e) {
        EXPECT_NE(std::string(e.what()).find("no/x.snap: cannot be written"), std::string::npos) << e.what();
    }
}

} // namespace
