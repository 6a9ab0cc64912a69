#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Run as root (CI does); otherwise it only lists what is missing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config clang-format
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  libstdc++-arm-none-eabi-newlib libstdc++-arm-none-eabi-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libncurses-dev libcli11-dev
  clang libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages (install as root): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
