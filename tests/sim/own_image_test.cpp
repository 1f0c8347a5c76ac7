// s3cev40-sim on images of one's own: the status and message of each image that breaks a
// rule, an image run from its entry, raw images with --bin, the screen bitmaps only where
// the image asks (or --pictures says), a semihosting program's output and exit status,
// and the statuses of memory checks in a script.
#include <gtest/gtest.h>

#include "assembled_image.h"
#include "elf_image.h"
#include "files.h"
#include "harness.h"
#include "sim_run.h"

namespace {

using Ran = test::SimOutput;
using test::write_file;

// Replaces the entry point that test::elf_image left in the header, so a case can put it inside or
// outside the segments. The table of broken images calls this for all its rows before the first
// run, so each call needs a file of its own.
std::string elf_file(const std::vector<test::ElfSegment>& segments, std::uint32_t entry)
{
    std::vector<std::uint8_t> image = test::elf_image(segments);
    // The entry address is at byte 24 of an ELF32 header: 16 bytes of identification, 2 of type, 2
    // of machine and 4 of version come before it.
    test::put_u32(image, 24, entry);
    return write_file("image.elf", test::as_string(image));
}

// SYS_WRITE0 of `text`, then SYS_EXIT_EXTENDED with `status`, at `label`.
std::string print_and_exit(const std::string& label, const std::string& text, int status)
{
    // Each call takes r0 as the operation and r1 as its argument: the string's address, then a
    // block of two words, reason and status. The names derive from `label`, so one source can hold
    // several of these programs. The literal pool follows `b .`, where it is not executed as code,
    // and .align 2 puts the block on a 4-byte boundary whatever the text's length. Escapes in
    // `text` are left for the assembler to read.
    return label + ":\n    mov r0, #4\n    ldr r1, =" + label
        + "_text\n    svc 0x123456\n    mov r0, #0x20\n    ldr r1, =" + label
        + "_exit\n    svc 0x123456\n    b .\n    .ltorg\n" + label + "_text: .asciz \"" + text
        + "\"\n    .align 2\n" + label + "_exit: .word 0x20026, " + std::to_string(status) + "\n";
}

// The time limit bounds an image that does not exit by itself. The trailing space matters, as the
// arguments are appended directly.
constexpr const char* RUN = "--headless --max-time 1s --semihosting ";

TEST(OwnImage, EachImageThatBreaksARuleEndsWithStatus2AndItsMessage)
{
    // These 16 bytes are the size the messages quote. With segments at 0x0c100000 and 0x0c100008,
    // the last 8 bytes of the first are the first 8 of the second.
    const std::vector<std::uint8_t> code(16, 0);
    // The first number of a segment is its ELF type: 1 is loadable, 4 is a note, which leaves
    // nothing to load.
    const struct {
        const char* what;
        std::string image;
        const char* message;
    } cases[] = {
        { "no loadable segment", elf_file({ { 4, 0x0c100000, code } }, 0x0c100000),
            "has no loadable segment" },
        { "entry in no segment", elf_file({ { 1, 0x0c100000, code } }, 0x0c000000),
            "its entry point 0x0c000000 is in no loaded segment" },
        { "overlapping segments", elf_file({ { 1, 0x0c100000, code }, { 1, 0x0c100008, code } }, 0x0c100000),
            "segment 1 at 0x0c100008 (16 bytes) overlaps segment 0 at 0x0c100000 (16 bytes)" },
        { "over the monitor's vectors", elf_file({ { 1, 0x0, code } }, 0x0),
            "segment 0 at 0x00000000 (16 bytes) overlaps the ROM monitor at 0x00000000-" },
        { "outside ROM, SDRAM and SRAM", elf_file({ { 1, 0x20000000, code } }, 0x20000000),
            "segment 0 at 0x20000000 (16 bytes) is outside the board's memory" },
    };
    for (const auto& c : cases) {
        const Ran ran = test::run_sim_with_output(RUN + c.image);
        EXPECT_EQ(ran.status, 2) << c.what;
        // All the cases share status 2, so only the message shows which rule stopped the image.
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << c.what << ": " << ran.err;
    }
}

TEST(OwnImage, AnImageRunsFromItsEntryPrintsAndEndsWithItsOwnStatus)
{
    // `first` lies ahead of `main` in .text, so a run from the image's start would print "first"
    // and end with 9 rather than 7.
    const std::string image = test::assemble_image("    .text\n" + print_and_exit("first", "first\\n", 9)
            + "    .global main\n" + print_and_exit("main", "main\\n", 7),
        "entry");
    const Ran ran = test::run_sim_with_output(RUN + image);
    EXPECT_EQ(ran.status, 7) << ran.err;
    EXPECT_EQ(ran.out, "main\n");
}

TEST(OwnImage, ARawImageRunsFromTheAddressAndEntryGiven)
{
    // At A: mov r0, #0x20; add r1, pc, #4 (A + 16); svc 0x123456; b .; then at A + 16 the
    // block {ADP_Stopped_ApplicationExit, 5}: it exits with status 5.
    const std::uint32_t words[] = { 0xe3a00020, 0xe28f1004, 0xef123456, 0xeafffffe, 0x20026, 5 };
    // The file is 24 (0x18) bytes, and its code finds the block relative to pc, so the same bytes
    // work at any load address.
    const std::string bin
        = write_file("exit5.bin", std::string(reinterpret_cast<const char*>(words), sizeof words));
    // 201326592 is 0x0c000000 in decimal. The entry 0x0c000018 is the first byte past an image
    // loaded there, and one loaded at 0x0c7ffff0 would reach 0x0c800008, so its tail leaves the
    // memory.
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        // Run from the entry, the image exits at once: the summary says virtual 0.
        { "--bin " + bin + "@0x10000000", 5, "virtual 0.000 s, wall " },
        { "--bin " + bin + "@201326592,0x0c000000", 5, "virtual 0.000 s, wall " },
        { "--bin " + bin + "@0x0c000000,0x0c000018", 2,
            "its entry point 0x0c000018 is in no loaded segment" },
        { "--bin " + bin + "@0x0", 2, "overlaps the ROM monitor" },
        { "--bin " + bin + "@0x0c7ffff0", 2, "is outside the board's memory" },
        { "--bin " + bin + "@0xZZ", 2, "--bin: '0xZZ' is no address" },
        { "--bin " + bin + "@0x10000000,", 2, "--bin: '' is no entry address" },
        { "--bin " + bin, 2, "--bin takes FILE@ADDRESS[,ENTRY]" },
        { "--bin " + test::scratch_dir() + "none.bin@0x10000000", 2, "none.bin: cannot be read" },
        { "--bin " + bin + "@0x10000000 " + test::firmware_elf(), 2, "drop FIRMWARE.elf or --bin" },
    };
    for (const auto& c : cases) {
        const Ran ran = test::run_sim_with_output(RUN + c.args);
        EXPECT_EQ(ran.status, c.status) << c.args << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << c.args << ": " << ran.err;
    }
}

