// Scenario commands: screenshot.
#include "frontend/png.h"
#include "scenario.h"

namespace scenario {

namespace {

// Requires one non-empty file name, then returns an action that writes the panel as a PNG, as it
// stands when the action runs; a failed write becomes an InputError with the writer's reason.
Action parse_screenshot(const std::vector<Token>& args)
{
    if (args.size() != 1 || args[0].text.empty())
        throw ParseError("usage: screenshot FILE.png");
    std::string path = args[0].text;
    return [path](Runner& runner) {
        std::string error;
        if (!frontend::write_panel_png(path, runner.board().lcd().panel(), error)) {
            throw InputError("screenshot: " + error);
        }
        return Outcome::ok();
    };
}

} // namespace

void register_screenshot_commands(Registry& registry)
{
    registry.add("screenshot", "screenshot FILE.png", parse_screenshot);
}

} // namespace scenario
