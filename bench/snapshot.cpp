// A snapshot of the board mid-sale (bench/sale.scn up to the goods on the scale): its size
// in memory and as a file, and how long saving and loading take, in memory (the state and
// its header) and to and from a file. Each time is the median of several runs, with the
// fastest beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/snapshot.h"
#include "harness.h"
#include "scenario/scenario.h"

namespace {

constexpr int RUNS = 21;

// The sale's lines up to the goods put on the scale, and a little of the weighing.
std::vector<scenario::Line> up_to_weighing()
{
    const std::string path = std::string(S3CEV40_BENCH_DIR) + "/sale.scn";
    std::string text = scenario::read_script(path);
    text = text.substr(0, text.find("button left\n") + 12) + "wait 500ms\n";
    return scenario::parse_script(scenario::all_commands(), text, path);
}

struct Timing {
    double median, fastest; // milliseconds
};

Timing time_of(const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.front() };
}

void print(const char* what, const Timing& t)
{
    std::printf("%-28s %8.3f ms (fastest %.3f ms)\n", what, t.median, t.fastest);
}

} // namespace

int main()
{
    board::Board board(test::default_config());
    scenario::Runner runner(board, board::NEVER);
    if (runner.run(up_to_weighing(), "sale.scn") != 0)
        return 1;
    board::Board fresh(test::default_config());
    const std::string file = (std::filesystem::temp_directory_path() / "bench_snapshot.snap").string();

    std::vector<std::uint8_t> bytes;
    const Timing save = time_of([&] { bytes = board::snapshot_bytes(board); });
    const Timing load = time_of([&] { board::load_snapshot_bytes(fresh, bytes, "memory"); });
    const Timing save_file = time_of([&] { board::save_snapshot(board, file); });
    const Timing load_file = time_of([&] { board::load_snapshot(fresh, file); });
    const std::uintmax_t file_size = std::filesystem::file_size(file);
    std::filesystem::remove(file);

    std::printf("snapshot mid-sale at virtual %.3f s, %llu instructions\n",
        board.seconds_from_cycles(board.now()), static_cast<unsigned long long>(board.instructions()));
    std::printf("%-28s %8zu bytes (%.1f KB; the board's memory is %u KB)\n", "size", bytes.size(),
        bytes.size() / 1024.0,
        (board::Board::ROM_SIZE + board::Board::RAM_SIZE + board::Board::SRAM_SIZE) / 1024);
    std::printf("%-28s %8ju bytes\n", "file size", file_size);
    print("save (in memory)", save);
    print("load (in memory)", load);
    print("save to a file", save_file);
    print("load from a file", load_file);
    return fresh.instructions() == board.instructions() ? 0 : 1;
}