// "BM" at MENU.bmp's address, as a script checks it.
TEST(OwnImage, TheBitmapsAreThereOnlyWhereTheImageAsksOrPicturesSays)
{
    // The halfword is little-endian: 'B' (0x42) is the low byte and 'M' (0x4d) the high one.
    const std::string script = write_file("menu.scn", "expect-mem 0x0c210000 2 0x4d42\n");
    const std::string plain
        = test::assemble_image("    .text\n    .global main\nmain:\n    b main\n", "plain");
    // Each image runs with its default and with the option that reverses it, so status 0 means the
    // bitmap was found and 1 that the check failed.
    const struct {
        std::string args;
        int status;
    } cases[] = {
        { test::firmware_elf(), 0 },
        { "--pictures none " + test::firmware_elf(), 1 },
        { plain, 1 },
        { "--pictures " + test::assets_dir() + " " + plain, 0 },
    };
    for (const auto& c : cases) {
        const Ran ran = test::run_sim_with_output("--headless --script " + script + " " + c.args);
        EXPECT_EQ(ran.status, c.status) << c.args << ": " << ran.err;
        if (c.status == 1) {
            EXPECT_NE(
                ran.err.find("menu.scn:1: memory at 0x0c210000, 2 bytes: expected 0x4d42, reads 0x0000"),
                std::string::npos)
                << ran.err;
        }
    }
    // No script runs here, so the status 2 comes from the option and not from a memory check.
    const Ran no_dir
        = test::run_sim_with_output("--headless --pictures " + test::scratch_dir() + "no-such-dir " + plain);
    EXPECT_EQ(no_dir.status, 2);
    EXPECT_NE(no_dir.err.find("--pictures"), std::string::npos) << no_dir.err;
}

TEST(OwnImage, MemoryChecksOfAScriptEndWithTheStatusesOfTheOtherChecks)
{
    // A check that reads another value or times out gives 1, one that cannot be carried out gives
    // 2. Instructions lie at even addresses, so pc never becomes 1 and that wait must run out.
    const struct {
        const char* script;
        int status;
        const char* message;
    } cases[] = {
        // The checks pass and the script's end ends the run at its 100 ms.
        { "wait 100ms\nexpect-mem font 1 0\n", 0, "virtual 0.100 s, wall " },
        { "wait 100ms\nexpect-mem font+16 1 0xff\n", 1, "check.scn:2: memory at font+16 (" },
        { "expect-mem no_such_symbol 4 0\n", 2,
            "check.scn:1: the firmware image has no symbol no_such_symbol" },
        { "expect-mem font 3 0\n", 2, "check.scn:1: the width must be 1, 2 or 4" },
        { "expect-reg r20 0\n", 2, "check.scn:1: 'r20' is not a register" },
        { "wait-reg pc 1 timeout 1ms\n", 1, "check.scn:1: timed out after 1ms waiting: register pc" },
    };
    for (const auto& c : cases) {
        const std::string script = write_file("check.scn", c.script);
        // No image is named, so `font` is looked up in the simulator's default firmware.
        const Ran ran = test::run_sim_with_output("--headless --script " + script);
        EXPECT_EQ(ran.status, c.status) << c.script << ran.err;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << c.script << ran.err;
    }
}

TEST(OwnImage, HelpSaysWhatThePicturesAreAndWhereTheyGo)
{
    const Ran ran = test::run_sim_with_output("--help");
    EXPECT_EQ(ran.status, 0);
    // Help goes to standard output, unlike the messages above, and is searched piece by piece so
    // that its layout can change.
    for (const char* part : { "--pictures", "MENU.bmp at 0x0c210000", "VERDURAS2.bmp at 0x0c260000",
             "__scale_pictures", "--bin", "--semihosting", "expect-mem", "wait-reg" })
        EXPECT_NE(ran.out.find(part), std::string::npos) << part;
}

} // namespace
