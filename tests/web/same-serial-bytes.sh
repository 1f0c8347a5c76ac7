#!/usr/bin/env bash
# Runs a scenario script headless on the native build and on the WebAssembly build under
# node; both must end with the same status and send the same bytes on serial port 0.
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
if [ "$native_status" -ne "$wasm_status" ]; then
  echo "exit status: native $native_status, WebAssembly $wasm_status" >&2
  cat "$out/wasm.err" >&2
  exit 1
fi
if ! cmp "$out/native.txt" "$out/wasm.txt"; then
  echo "serial bytes differ (native $(wc -c <"$out/native.txt"), WebAssembly $(wc -c <"$out/wasm.txt"))" >&2
  exit 1
fi
echo "same status ($native_status) and $(wc -c <"$out/native.txt") serial bytes: $(tail -n1 "$out/wasm.err")"
