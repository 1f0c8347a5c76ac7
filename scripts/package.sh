#!/usr/bin/env bash
# Builds the Debian package of the virtual board (s3cev40-sim and its tools, the scale's
# images and pictures, the ROM monitor, the examples, the documentation) in build-package/,
# a build of its own without the web page (no emscripten needed), and prints its path.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-package"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DS3CEV40_WEB=OFF >/dev/null
cmake --build "$build" --target s3cev40-sim s3cev40-soak s3cev40-flamegraph firmware firmware_debug
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/s3cev40_*.deb)
echo "$package ($(du -h "$package" | cut -f1))"
