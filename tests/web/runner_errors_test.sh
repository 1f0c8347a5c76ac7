#!/usr/bin/env bash
# The node runner refuses what the native simulator refuses, with the same status and
# message; and same-serial-bytes.sh passes only when both runs succeed.
# Usage: runner_errors_test.sh NATIVE_SIM WASM_SIM_JS
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 NATIVE_SIM WASM_SIM_JS" >&2; exit 2; }
native="$1" wasm="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
native_run() { "$native" "$@"; }
wasm_run() { node "$wasm" "$@"; }

printf 'wait 10ms\n' >"$work/good.scn"
printf 'wait 10ms\nexpect-segs 5\n' >"$work/fails.scn"
printf 'wait 10ms\nfly away\n' >"$work/malformed.scn"

# OPTIONS|MESSAGE: both runs end with status 2 and say MESSAGE.
while IFS='|' read -r options message; do
  for run in native_run wasm_run; do
    # shellcheck disable=SC2086 # OPTIONS are split into words on purpose
    err="$($run --headless $options 2>&1 >/dev/null)"
    status=$?
    [ "$status" -eq 2 ] || fail "$run $options: status $status, not 2: $err"
    [[ "$err" == *"$message"* ]] || fail "$run $options: no \"$message\" in: $err"
  done
done <<CASES
--script $work|--script: $work: is a directory, not a script
--script $work/none.scn|--script: $work/none.scn: cannot be read
--script $work/good.scn --uart-log /dev/full|--uart-log: /dev/full: cannot be written: No space left on device
--script $work/good.scn --uart-log $work/none/uart.txt|--uart-log: $work/none/uart.txt: cannot be written
CASES

# SCRIPT EXPECTED: what same-serial-bytes.sh must end with (a failure in both is no pass).
while read -r script expected; do
  "$here/same-serial-bytes.sh" "$native" "$wasm" "$work/$script" >"$work/out.txt" 2>&1
  status=$?
  [ "$status" -eq "$expected" ] || fail "same-serial-bytes.sh $script: status $status, not $expected: $(cat "$work/out.txt")"
done <<CASES
good.scn 0
fails.scn 1
malformed.scn 1
CASES

[ "$failures" -eq 0 ] || exit 1
echo "node runner and native simulator agree on bad input; same-serial-bytes.sh rejects failed runs"
