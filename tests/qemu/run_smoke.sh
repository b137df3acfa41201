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
qemu=${QEMU:-qemu-system-x86_64}
ovmf_code=${OVMF_CODE:-/usr/share/OVMF/OVMF_CODE_4M.fd}
ovmf_vars=${OVMF_VARS:-/usr/share/OVMF/OVMF_VARS_4M.fd}
# Hang guard per boot; a good boot takes a few seconds.
boot_limit=${SMOKE_BOOT_LIMIT:-60}
# Where to keep the serial and firmware debug logs, if anywhere.
log_dir=${SMOKE_LOG_DIR:-}

if ! command -v "$qemu" >/dev/null || [ ! -f "$ovmf_code" ] || [ ! -f "$ovmf_vars" ]; then
  echo "SKIP: $qemu or OVMF firmware ($ovmf_code) not installed"
  exit 77
fi
for image in QemuLoader SmokeDxe SmokeApp; do
  if [ ! -f "$efi_dir/$image.efi" ]; then
    echo "FAIL: $efi_dir/$image.efi not built"
    exit 1
  fi
done

work=$(mktemp -d)
qemu_pid=
cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
  fi
  if [ -n "$log_dir" ]; then
    mkdir -p "$log_dir" && cp "$work"/*.log "$log_dir/" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$work/esp/EFI/BOOT"
cp "$efi_dir/QemuLoader.efi" "$work/esp/EFI/BOOT/BOOTX64.EFI"
cp "$efi_dir/SmokeDxe.efi" "$efi_dir/SmokeApp.efi" "$work/esp/"
# A fresh variable store per run; both boots of the run share it.
cp "$ovmf_vars" "$work/vars.fd"

# Printable characters only: the firmware's console also draws on the serial
# port with terminal escape sequences.
show_tail() {
  if [ -s "$3" ]; then
    echo "---- qemu ----"
    cat "$3"
  fi
  echo "---- serial log (last 40 lines) ----"
  tr -cd '\11\12\40-\176' <"$1" | tail -n 40
  if [ -s "$2" ]; then
    echo "---- firmware debug log (last 20 lines) ----"
    tr -cd '\11\12\40-\176' <"$2" | tail -n 20
  fi
  echo "------------------------------------"
}

# boot NAME EXPECTED_VALUE: one boot; checks the result line and its value.
boot() {
  local name=$1 expected_value=$2
  local log=$work/$name.serial.log debug=$work/$name.debug.log
  local start end elapsed
  : >"$log"
  start=$(date +%s%N)
  "$qemu" -machine q35 -accel tcg -m 256 \
    -drive if=pflash,format=raw,unit=0,readonly=on,file="$ovmf_code" \
    -drive if=pflash,format=raw,unit=1,file="$work/vars.fd" \
    -drive format=raw,file=fat:rw:"$work/esp" \
    -serial file:"$log" -debugcon file:"$debug" -global isa-debugcon.iobase=0x402 \
    -display none -monitor none -net none -no-reboot 2>"$work/$name.qemu.log" &
  qemu_pid=$!

  local verdict=
  while kill -0 "$qemu_pid" 2>/dev/null; do
    end=$(date +%s%N)
    if [ $(((end - start) / 1000000000)) -ge "$boot_limit" ]; then
      verdict="no result within ${boot_limit} s"
      break
    fi
    # A fault makes the firmware print an exception dump and spin for good.
    if grep -aq "X64 Exception Type" "$log" "$debug" 2>/dev/null; then
      verdict="processor exception"
      break
    fi
    sleep 0.1
  done
  if kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null
  fi
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=
  end=$(date +%s%N)
  elapsed=$(((end - start) / 1000000))

  local result
  result=$(tr -cd '\11\12\40-\176' <"$log" | grep -ao "SMOKE RESULT: [A-Z]*.*" | head -n 1)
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
    show_tail "$log" "$debug" "$work/$name.qemu.log"
    return 1
  fi
  echo "PASS $name: $result (${elapsed} ms)"
}

boot first-boot 00000000 || exit 1
boot second-boot 5a5a0001 || exit 1
exit 0
