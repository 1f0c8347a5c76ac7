#!/usr/bin/env bash
# CPU use of s3cev40-sim in its window, in real time, while the firmware idles on each
# screen (start, menu picture, first fruit page, weighing screen with nothing on the
# scale), on each core: user + system time over 10 s from /proc/PID/stat, as a share of
# one core. Runs under an Xvfb of its own when DISPLAY is not set; keys go in through
# xdotool as a user's would.
#
# usage: bench/window_cpu.sh [BUILD_DIR]   (default: build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  exec "$here/../tests/support/run-with-xvfb.sh" "$0" "$@"
fi
sim="$(cd "${1:-$here/../build}" && pwd)/s3cev40-sim"
[ -x "$sim" ] || { echo "window_cpu.sh: $sim not found" >&2; exit 2; }
ticks_per_second="$(getconf CLK_TCK)"
window_seconds=10

cpu_ticks() { # user + system time of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Holds a keypad key down for 100 ms (longer than the firmware's debounce).
press() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}

measure() { # PID SCREEN CORE
  local before after
  before="$(cpu_ticks "$1")"
  sleep "$window_seconds"
  after="$(cpu_ticks "$1")"
  awk -v d="$((after - before))" -v hz="$ticks_per_second" -v s="$window_seconds" -v screen="$2" -v core="$3" \
    'BEGIN { printf "%-11s %-12s %6.1f %% of one core\n", screen, core, 100 * d / hz / s }'
}

echo "window, real time, ${window_seconds} s on each idle screen:"
for core in interpreter unicorn; do
  work="$(mktemp -d)"
  (cd "$work" && exec "$sim" --cpu "$core" --serial none) &
  pid=$!
  window="$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)"
  xdotool windowfocus --sync "$window"
  sleep 3 # boot and the start screen
  measure "$pid" start "$core"
  press 1 && sleep 1 # welcome screen
  press 0 && sleep 5 # the menu picture
  measure "$pid" menu "$core"
  press 0 && sleep 3 # first fruit page
  measure "$pid" "fruit page" "$core"
  press 1 && sleep 3 # KIWI, weighing with nothing on the scale
  measure "$pid" weighing "$core"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
done
