#!/usr/bin/env bash
# Runs every bench/*.scn and tests/scenarios/*.scn script on two builds of s3cev40-sim, on
# both cores, with idle skipping on and off, and compares what the runs leave: the serial
# bytes, the device-register trace, a screenshot after every input line and at the end, and
# the instruction count and virtual time. For a change that must not change behaviour:
#   scripts/compare-runs.sh [OPTIONS] OLD/s3cev40-sim NEW/s3cev40-sim [SCRIPT.scn ...]
# Options: --flags "FLAGS" adds sim flags to both runs (--flags "--timing arm7tdmi"),
# --old-flags and --new-flags to one side only (two paths of one build), --cpu NAME keeps
# one core. Prints one line a run and exits 1 when any run differs.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
both_flags="" old_flags="" new_flags="" cores="interpreter unicorn"
while [ $# -gt 0 ]; do
  case "$1" in
    --flags) both_flags="$2"; shift 2 ;;
    --old-flags) old_flags="$2"; shift 2 ;;
    --new-flags) new_flags="$2"; shift 2 ;;
    --cpu) cores="$2"; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: $0 [--flags F] [--old-flags F] [--new-flags F] [--cpu NAME] OLD_SIM NEW_SIM [SCRIPT.scn ...]" >&2
  exit 2
fi
old="$1" new="$2"
shift 2
for sim in "$old" "$new"; do
  [ -x "$sim" ] || { echo "$0: $sim is not an executable" >&2; exit 2; }
done
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=("$top"/bench/*.scn "$top"/tests/scenarios/*.scn)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The script with a screenshot after every line that changes an input, and one at the end
# (before a closing quit).
with_screenshots() {
  awk -v dir="$2" '
    /^[ \t]*quit([ \t#]|$)/ { print "screenshot " dir "/end.png"; ended = 1; print; next }
    { print }
    /^[ \t]*(key|press|release|button)([ \t]|$)/ { n++; printf "screenshot %s/input-%04d.png\n", dir, n }
    END { if (!ended) print "screenshot " dir "/end.png" }' "$1"
}

run_one() { # SIM OUT SCRIPT CORE SKIP [FLAGS]
  local sim="$1" out="$2" script="$3" core="$4" skip="$5" extra="${6:-}"
  mkdir -p "$out"
  with_screenshots "$script" "$out" >"$out/script.scn"
  local flags=(--headless --quiet --cpu "$core" --uart-log "$out/uart.bin" --trace-mmio "$out/mmio.txt"
    --script "$out/script.scn")
  [ "$skip" = on ] || flags+=(--no-idle-skip)
  # shellcheck disable=SC2206 # the extra flags are words
  [ -z "$extra" ] || flags+=($extra)
  set +e
  "$sim" "${flags[@]}" >/dev/null 2>"$out/stderr.txt"
  echo "status $?" >"$out/status.txt"
  set -e
  # The end line's virtual time and instruction count (the wall time differs run to run).
  sed -n 's/^virtual \([0-9.]*\) s, wall [0-9.]* s, \([0-9]*\) instructions$/virtual \1 instructions \2/p' \
    "$out/stderr.txt" >>"$out/status.txt"
  grep -v '^virtual .* instructions$' "$out/stderr.txt" | sed "s|$out|OUT|g" >"$out/messages.txt" || true
  rm "$out/stderr.txt" "$out/script.scn"
}
export -f run_one with_screenshots

jobs=()
for script in "${scripts[@]}"; do
  for core in $cores; do
    for skip in on off; do
      name="$(basename "$script" .scn).$core.skip-$skip"
      jobs+=("$old $work/old/$name $script $core $skip '$both_flags $old_flags'"
        "$new $work/new/$name $script $core $skip '$both_flags $new_flags'")
    done
  done
done
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c 'run_one "$@"' _

differ=0
for dir in "$work"/old/*; do
  name="$(basename "$dir")"
  if diff -r -q "$dir" "$work/new/$name" >/dev/null; then
    echo "same    $name: $(tr '\n' ' ' <"$dir/status.txt")$(ls "$dir" | grep -c png) screenshots"
  else
    echo "DIFFERS $name:"
    diff -r -q "$dir" "$work/new/$name" | sed 's/^/  /' || true
    differ=1
  fi
done
exit $differ
