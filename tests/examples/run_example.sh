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

# --junit: a script that fails, with XML's special characters in its name, then the
# example's own scenario, each on a fresh board; the report parsed back and checked.
check_junit() {
  local failing='never <said> & "done".scn' report="$work/report.xml" junit_status=0
  printf '# fails at once\nwait-uart "never said" timeout 1ms\n' >"$failing"
  local options='--junit "$report" --uart-log "$work/uart.log" --script "$failing" --script '
  local junit_run=${run/--script /$options}
  echo "+ $junit_run"
  eval "$junit_run" 2>"$work/junit-stderr" || junit_status=$?
  if [ "$junit_status" != 1 ]; then
    cat "$work/junit-stderr" >&2
    echo "$name: --junit with a failing and a passing script exited with $junit_status, not 1" >&2
    return 1
  fi
  for script in "never <said> & \"done\"" "$name"; do
    [ -f "$work/uart.$script.log" ] || { echo "$name: no --uart-log file uart.$script.log" >&2; return 1; }
  done
  python3 "$repository/tests/sim/check_junit.py" "$report" "$failing:2: timed out" "$name.scn"
}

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
# The same scenario on the debug build (-Og), when the README builds one.
if [ -d build-debug ]; then
  run_debug=${run/ build\// build-debug/}
  echo "+ $run_debug"
  eval "$run_debug" || { echo "$name: the scenario failed on the debug build" >&2; exit 1; }
fi
check_junit
echo "$name: built from a copy, its scenario passed, and --junit reported it"
