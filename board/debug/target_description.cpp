/*
 * Assembles the XML text once, on the first call, and hands out a reference to that same string
 * from then on.
 */
#include "target_description.h"

namespace board::debug {

const std::string& target_description()
{
    static const std::string xml = [] {
        std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
                           "<target version=\"1.0\">\n<architecture>arm</architecture>\n"
                           "<feature name=\"org.gnu.gdb.arm.core\">\n";
        for (int n = 0; n < 13; ++n)
            text += "<reg name=\"r" + std::to_string(n) + "\" bitsize=\"32\" type=\"uint32\"/>\n";
        // gdb numbers registers in order of appearance, so pc gets 15; without its explicit regnum
        // cpsr would get 16 instead of 25.
        text += "<reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
                "<reg name=\"lr\" bitsize=\"32\"/>\n"
                "<reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
                "<reg name=\"cpsr\" bitsize=\"32\" regnum=\"25\"/>\n"
                "</feature>\n</target>\n";
        return text;
    }();
    return xml;
}

} // namespace board::debug
