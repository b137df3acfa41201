#!/usr/bin/env bash
# `./build.sh demo` builds only what the demo runs: its targets bring the vp
# tool and the engine's modules, and no test binary or test module.
#   check-demo-targets.sh BUILD_SH BUILD_DIR
set -uo pipefail
fail() {
  echo "check-demo-targets: $1" >&2
  exit 1
}
line=$(grep -E '^demo_targets=\(' "$1") || fail "build.sh names no demo_targets"
eval "$line"
[ -f "$2/build.ninja" ] || { echo "not a Ninja tree: skipped"; exit 77; }
commands=$(ninja -C "$2" -t commands "${demo_targets[@]}") || fail "ninja does not know ${demo_targets[*]}"
for needed in "Tools/VpCli/vp" "modules/wFlashSec.so" "modules/FlashFrontEnd.so"; do
  grep -qF -- "-o $needed" <<<"$commands" || fail "the demo targets do not build $needed"
done
if grep -E -- "-o (tests|bench|fuzz)/[^ ]*|-o [^ ]*_tests( |$)|-o modules/[^ ]*(Probe|KeyWait)[^ ]*\.so" <<<"$commands"; then
  fail "the demo targets build tests"
fi
echo "demo targets: ${demo_targets[*]}, $(wc -l <<<"$commands") build steps, no test among them"
