#!/bin/bash
# Boot drivers of a UEFI build under QEMU with OVMF and check what the loader
# reports on the serial port. The loader (\EFI\BOOT\BOOTX64.EFI) finds
# \drivers.txt, publishes the TSC frequency table, starts each driver, and
# prints "QEMU DRIVER \Name.efi: <status>", one "QEMU CHECKPOINT <guid>
# handlers=<n>" line per checkpoint in the registry and "QEMU DRIVERS DONE".
#
#   tests/qemu/run_drivers.sh BUILD_UEFI_DIR EXPECTED_LINES_FILE DRIVER...
#
# Every line of EXPECTED_LINES_FILE must appear in the serial log as is.
# Exit status: 0 pass, 1 fail, 77 when QEMU, OVMF or the build is missing.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_UEFI_DIR EXPECTED_LINES_FILE DRIVER..." >&2
  exit 2
fi
efi_dir=$1/efi
expected=$2
shift 2
qemu=${QEMU:-qemu-system-x86_64}
ovmf_code=${OVMF_CODE:-/usr/share/OVMF/OVMF_CODE_4M.fd}
ovmf_vars=${OVMF_VARS:-/usr/share/OVMF/OVMF_VARS_4M.fd}
boot_limit=${SMOKE_BOOT_LIMIT:-60}

if ! command -v "$qemu" >/dev/null || [ ! -f "$ovmf_code" ] || [ ! -f "$ovmf_vars" ]; then
  echo "SKIP: $qemu or OVMF firmware ($ovmf_code) not installed"
  exit 77
fi
if [ ! -f "$efi_dir/QemuLoader.efi" ]; then
  echo "SKIP: no UEFI build in $1 (the qemu.smoke test makes it)"
  exit 77
fi

work=$(mktemp -d)
qemu_pid=
cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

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
cp "$ovmf_vars" "$work/vars.fd"

log=$work/serial.log
: >"$log"
"$qemu" -machine q35 -accel tcg -m 256 \
  -drive if=pflash,format=raw,unit=0,readonly=on,file="$ovmf_code" \
  -drive if=pflash,format=raw,unit=1,file="$work/vars.fd" \
  -drive format=raw,file=fat:rw:"$work/esp" \
  -serial file:"$log" -display none -monitor none -net none -no-reboot 2>"$work/qemu.log" &
qemu_pid=$!

start=$(date +%s)
while kill -0 "$qemu_pid" 2>/dev/null; do
  if grep -aq "QEMU DRIVERS DONE" "$log" 2>/dev/null || grep -aq "X64 Exception Type" "$log" 2>/dev/null; then
    sleep 0.5
    break
  fi
  if [ $(($(date +%s) - start)) -ge "$boot_limit" ]; then
    break
  fi
  sleep 0.1
done
kill "$qemu_pid" 2>/dev/null
wait "$qemu_pid" 2>/dev/null
qemu_pid=

clean=$(tr -cd '\11\12\40-\176' <"$log")
failed=0
while IFS= read -r line || [ -n "$line" ]; do
  [ -z "$line" ] && continue
  if grep -qF -- "$line" <<<"$clean"; then
    echo "PASS: $line"
  else
    echo "FAIL: missing \"$line\""
    failed=1
  fi
done <"$expected"
if [ $failed -ne 0 ]; then
  echo "---- serial log (last 40 lines) ----"
  grep -a "QEMU\|QemuLoader\|Exception" <<<"$clean" | tail -n 40
  [ -s "$work/qemu.log" ] && cat "$work/qemu.log"
  exit 1
fi
exit 0
