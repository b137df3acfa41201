#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh demo   build, then run the main job on the built-in default profile
#   ./build.sh test   build both targets with both compilers, then run every test
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang-14 lld-14 llvm-14 libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 qemu-system-x86 ovmf mtools dosfstools)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc)
# What the demo runs: the vp tool, which depends on every driver module it loads (not the tests).
demo_targets=(vp)

build_host() { # dir c++-compiler c-compiler [target...]
  local dir=$1 cxx=$2 cc=$3
  shift 3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

case "${1:-}" in
demo)
  install_missing
  build_host build/host g++ gcc "${demo_targets[@]}"
  # The engine flashes a demo image on the default board, then the summary of the run.
  Tools/VpCli/flash-demo.sh build/host/Tools/VpCli/vp build/demo
  ;;
test)
  install_missing
  build_host build/host g++ gcc
  # clang builds the same host tree warning-free too (and the fuzz targets).
  build_host build/host-clang clang++-14 clang-14
  ctest --test-dir build/host -j "$jobs" --output-on-failure
  # The fuzz targets exist in the clang tree only.
  ctest --test-dir build/host-clang -L fuzz -j "$jobs" --output-on-failure
  ;;
*)
  echo "usage: $0 demo|test" >&2
  exit 2
  ;;
esac
