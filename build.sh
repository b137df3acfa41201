#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh demo   build, then run the main job on the built-in default profile
#   ./build.sh test   build the host tree with both compilers and the optimised tree, then run every test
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

build_host() { # dir build-type c++-compiler c-compiler [cmake-option...] [-- target...]
  local dir=$1 type=$2 cxx=$3 cc=$4
  shift 4
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  for t in "$@"; do targets+=(--target "$t"); done
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

case "${1:-}" in
demo)
  install_missing
  build_host build/host Debug g++ gcc -- "${demo_targets[@]}"
  # The engine flashes a demo image on the default board, then the summary of the run.
  Tools/VpCli/flash-demo.sh build/host/Tools/VpCli/vp build/demo
  ;;
test)
  install_missing
  # Every test under ASan and UBSan, built by both compilers.
  build_host build/host Debug g++ gcc
  build_host build/host-clang Debug clang++-14 clang-14
  # The benchmark's tree: optimised, no sanitizers; it must build warning-free too.
  build_host build/bench RelWithDebInfo g++ gcc -DPLATFORM_SANITIZE=OFF -- flash_bench
  ctest --test-dir build/host -j "$jobs" --output-on-failure
  # The clang tree runs the same suite plus the fuzz targets on their seeds. The
  # QEMU tests boot the UEFI images, which clang builds whatever the host
  # compiler, so the g++ tree's run covers them.
  ctest --test-dir build/host-clang -LE qemu -j "$jobs" --output-on-failure
  ctest --test-dir build/bench -L bench --output-on-failure
  ;;
*)
  echo "usage: $0 demo|test" >&2
  exit 2
  ;;
esac
