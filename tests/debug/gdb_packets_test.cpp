// The gdb server's packet layer as a client on a raw socket sees it: malformed input gets
// the documented reply and leaves the board serving.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "board/debug/rsp_packets.h"
#include "files.h"
#include "loopback_socket.h"
#include "sim_process.h"

namespace {

std::string with_checksum(const std::string& body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x", sum & 0xff);
    return "$" + body + "#" + digits;
}

class RawClient {
public:
    explicit RawClient(int port)
    {
        fd_ = test::connect_to_loopback(port);
        if (fd_ < 0)
            throw std::runtime_error("cannot connect to the gdb server");
    }
    ~RawClient() { close(fd_); }
    void send_bytes(const std::string& bytes)
    {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    }
    // Reads until `count` bytes have come or 5 s pass.
    std::string receive(std::size_t count)
    {
        std::string got;
        while (got.size() < count) {
            pollfd p { fd_, POLLIN, 0 };
            if (poll(&p, 1, 5000) <= 0)
                break;
            char buffer[4096];
            ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Reads up to the end of the next packet ("...#xx"), at most 5 s.
    std::string receive_reply()
    {
        std::string got;
        while (got.find('#') == std::string::npos || got.size() < got.find('#') + 3) {
            std::string more = receive(1);
            if (more.empty())
                break;
            got += more;
        }
        return got;
    }
    // Sends a packet and returns the acknowledgement and reply.
    std::string ask(const std::string& body)
    {
        send_bytes(with_checksum(body));
        return receive_reply();
    }

private:
    int fd_ = -1;
};

class GdbPackets : public ::testing::Test {
protected:
    // Halted at reset, waiting for a debugger.
    test::SimProcess sim { S3CEV40_SIM, { "--headless", "--max-time", "600s" } };
    const std::string stop_reply = "+" + with_checksum("T05thread:1;");
};

TEST_F(GdbPackets, MalformedInputGetsItsReplyAndTheServerGoesOn)
{
    struct Case {
        const char* what;
        std::string input;
        std::string reply;
    };
    const std::string overlong = with_checksum("m" + std::string(20000, '0'));
    const Case cases[] = {
        { "bad checksum", "$g#00", "-" },
        { "checksum that is not hex", "$?#zz", "-" },
        { "over-long packet", overlong, "-" },
        { "no '#' before the next packet", "$g" + with_checksum("?"), stop_reply },
        { "binary garbage between packets", std::string("\xff\x00\x7f\x80garbage", 11) + with_checksum("?"),
            stop_reply },
        { "unknown packet", with_checksum("qNoSuchThing"), "+" + with_checksum("") },
        { "memory read with a bad address", with_checksum("mzz,4"), "+" + with_checksum("E01") },
        { "binary write ending inside an escape", with_checksum("X0c000000,1:}"),
            "+" + with_checksum("E01") },
        { "register that does not exist", with_checksum("p55"), "+" + with_checksum("E01") },
        { "write of fewer bytes than announced", with_checksum("M0c000000,4:00"),
            "+" + with_checksum("E01") },
    };
    RawClient client(sim.port());
    for (const Case& c : cases) {
        client.send_bytes(c.input);
        EXPECT_EQ(c.reply == "-" ? client.receive(1) : client.receive_reply(), c.reply) << c.what;
        EXPECT_EQ(client.ask("?"), stop_reply) << "after " << c.what;
    }
}

TEST_F(GdbPackets, AClientThatVanishesMidPacketLeavesTheServerForTheNext)
{
    {
        RawClient first(sim.port());
        first.send_bytes("$m0c100000,");
    }
    RawClient second(sim.port());
    EXPECT_EQ(second.ask("?"), stop_reply);
    // Registers r0..r15 and CPSR, eight hex digits each; the board stays halted while
    // gdb is connected, so they read the same later.
    std::string registers = second.ask("g");
    EXPECT_EQ(registers.size(), 1 + 1 + 136 + 3) << registers;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(second.ask("g"), registers);
    EXPECT_TRUE(sim.running());
}

TEST_F(GdbPackets, BinaryWritesUndoEscapesAndReadBack)
{
    RawClient client(sim.port());
    // 0x23 '#', 0x24 '$', 0x7d '}' and 0x2a '*' travel escaped.
    std::string escaped = "}\x03}\x04}]}\x0a";
    EXPECT_EQ(client.ask("X0c000000,4:" + escaped), "+" + with_checksum("OK"));
    EXPECT_EQ(client.ask("m0c000000,4"), "+" + with_checksum("23247d2a"));
}

// A watch may take any part of a device register (gdb's `watch` on a short or a byte of
// one), but not a range that leaves the registers; a write to the word stops with the
// first watched byte it touched.
TEST_F(GdbPackets, WatchesTakeAnyPartOfADeviceRegister)
{
    RawClient client(sim.port());
    const std::string ok = "+" + with_checksum("OK"), refused = "+" + with_checksum("E01");
    const std::pair<std::string, std::string> cases[] = {
        { "2,01e0000e,2", ok }, // the upper half of INTMSK
        { "3,01e0000d,1", ok },
        { "4,01e0000f,1", ok },
        { "4,01e0000c,8", ok }, // INTMSK and I_PSLV
        { "2,01d00021,3", ok }, // UTXH0 past its byte
        { "2,01d0002a,4", refused }, // UBRDIV0 and the gap after it
        { "3,01d0002c,4", refused }, // only the gap
        { "4,01f00100,2", refused }, // no device
        { "2,01e0000e,0", refused },
    };
    for (const auto& [point, reply] : cases) {
        EXPECT_EQ(client.ask("Z" + point), reply) << point;
        if (reply == ok) {
            EXPECT_EQ(client.ask("z" + point), ok) << point;
        }
    }
    ASSERT_EQ(client.ask("Z2,01e0000e,2"), ok);
    client.send_bytes(with_checksum("c"));
    EXPECT_EQ(client.receive(1), "+");
    EXPECT_EQ(client.receive_reply(), with_checksum("T05thread:1;watch:1e0000e;"));
}

// frame_packet escapes '$', '#', '}' and '*' as '}' and the byte xor 0x20, and sums the
// bytes as sent; the packet reader takes the frame whole, and unescaping gives the payload.
TEST(RspFraming, EscapedPayloadsReadBackWhole)
{
    struct Case {
        std::string payload, framed;
    };
    const Case cases[] = {
        { "$", "$}\x04#81" },
        { "#", "$}\x03#80" },
        { "}", "$}]#da" },
        { "*", "$}\x0a#87" },
        { "a$b#c}d*e",
            "$a}\x04"
            "b}\x03"
            "c}]d}\x0a"
            "e#51" },
        { "plain", "$plain#14" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::string framed = board::debug::frame_packet(c.payload);
        EXPECT_EQ(framed, c.framed);
        EXPECT_EQ(framed, with_checksum(framed.substr(1, framed.size() - 4))) << "sum of the bytes as sent";
        board::debug::RspReader reader;
        std::vector<board::debug::RspEvent> events;
        reader.feed(framed.data(), framed.size(), events);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, board::debug::RspEvent::PACKET);
        EXPECT_EQ(board::debug::unescape_binary(events[0].payload), c.payload);
    }
}

// gdb's kill ends the run as its normal end does: every file is closed and checked, the
// recording gets its last wait, and a file that lost data is named with status 2.
TEST(GdbKill, ClosesAndChecksTheRunsFiles)
{
    const std::string recording = test::temp_file("killed.scn");
    struct Case {
        std::vector<std::string> files;
        int status;
        std::string err;
    };
    const Case cases[] = {
        { { "--record", recording }, 0, "" },
        { { "--uart-log", "/dev/full" }, 2, "--uart-log: /dev/full: cannot be written" },
    };
    for (const Case& c : cases) {
        // gdb lets the firmware start for half a second in real time (it prints its
        // banner), stops the core and kills the run.
        std::vector<std::string> args = { "--headless", "--realtime", "--max-time", "600s" };
        args.insert(args.end(), c.files.begin(), c.files.end());
        test::SimProcess sim(S3CEV40_SIM, args);
        RawClient client(sim.port());
        client.send_bytes(with_checksum("c"));
        EXPECT_EQ(client.receive(1), "+");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        client.send_bytes("\x03");
        EXPECT_NE(client.receive_reply().find("$T"), std::string::npos); // the stop reply
        client.send_bytes(with_checksum("k"));
        EXPECT_EQ(sim.wait(10), c.status) << c.files[0] << ": " << sim.err();
        // A file that kept everything is named nowhere; one that lost data is.
        EXPECT_EQ(
            sim.err().find(c.err.empty() ? "cannot be written" : c.err) != std::string::npos, !c.err.empty())
            << sim.err();
    }
    EXPECT_TRUE(std::regex_search(test::read_file(recording), std::regex("\nwait [0-9.]+s\n$")))
        << test::read_file(recording);
}

} // namespace
