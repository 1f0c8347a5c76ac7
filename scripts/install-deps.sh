#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the window and the tests need and
# this machine lacks. Says what it installs; does nothing when all is there.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  cmake ninja-build g++ pkg-config make    # host build
  gcc-arm-none-eabi binutils-arm-none-eabi # firmware and ROM monitor
  libunicorn-dev                           # the ARM core of the virtual board
  libelf-dev                               # the debugger's symbols
  libsdl2-dev                              # the window
  libpng-dev                               # screenshots
  libcli11-dev                             # command-line options
  libgtest-dev                             # tests
  xvfb xdotool                             # window tests: an X server of their own, input through it
  socat picocom netcat-openbsd             # serial port 0 on a pty or TCP: tests, and by hand (nc)
  gdb-multiarch                            # debugger tests against the gdb server
  python3                                  # tests that read back XML reports (xml.etree)
  emscripten                               # the web page (WebAssembly)
  chromium                                 # the web page's tests (headless)
  clang-tidy                               # bugprone checks of the host side (CI)
  clang libclang-rt-dev                    # the libFuzzer targets (fuzz/, scripts/run-fuzzers.sh)
)
# node and npm come with emscripten's nodejs; a machine may have them from elsewhere.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# The web page's test driver (puppeteer-core, which brings no browser), from the lock file.
install_npm_packages() {
  local dir="$top/tests/web"
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "install-deps: npm ci in tests/web"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null; then
  sudo="sudo"
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
install_npm_packages
