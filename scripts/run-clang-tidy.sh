#!/usr/bin/env bash
# clang-tidy's bugprone checks (.clang-tidy) over the host side: board/, scenario/, tools/, frontend/.
# Needs the compile commands of a configured build (build-tidy/, configured here).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$top" -B "$top/build-tidy" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The headers the build generates (the version's git commit) that sources include.
cmake --build "$top/build-tidy" --target git_commit >/dev/null
cd "$top"
# Only sources the native build compiles (the web build's own files need emscripten).
find board scenario tools frontend -name '*.cpp' | sort \
  | while read -r source; do grep -q "\"file\": \"$top/$source\"" build-tidy/compile_commands.json && echo "$source"; done \
  | xargs -P "$(nproc)" -n 1 clang-tidy -p build-tidy --quiet 2>/dev/null
echo "clang-tidy: board/, scenario/, tools/, frontend/ clean"
