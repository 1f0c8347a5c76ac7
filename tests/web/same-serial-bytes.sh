#!/usr/bin/env bash
# Runs a scenario script headless on the native build and on the WebAssembly build under
# node; both must succeed (exit 0) and send the same bytes on serial port 0. Two runs that
# fail alike are a failure, not a match.
# Usage: same-serial-bytes.sh NATIVE_SIM WASM_SIM_JS SCRIPT.scn
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 NATIVE_SIM WASM_SIM_JS SCRIPT.scn" >&2; exit 2; }
native="$1" wasm="$2" script="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$out" && "$native" --headless --script "$script" --uart-log native.txt 2>native.err)
native_status=$?
(cd "$out" && node "$wasm" --headless --script "$script" --uart-log wasm.txt 2>wasm.err)
wasm_status=$?
if [ "$native_status" -ne 0 ] || [ "$wasm_status" -ne 0 ]; then
  echo "exit status: native $native_status, WebAssembly $wasm_status (both must be 0)" >&2
  for build in native wasm; do
    echo "--- $build:" >&2
    cat "$out/$build.err" >&2
  done
  exit 1
fi
if ! cmp "$out/native.txt" "$out/wasm.txt"; then
  echo "serial bytes differ (native $(wc -c <"$out/native.txt"), WebAssembly $(wc -c <"$out/wasm.txt"))" >&2
  exit 1
fi
echo "both succeeded with the same $(wc -c <"$out/native.txt") serial bytes: $(tail -n1 "$out/wasm.err")"
