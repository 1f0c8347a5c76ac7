#!/usr/bin/env bash
# One program of examples/, built and run as its README tells a user: the folder copied
# outside the tree, the README's build commands run there, then its headless scenario run
# with this build's simulator. Passes when the scenario exits 0 and the board reported
# nothing on standard error (no "board:" line: no watchdog reset, nothing unmodelled).
# Usage: run_example.sh EXAMPLE_DIR REPOSITORY_DIR S3CEV40_SIM
set -euo pipefail
example=$(realpath "$1") repository=$(realpath "$2") sim=$(realpath "$3")
name=$(basename "$example")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$example" "$work/$name"
rm -rf "$work/$name/build" # a build made inside the tree belongs to that folder
cd "$work/$name"

# The lines of the README's sh blocks: its cmake commands, and the headless run with the
# simulator at the path the README gives it, which here is this build's.
lines=$(awk '/^```sh$/ { block = 1; next } /^```/ { block = 0 } block' README.md)
build=$(grep '^cmake ' <<<"$lines" || true)
run=$(grep -e '--headless --script' <<<"$lines" || true)
readme_sim='"$S3CEV40"/build/s3cev40-sim'
if [ -z "$build" ] || [ "$(grep -c . <<<"$run")" != 1 ] || [[ $run != "$readme_sim "* ]]; then
  echo "$example/README.md: no cmake commands, or not one $readme_sim --headless --script line" >&2
  exit 1
fi
run=${run/#"$readme_sim"/'"$sim"'}

# Flags meant for the host compiler (a sanitizer build's) are not the cross compiler's.
unset CFLAGS CXXFLAGS ASMFLAGS LDFLAGS
S3CEV40=$repository
while read -r line; do
  echo "+ $line"
  eval "$line"
done <<<"$build"

echo "+ $run"
status=0
eval "$run" 2>"$work/stderr" || status=$?
cat "$work/stderr" >&2
if [ "$status" != 0 ]; then
  echo "$name: the scenario exited with status $status" >&2
  exit 1
fi
if grep -q '^board: ' "$work/stderr"; then
  echo "$name: the board reported what the program did (the board: lines above)" >&2
  exit 1
fi
echo "$name: built from a copy and its scenario passed"
