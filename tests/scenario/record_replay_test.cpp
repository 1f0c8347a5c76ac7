// --record: a run's inputs written as a script that, replayed, gives the same run: the
// same serial bytes, the same final screen and the same inputs at the same cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "files.h"
#include "process.h"

namespace {

const std::string SIM = S3CEV40_SIM;

using test::read_file;

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

int sim(const std::vector<std::string>& args, std::string& err)
{
    std::vector<std::string> argv = { SIM, "--headless", "--quiet" };
    argv.insert(argv.end(), args.begin(), args.end());
    test::Process process(argv);
    int status = process.wait_exit(std::chrono::seconds(60));
    err = process.err();
    return status;
}

// The end of a headless run's summary line: its virtual time and its instructions.
std::string run_end(const std::string& err)
{
    std::smatch match;
    if (!std::regex_search(
            err, match, std::regex("virtual ([0-9.]+) s, wall [0-9.]+ s, ([0-9]+) instructions")))
        return "no summary in: " + err;
    return match[1].str() + " s, " + match[2].str() + " instructions";
}

// A reset, the clock set over the serial port (CR and CR LF line ends, one input half a
// microsecond past a whole one), a sale, and a final wait; the screenshot is the run's
// last act.
const char* const SESSION = R"(wait-text 10 110 "2: Configurar " x2 timeout 10s
key 1 hold 20ms
wait 300ms
reset
wait-text 10 110 "2: Configurar " x2 timeout 10s
key 2 hold 70ms
wait-uart "  - Hora: "
uart "9\r"
wait 3.0005ms
uart "41\r\n7\r\n"
wait-uart "  - Dia: " timeout 10s
uart "3\r\n"
uart "11\r\n31\r\n"
wait-text 20 200 "Pulsa cualquier tecla para empezar" timeout 10s
key 0 hold 50ms
wait 4s
key 0 hold 50ms
wait-text 20 20 "ELIJA PRODUCTO" timeout 10s
wait 500ms
key 1 hold 50ms
wait-text 30 120 "PESO:" x2 timeout 10s
press right
wait 40ms
release right
wait-uart "GRACIAS POR SU VISITA" timeout 20s
wait 1234ms
)";

TEST(RecordReplay, ReplayGivesTheSameSerialBytesScreenAndInputs)
{
    const std::string recording = test::temp_file("session.scn"), log = test::temp_file("session.txt"),
                      picture = test::temp_file("session.png"), script = test::temp_file("script.scn");
    write_file(script, std::string(SESSION) + "screenshot " + picture + "\n");
    std::string err;
    ASSERT_EQ(sim({ "--script", script, "--record", recording, "--uart-log", log }, err), 0) << err;
    const std::string end = run_end(err);
    const std::string recorded = read_file(recording);
    ASSERT_NE(read_file(log).find("3/11/31"), std::string::npos) << "no ticket with the new date";
    for (const char* input : { "\nuart \"9\\r\"\n", "\npress 2\n", "\nrelease right\n", "\nreset\n" })
        EXPECT_NE(recorded.find(input), std::string::npos) << input << " not in\n" << recorded;

    const std::string replay = test::temp_file("replay.scn"), replay_log = test::temp_file("replay.txt"),
                      replay_picture = test::temp_file("replay.png"),
                      rerecording = test::temp_file("rerecorded.scn");
    write_file(replay, recorded + "screenshot " + replay_picture + "\n");
    ASSERT_EQ(sim({ "--script", replay, "--record", rerecording, "--uart-log", replay_log }, err), 0) << err;
    EXPECT_EQ(read_file(replay_log), read_file(log));
    EXPECT_EQ(read_file(replay_picture), read_file(picture)) << "a different final screen";
    EXPECT_EQ(read_file(rerecording), recorded) << "the replay's inputs came at other times";
    EXPECT_EQ(run_end(err), end) << "the replay ends at another time or after other instructions";
}

TEST(RecordReplay, UnwritableRecordingIsAUsageError)
{
    std::string err;
    EXPECT_EQ(sim({ "--max-time", "1s", "--record", "/nonexistent/dir/x.scn" }, err), 2);
    EXPECT_NE(err.find("/nonexistent/dir/x.scn: cannot be written"), std::string::npos) << err;
}

} // namespace
