// The target description gdb reads (qXfer:features:read:target.xml): the ARM core
// registers r0..r12, sp, lr, pc and cpsr, so that gdb needs no architecture setting.
#pragma once

#include <string>

namespace board::debug {

const std::string& target_description();

} // namespace board::debug
