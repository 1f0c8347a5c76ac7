#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from this build, unpacked with
# dpkg-deb -x into a scratch folder, and run from there. Its control fields name the
# libraries the simulator links; the packaged simulator says its version, runs the
# packaged scale image (found beside itself, not in this build) through a scenario, and
# runs the packaged blink example built from the packaged sources with the cross toolchain.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
package=$(ls "$work"/out/s3cev40_*.deb)
echo "package: $(basename "$package"), $(du -k "$package" | cut -f1) KiB"

depends=$(dpkg-deb -f "$package" Depends)
for library in libpng libelf1; do
  grep -q "$library" <<<"$depends" || fail "Depends: $depends has no $library"
done
grep -q libunicorn2 <<<"$(dpkg-deb -f "$package" Recommends)" || fail "libunicorn2 not recommended"
if dpkg-deb -c "$package" | grep -q -e '/web/' -e '\.wasm$'; then
  fail "the package holds the web page"
fi

root="$work/root"
dpkg-deb -x "$package" "$root"
sim="$root/usr/bin/s3cev40-sim" data="$root/usr/share/s3cev40"
"$sim" --version | grep -Eq '^s3cev40-sim [0-9]+\.[0-9]+\.[0-9]+ \(git [0-9a-f]+(-dirty)?|unknown\)$' \
  || fail "--version says: $("$sim" --version)"
"$sim" --help | grep -qF "$data/scale.elf" || fail "the packaged simulator does not run the packaged image by default"
"$sim" --headless --quiet --script "$data/scenarios/sale_fruit.scn" || fail "the scale's sale scenario failed"

cp -r "$data/examples/blink" "$work/blink"
cd "$work/blink"
unset CFLAGS CXXFLAGS ASMFLAGS LDFLAGS
cmake -S . -B build -DS3CEV40_DIR="$data" >/dev/null
cmake --build build >/dev/null
"$sim" --headless --quiet --script blink.scn build/blink.elf || fail "blink's scenario failed on the packaged simulator"
echo "package: unpacked, the scale and blink ran from it"
