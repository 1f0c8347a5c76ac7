#!/bin/sh
# The same soak seeds on both cores give the same figures: sessions, tickets, clock checks,
# instruction count and a digest of every serial byte (the wall time aside).
# Usage: soak_cores.sh SOAK_BINARY MINUTES SEED...
set -eu
soak=$1 minutes=$2
shift 2
seeds=""
for seed in "$@"; do seeds="$seeds --seed $seed"; done
figures() {
    # shellcheck disable=SC2086
    "$soak" --cpu "$1" --minutes "$minutes" $seeds | sed 's/ (wall [0-9.]* s)//'
}
interpreter=$(figures interpreter)
unicorn=$(figures unicorn)
printf '%s\n' "$interpreter"
if [ "$interpreter" != "$unicorn" ]; then
    printf 'the cores differ; on unicorn:\n%s\n' "$unicorn" >&2
    exit 1
fi
