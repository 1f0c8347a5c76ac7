// Scenario commands: screenshot.
#include "scenario.h"

namespace scenario {

void register_lcd_commands(Registry& registry) { (void)registry; }

}  // namespace scenario
