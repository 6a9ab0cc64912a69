#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Run as root (CI does); otherwise it only lists what is missing.
#   install-deps.sh       everything: board image, tests, format check, benchmarks
#   install-deps.sh sim   only what building and running the simulator needs
set -euo pipefail

sim_packages=(cmake make g++ pkg-config libpng-dev libncurses-dev libcli11-dev libboost-context-dev
  libunicorn-dev libcapstone-dev)
all_packages=(
  "${sim_packages[@]}" clang-format
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  libstdc++-arm-none-eabi-newlib libstdc++-arm-none-eabi-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-serial tshark gdb-multiarch
  python3-capstone python3-unicorn python3-pyelftools sigrok-cli
  clang libfuzzer-14-dev gdb zip unzip
)
case "${1:-all}" in
  sim) packages=("${sim_packages[@]}") ;;
  all) packages=("${all_packages[@]}") ;;
  *)
    echo "usage: $0 [sim|all]" >&2
    exit 2
    ;;
esac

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
