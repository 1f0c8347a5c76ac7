// Scenario commands: screenshot.
#include "frontend/png.h"
#include "scenario.h"

namespace scenario {

namespace {

// Checks the arguments while the script is parsed, but leaves the picture to the returned action,
// which reads the panel as it is when the runner gets to that line.
Action parse_screenshot(const std::vector<Token>& args)
{
    if (args.size() != 1 || args[0].text.empty())
        throw ParseError("usage: screenshot FILE.png");
    // Copied into the action, which runs after `args` may be gone.
    std::string path = args[0].text;
    return [path](Runner& runner) {
        const board::LcdController& lcd = runner.board().lcd();
        std::string error;
        if (!frontend::write_grey_png(path, board::LcdController::WIDTH, board::LcdController::HEIGHT,
                frontend::panel_greys(lcd.panel()), error)) {
            throw InputError("screenshot: " + error);
        }
        return Outcome::ok();
    };
}

} // namespace

void register_lcd_commands(Registry& registry)
{
    registry.add("screenshot", "screenshot FILE.png", parse_screenshot);
}

} // namespace scenario
