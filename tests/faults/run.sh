#!/bin/sh
# Fault injection, run by hand (not in CI): each tests/faults/NAME.patch is one plausible
# fault. The tree (tracked files and new ones, as they are now) is copied once to a scratch
# directory and built there; then each fault is applied alone, the build brought up to
# date (only what the patch touches is rebuilt) and the whole ctest run, and the patch is
# taken out again. The whole suite runs because a fault must be caught wherever a test
# sees it, and it takes under a minute; the web build stays off as in the usual build.
#
# Prints, for each fault, the tests that failed, or NOT CAUGHT; exits 1 if a fault is not
# caught, or a patch no longer applies or does not build.
#
#   tests/faults/run.sh [SCRATCH_DIR]    (default: a new directory under ${TMPDIR:-/tmp})
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:-$(mktemp -d "${TMPDIR:-/tmp}/s3cev40-faults.XXXXXX")}
jobs=${JOBS:-8}
mkdir -p "$scratch/tree"
tree=$scratch/tree
echo "scratch copy: $tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree")
if ! cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DS3CEV40_WEB=OFF \
    >"$scratch/cmake.log" 2>&1 || ! cmake --build "$tree/build" -j "$jobs" >"$scratch/build.log" 2>&1; then
    echo "the unpatched tree does not build: see $scratch/build.log"
    exit 1
fi
# A fault counts as caught only against a suite that passes without it.
if ! ctest --test-dir "$tree/build" -j "$jobs" >"$scratch/unpatched.log" 2>&1; then
    echo "the unpatched tree fails tests: see $scratch/unpatched.log"
    exit 1
fi

status=0
for patch in "$root"/tests/faults/*.patch; do
    name=$(basename "$patch" .patch)
    if ! (cd "$tree" && git apply "$patch"); then
        echo "$name: PATCH DOES NOT APPLY"
        status=1
        continue
    fi
    log=$scratch/$name.log
    if ! cmake --build "$tree/build" -j "$jobs" >"$log" 2>&1; then
        echo "$name: DOES NOT BUILD (see $log)"
        status=1
    else
        ctest --test-dir "$tree/build" -j "$jobs" >>"$log" 2>&1
        caught=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|Subprocess aborted\|SEGFAULT\|Exception\|Not Run\)).*$/\1/p' "$log" | tr '\n' ' ')
        if [ -n "$caught" ]; then
            echo "$name: caught by $caught"
        else
            echo "$name: NOT CAUGHT"
            status=1
        fi
    fi
    (cd "$tree" && git apply -R "$patch") || { echo "$name: cannot take the patch out again"; exit 1; }
done
exit $status
