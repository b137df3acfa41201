#!/bin/bash
# Configure and build the UEFI target, check every image's PE headers, then
# boot the smoke modules under QEMU (run_smoke.sh). The host build's CTest
# runs this as qemu.smoke.
#
#   tests/qemu/build_and_run.sh SRC_DIR BUILD_UEFI_DIR
#
# Exit status: 0 pass, 77 (skipped) when the UEFI toolchain, QEMU or the OVMF
# firmware is not installed, anything else is a failure.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SRC_DIR BUILD_UEFI_DIR" >&2
  exit 2
fi
src=$(cd "$1" && pwd)
build=$2

for tool in clang-14 clang++-14 lld-link-14 llvm-ar-14 python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not installed"
    exit 77
  fi
done
bash "$src/tests/qemu/launch.sh" --check || exit $?

# The host build's flags (sanitizers and the like) must not leak into firmware.
unset CFLAGS CXXFLAGS LDFLAGS CPPFLAGS

generator=()
if command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
if [ -f "$build/CMakeCache.txt" ]; then
  generator=() # an existing build keeps its generator
fi
cmake -S "$src" -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/uefi-x64.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

python3 "$src/tests/uefi/check_pe.py" "$build"/efi/*.efi
"$src/tests/qemu/run_smoke.sh" "$build"
