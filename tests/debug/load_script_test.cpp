// The gdb load script on a board started with an empty SDRAM, as on the real board: gdb
// loads the image, the bitmaps and the zero-initialised data, sets up the stacks and
// starts main; the banner comes out byte for byte and a scripted sale prints its ticket.
#include <gtest/gtest.h>

#include <fstream>

#include "gdb_client.h"
#include "harness.h"
#include "sim_process.h"

namespace {

TEST(LoadScript, LoadsTheImageOnAnEmptyBoardAndASaleWorks)
{
    // The first second of virtual time runs only after gdb has let the board go; the
    // sale itself is the scenario the image is tested with.
    std::string script = test::temp_file("sale.scn"), uart = test::temp_file("uart.bin");
    std::ofstream(script) << "wait 500ms\n"
                          << test::read_file(std::string(S3CEV40_TESTS_DIR) + "/scenarios/sale_fruit.scn");
    test::SimProcess sim(
        S3CEV40_SIM, { "--headless", "--no-firmware", "--script", script, "--uart-log", uart });
    // gdb runs in the repository root, where the script finds the bitmaps.
    ASSERT_EQ(chdir(S3CEV40_SOURCE_DIR), 0);
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "source " + std::string(S3CEV40_SOURCE_DIR) + "/scripts/load-scale.gdb" });
    EXPECT_NE(gdb.output.find("load-scale: .bss cleared"), std::string::npos) << gdb.output;
    EXPECT_EQ(sim.wait(120), 0) << sim.err() << gdb.output;
    std::string sent = test::read_file(uart);
    EXPECT_EQ(sent.substr(0, 31), std::string("\n\nAplicaci\xf3n\thecha por Tolvane\n")) << sent;
    EXPECT_NE(sent.find("KIWI: Peso:2.132kg X 1.949 $\n\n\nTOTAL.............. 4.157 $\n"), std::string::npos)
        << sent;
}

} // namespace
