#!/bin/bash
# Boot the smoke modules of a UEFI build under QEMU with OVMF, twice with the
# same variable store: the first boot must report the smoke variable absent
# (value 0) and store it, the second must read it back from flash.
#
#   tests/qemu/run_smoke.sh BUILD_UEFI_DIR
#
# The boot volume is a folder QEMU presents as a FAT disk; OVMF starts our
# loader as \EFI\BOOT\BOOTX64.EFI, which starts SmokeDxe.efi and SmokeApp.efi.
# SmokeApp prints the result line on the serial port and resets the machine,
# which ends QEMU (-no-reboot). QEMU's exit status says nothing about the
# result, so only the result line counts.
#
# Exit status: 0 pass, 1 fail, 77 when QEMU or the OVMF firmware is missing.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_UEFI_DIR" >&2
  exit 2
fi
efi_dir=$1/efi
here=$(dirname "$0")
# Hang guard per boot; a good boot takes a few seconds.
boot_limit=${SMOKE_BOOT_LIMIT:-60}
# Where to keep the serial and firmware debug logs, if anywhere.
log_dir=${SMOKE_LOG_DIR:-}

bash "$here/launch.sh" --check || exit $?
for image in QemuLoader SmokeDxe SmokeApp; do
  if [ ! -f "$efi_dir/$image.efi" ]; then
    echo "FAIL: $efi_dir/$image.efi not built"
    exit 1
  fi
done

work=$(mktemp -d)
cleanup() {
  if [ -n "$log_dir" ]; then
    mkdir -p "$log_dir" && cp "$work"/*.log "$log_dir/" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/esp/EFI/BOOT"
cp "$efi_dir/QemuLoader.efi" "$work/esp/EFI/BOOT/BOOTX64.EFI"
cp "$efi_dir/SmokeDxe.efi" "$efi_dir/SmokeApp.efi" "$work/esp/"

show_tail() { # show_tail SERIAL DEBUG QEMU
  if [ -s "$3" ]; then
    echo "---- qemu ----"
    cat "$3"
  fi
  echo "---- serial log (last 40 lines) ----"
  tail -n 40 "$1"
  if [ -s "$2" ]; then
    echo "---- firmware debug log (last 20 lines) ----"
    tail -n 20 "$2"
  fi
  echo "------------------------------------"
}

# boot NAME EXPECTED_VALUE: one boot; checks the result line and its value.
# Both boots of the run share one fresh variable store.
boot() {
  local name=$1 expected_value=$2
  local log=$work/$name.serial.log debug=$work/$name.debug.log qemu_log=$work/$name.qemu.log
  local start elapsed verdict= result
  start=$(date +%s%N)
  bash "$here/launch.sh" --disk "$work/esp" --vars "$work/vars.fd" --serial "$log" --debugcon "$debug" \
    --qemu-log "$qemu_log" --limit "$boot_limit"
  case $? in
  0) ;;
  3) verdict="no result within ${boot_limit} s" ;;
  4) verdict="processor exception" ;;
  *) verdict="QEMU could not be run" ;;
  esac
  elapsed=$((($(date +%s%N) - start) / 1000000))

  result=$(grep -ao "SMOKE RESULT: [A-Z]*.*" "$log" | head -n 1)
  if [ -z "$verdict" ]; then
    case "$result" in
    "SMOKE RESULT: PASS "*)
      if ! grep -qi " value=0x$expected_value\$" <<<"$result"; then
        verdict="expected value=0x$expected_value"
      fi
      ;;
    "") verdict="no result line" ;;
    *) verdict="application reported failure" ;;
    esac
  fi
  if [ -n "$verdict" ]; then
    echo "FAIL $name: $verdict (${elapsed} ms)${result:+: $result}"
    show_tail "$log" "$debug" "$qemu_log"
    return 1
  fi
  echo "PASS $name: $result (${elapsed} ms)"
}

boot first-boot 00000000 || exit 1
boot second-boot 5a5a0001 || exit 1
exit 0
