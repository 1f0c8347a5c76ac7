// Scripts parsed whole before they run: the registry of commands, a line to its action,
// a script file to its lines.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scenario.h"

namespace scenario {

void Registry::add(const std::string& name, const std::string& usage, Parser parser)
{
    commands_[name] = { usage, std::move(parser) };
}

const Parser* Registry::find(const std::string& name) const
{
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second.second;
}

std::string Registry::usage() const
{
    std::string text;
    for (const auto& [name, entry] : commands_) {
        text += "  " + entry.first + "\n";
    }
    return text;
}

Registry all_commands()
{
    Registry registry;
    register_core_commands(registry);
    register_screenshot_commands(registry);
    register_input_commands(registry);
    register_screen_check_commands(registry);
    register_memory_commands(registry);
    return registry;
}

std::string where(const std::string& file, int number)
{
    return file + ":" + std::to_string(number);
}

bool parse_line(
    const Registry& registry, const std::string& text, const std::string& file, int number, Line& line)
{
    try {
        std::vector<Token> tokens = tokenize(text);
        if (tokens.empty())
            return false;
        if (tokens[0].quoted)
            throw ParseError("a line starts with a command name");
        const Parser* parser = registry.find(tokens[0].text);
        if (!parser)
            throw ParseError("unknown command " + shown_word(tokens[0].text));
        std::vector<Token> args(tokens.begin() + 1, tokens.end());
        line = { number, text, (*parser)(args) };
        return true;
    } catch (const ParseError& e) {
        throw ParseError(where(file, number) + ": " + e.what());
    }
}

bool read_file(const std::string& path, std::string& text)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    if (in.bad())
        return false;
    text += whole.str();
    return true;
}

std::string read_script(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw InputError("--script: " + path + ": is a directory, not a script");
    std::string text;
    if (!read_file(path, text)) {
        throw InputError("--script: " + path + ": cannot be read"
            + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return text;
}

std::vector<Line> parse_script(const Registry& registry, const std::string& text, const std::string& file)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string text_line;
    int number = 0;
    while (std::getline(in, text_line)) {
        Line line;
        if (parse_line(registry, text_line, file, ++number, line))
            lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace scenario
