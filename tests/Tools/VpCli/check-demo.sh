#!/usr/bin/env bash
# Runs the flash demo in WORKDIR and checks what it showed: the confirmation,
# blocks written, the reboot asked of the firmware, and every protected
# region of the default board kept.
#   check-demo.sh DEMO_SCRIPT VP WORKDIR
set -uo pipefail
out=$("$1" "$2" "$3" 2>&1)
status=$?
printf '%s\n' "$out"
fail() {
  echo "check-demo: $1" >&2
  exit 1
}
[ $status -eq 0 ] || fail "demo exited with $status"
grep -qF "Dangerous! Do you want to flash BIOS? (Y/N)" <<<"$out" || fail "no confirmation asked"
grep -qF "not available yet" <<<"$out" && fail "the engine could not write the image"
grep -qE "^  written +[1-9][0-9]*$" <<<"$out" || fail "no block written"
grep -qE "^  completion \(16h\) +reboot$" <<<"$out" || fail "the firmware was not asked to reboot"
grep -qF "boot ended: cold reset (flash complete (16h): reboot)" <<<"$out" || fail "the board did not reboot"
grep -qF "protected regions: 3 of 3 kept their bytes" <<<"$out" || fail "a protected region lost its bytes"
grep -qF "next boot: firmware reports model KVO-DT1, version KVO.DT1.0103 (11h)" <<<"$out" ||
  fail "the board does not report the new version after the reboot"
exit 0
