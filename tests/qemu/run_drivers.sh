#!/bin/bash
# Boot drivers of a UEFI build under QEMU with OVMF and check what the loader
# reports on the serial port. The loader (\EFI\BOOT\BOOTX64.EFI) finds
# \drivers.txt, publishes the TSC frequency table, starts each driver, and
# prints "QEMU DRIVER \Name.efi: <status>", one "QEMU CHECKPOINT <guid>
# handlers=<n>" line per checkpoint in the registry and "QEMU DRIVERS DONE".
#
#   tests/qemu/run_drivers.sh [--qemu-arg ARG]... BUILD_UEFI_DIR EXPECTED_LINES_FILE DRIVER...
#
# Every line of EXPECTED_LINES_FILE must appear in the serial log as is.
# --qemu-arg passes one more argument to QEMU (launch.sh).
# Exit status: 0 pass, 1 fail, 77 when QEMU, OVMF or the build is missing.
set -u

here=$(dirname "$0")
launch_args=()
while [ $# -gt 0 ] && [ "$1" = --qemu-arg ]; do
  [ $# -ge 2 ] || break
  launch_args+=(--qemu-arg "$2")
  shift 2
done
if [ $# -lt 3 ]; then
  echo "usage: $0 [--qemu-arg ARG]... BUILD_UEFI_DIR EXPECTED_LINES_FILE DRIVER..." >&2
  exit 2
fi
efi_dir=$1/efi
expected=$2
shift 2

bash "$here/launch.sh" --check || exit $?
if [ ! -f "$efi_dir/QemuLoader.efi" ]; then
  echo "SKIP: no UEFI build in $efi_dir (the qemu.smoke test makes it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/esp/EFI/BOOT"
cp "$efi_dir/QemuLoader.efi" "$work/esp/EFI/BOOT/BOOTX64.EFI"
: >"$work/esp/drivers.txt"
for driver in "$@"; do
  if [ ! -f "$efi_dir/$driver.efi" ]; then
    echo "FAIL: $efi_dir/$driver.efi not built"
    exit 1
  fi
  cp "$efi_dir/$driver.efi" "$work/esp/"
  printf '%s.efi\r\n' "$driver" >>"$work/esp/drivers.txt"
done

log=$work/serial.log
bash "$here/launch.sh" --disk "$work/esp" --serial "$log" --qemu-log "$work/qemu.log" \
  --limit "${SMOKE_BOOT_LIMIT:-60}" --until "QEMU DRIVERS DONE" "${launch_args[@]}"
launched=$?

failed=0
while IFS= read -r line || [ -n "$line" ]; do
  [ -z "$line" ] && continue
  if grep -qF -- "$line" "$log"; then
    echo "PASS: $line"
  else
    echo "FAIL: missing \"$line\""
    failed=1
  fi
done <"$expected"
if [ $failed -ne 0 ] || [ $launched -eq 4 ]; then
  [ $launched -eq 4 ] && echo "FAIL: processor exception"
  echo "---- serial log (last 40 lines) ----"
  grep -a "QEMU\|QemuLoader\|Exception" "$log" | tail -n 40
  [ -s "$work/qemu.log" ] && cat "$work/qemu.log"
  exit 1
fi
exit 0
