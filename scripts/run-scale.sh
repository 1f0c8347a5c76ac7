#!/usr/bin/env bash
# Builds everything and runs the scale on the virtual board (window; pass --headless and
# other s3cev40-sim options after it).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/build.sh"
exec "$top/build/s3cev40-sim" "$@"
