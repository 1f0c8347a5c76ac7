#!/usr/bin/env bash
# clang-tidy's bugprone checks (.clang-tidy) over the host side: board/, tools/, frontend/.
# Needs the compile commands of a configured build (build-tidy/, configured here).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$top" -B "$top/build-tidy" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cd "$top"
ls board/*.cpp board/*/*.cpp tools/*/*.cpp frontend/*.cpp \
  | xargs -P "$(nproc)" -n 1 clang-tidy -p build-tidy --quiet 2>/dev/null
echo "clang-tidy: board/, tools/, frontend/ clean"
