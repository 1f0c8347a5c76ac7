#!/usr/bin/env bash
# Builds the host side with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs every test there, the short soak included. Leaks are reported,
# except those inside the third-party libraries named in tests/lsan-suppressions.txt.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DS3CEV40_SANITIZE=ON >/dev/null
cmake --build "$top/build-asan"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan-suppressions.txt:print_suppressions=0"
# The window tests draw without OpenGL here: Mesa's GL driver, opened and closed by SDL,
# leaves allocations that LeakSanitizer can no longer name once it is unloaded.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
ctest --test-dir "$top/build-asan" --output-on-failure -j "$(nproc)" "$@"
