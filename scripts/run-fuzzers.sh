#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Debian's clang into build-fuzz/ (ASan and
# UBSan) and runs each for SECONDS (default 5) on a corpus made from the repository's
# scripts, images and option lines: scripts and their numbers, the command line, ELF
# images, recordings replayed on a board, board states changed in one place and loaded.
# Exits non-zero when a target finds an input that crashes, hangs (10 s) or breaks what it
# checks; the input is kept in build-fuzz/findings/.
#   scripts/run-fuzzers.sh [SECONDS] [TARGET ...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-5}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(script_parser options elf_loader recording snapshot)
"$top/scripts/install-deps.sh"
build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DS3CEV40_FUZZERS=ON \
  -DS3CEV40_WEB=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Each target's corpus starts from the repository's own inputs; what a run finds is kept
# in it for the next run.
corpus="$build/corpus"
mkdir -p "$corpus"/{script_parser,options,elf_loader,recording,snapshot} "$build/findings"
cp "$top"/tests/scenarios/*.scn "$top"/bench/*.scn "$corpus/script_parser/"
cp "$top"/tests/scenarios/*.scn "$corpus/recording/"
cp "$top"/fuzz/options-seeds/* "$corpus/options/"
cp "$build"/firmware/*.elf "$corpus/elf_loader/"
declare -A dict=([script_parser]=scenario.dict [recording]=scenario.dict [options]=options.dict)

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/findings/$target-" -close_fd_mask=3)
  [ -z "${dict[$target]:-}" ] || flags+=(-dict="$top/fuzz/${dict[$target]}")
  echo "run-fuzzers: $target for ${seconds}s"
  log="$build/findings/$target.log"
  status=0
  (cd "$build" && "./fuzz_$target" "${flags[@]}" "$corpus/$target") >"$log" 2>&1 || status=$?
  grep -E "^stat::number_of_executed_units|^Done" "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "$log" >&2
    echo "run-fuzzers: $target found a problem (its input is in build-fuzz/findings/)" >&2
    exit 1
  fi
done
echo "run-fuzzers: ${targets[*]}: no crash, hang or broken check"
