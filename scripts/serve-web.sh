#!/usr/bin/env bash
# Builds everything, the web page with it, and serves the page (build/web/) on 127.0.0.1.
# Usage: scripts/serve-web.sh [PORT]   (default 8040)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${1:-8040}"
"$top/scripts/build.sh"
if [ ! -f "$top/build/web/index.html" ]; then
  echo "serve-web: build/web/ was not built (is emscripten installed?)" >&2
  exit 1
fi
echo "serve-web: the scale is at http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$top/build/web"
