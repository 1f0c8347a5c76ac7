#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own, and stops that server after.
#
# The server chooses its own display number (-displayfd): it takes the first number whose
# lock it manages to create, and writes that number only once it accepts connections. Any
# number of runs can start at once without two of them sharing a display, unlike a number
# picked by looking for a free one before the server starts (xvfb-run -a), which races.
#
# usage: run-with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: run-with-xvfb.sh COMMAND [ARGUMENT...]" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX")"
server=""
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' TERM INT HUP

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!

# The read ends with the number, or at end of file if the server died before writing it.
display=""
read -r -t 30 display <"$work/display" || true
if [ -z "$display" ]; then
  echo "run-with-xvfb.sh: Xvfb did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
