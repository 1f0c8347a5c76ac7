// Scripts parsed whole before they run: the registry of commands, a line to its action,
// a script file to its lines.
#include <sstream>

#include "scenario.h"

namespace scenario {

void Registry::add(const std::string& name, const std::string& usage, Parser parser)
{
    // Adding a name that is already there replaces its usage text and its parser.
    commands_[name] = { usage, std::move(parser) };
}

// The pointer leads into the registry's own entry, so the registry must outlive its use; null
// means that no command has this name.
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
    register_state_commands(registry);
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
        // Exactly MAX_SCRIPT_BYTES still passes. LineSource keeps one byte more of an overlong
        // typed line, so that it is refused here rather than run cut short.
        if (text.size() > MAX_SCRIPT_BYTES) // only a typed line can be
            throw ParseError("the line is longer than " + board::megabytes(MAX_SCRIPT_BYTES));
        std::vector<Token> tokens = tokenize(text);
        // Blank lines and lines holding only a # comment give no tokens; `line` is then left as it
        // was.
        if (tokens.empty())
            return false;
        if (tokens[0].quoted)
            throw ParseError("a line starts with a command name");
        const Parser* parser = registry.find(tokens[0].text);
        if (!parser)
            throw ParseError("unknown command " + shown_word(tokens[0].text));
        std::vector<Token> args(tokens.begin() + 1, tokens.end());
        // The command's parser checks its arguments here and returns the action, which the caller
        // runs later. If it throws, `line` is not assigned.
        line = { number, text, (*parser)(args) };
        return true;
    } catch (const ParseError& e) {
        // Puts the position in front, so a typed third line may give "-:3: unknown command 'foo'".
        throw ParseError(where(file, number) + ": " + e.what());
    }
}

board::InputProblem read_file(const std::string& path, std::string& text)
{
    std::string bytes;
    board::InputProblem problem = board::read_input_file(path, MAX_SCRIPT_BYTES, bytes);
    // Appends, so a caller can gather a text over several reads, as SessionRecording does with
    // script_; on a problem `text` stays unchanged.
    if (problem.empty())
        text += bytes;
    return problem;
}

std::string read_script(const std::string& path)
{
    std::string text;
    board::InputProblem problem = read_file(path, text);
    if (problem.rfind("is a ", 0) == 0)
        problem += ", not a script";
    if (!problem.empty())
        throw InputError("--script: " + path + ": " + problem);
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
        // The number goes up before parsing and for blank lines too, so it matches the line in the
        // file, counted from 1. The first bad line throws out of the loop, and no partial list is
        // returned.
        if (parse_line(registry, text_line, file, ++number, line))
            lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace scenario
