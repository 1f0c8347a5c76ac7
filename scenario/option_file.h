// A file that an option (--uart-log FILE, --trace-mmio FILE, ...) has the run write:
// opened before the run starts, checked when it is closed at the end. Either failure is an
// InputError that names the option, the file and the reason.
#pragma once

#include <string>

#include "board/board.h"
#include "board/util/output_file.h"

namespace scenario {

class OptionFile {
public:
    // Throws InputError ("OPTION: PATH: cannot be written: REASON") when it cannot be opened.
    OptionFile(std::string option, const std::string& path);

    board::OutputFile& file() { return file_; }
    // Closes the file; throws InputError as above when anything written to it was lost.
    void finish();

private:
    std::string option_;
    board::OutputFile file_;
};

// The file of one script among several a run has: PATH with the script's name (its file
// name without the extension) added before PATH's extension, "out/uart.log" and
// "t/blink.scn" giving "out/uart.blink.log" (no extension: "out/uart.blink").
std::string per_script_path(const std::string& path, const std::string& script);
// The script's name that per_script_path adds.
std::string script_name(const std::string& script);

// --uart-log: every byte the firmware sends on serial port 0, handed to the file as it
// comes (a run that is killed keeps them).
void log_uart(board::Board& board, board::OutputFile& file);

} // namespace scenario
