#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the window and the tests need and
# this machine lacks. Says what it installs; does nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make    # host build
  gcc-arm-none-eabi binutils-arm-none-eabi # firmware and ROM monitor
  libunicorn-dev                           # the ARM core of the virtual board
  libelf-dev                               # ELF loader
  libsdl2-dev                              # the window
  libpng-dev                               # screenshots
  libcli11-dev                             # command-line options
  libgtest-dev                             # tests
  xvfb xauth                               # window tests without a display
  clang-tidy                               # bugprone checks of the host side (CI)
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
