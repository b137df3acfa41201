#!/bin/bash
# The flash engine on real firmware: OVMF's shell runs startup.nsh, which
# starts our front-end from \EFI\TOOLS of a FAT disk; it loads wFlashSec.efi
# (with a firmware image embedded by `vp engine embed`) from its own folder,
# binds and runs; the script then powers the machine off.
#
#   tests/qemu/run_engine.sh SRC_DIR BUILD_UEFI_DIR VP_TOOL [SCENARIO]
#
# SCENARIO `log` (default): the front-end runs the unattended entry with the
# configuration embedded; the log the engine wrote onto the disk is read back.
# SCENARIO `mainflow`: the shell flow with platform.ini read from the folder,
# against firmware that has no Qelsa handler: "Platform not support!" with the
# two status bytes, and the front-end reports FALSE after EndProgram.
# SCENARIO `flashname`: the same flow with the front-end copied as FLASH.EFI
# and started as `FLASH.EFI new.bin -u`: the engine must find its own file
# under that name (FAT names ignore case) and get as far as the firmware
# support query.
# SCENARIO `save`: the shell flow started as `FlashFrontEnd.efi saved.bin -o`
# (save the current ROM) against the same firmware: it fails with "Platform
# not support!" and FALSE, and no saved.bin is left on the disk.
#
# The disk is a real FAT image (mtools) rather than QEMU's folder-backed
# drive, whose writes do not reliably reach the host folder.
#
# The UEFI images come from the sub-build of build_and_run.sh (run first when
# they are missing). Exit status: 0 pass, 1 fail, 77 when QEMU, OVMF or the
# UEFI toolchain is missing.
set -u

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 SRC_DIR BUILD_UEFI_DIR VP_TOOL [log|mainflow|flashname|save]" >&2
  exit 2
fi
src=$1
build=$2
vp=$3
scenario=${4:-log}
efi_dir=$build/efi
boot_limit=${ENGINE_BOOT_LIMIT:-90}

source "$src/tests/qemu/fat_disk_run.sh"
fat_run_require FlashFrontEnd.efi wFlashSec.efi

tools=$work/esp/EFI/TOOLS
mkdir -p "$tools"
front_end=FlashFrontEnd.efi
if [ "$scenario" = flashname ]; then
  front_end=FLASH.EFI
fi
cp "$efi_dir/FlashFrontEnd.efi" "$tools/$front_end"
head -c 65536 /dev/zero | tr '\0' '\377' >"$work/bios.bin"
embed=(--bios "$work/bios.bin")
case $scenario in
log)
  front_end_args=-unattended
  printf '[Log_file]\r\nFlag=1\r\nLevel=4\r\nFileName=OrvaneFlash.Log\r\n' >"$work/platform.ini"
  embed+=(--ini "$work/platform.ini")
  ;;
mainflow | flashname | save)
  front_end_args=
  if [ "$scenario" = flashname ]; then
    front_end_args="new.bin -u"
  elif [ "$scenario" = save ]; then
    front_end_args="saved.bin -o"
  fi
  # The engine must carry a configuration block; the log settings come only from the folder's file.
  printf '[Option]\r\n' >"$work/platform.ini"
  embed+=(--ini "$work/platform.ini")
  printf '[Log_file]\r\nFlag=1\r\nLevel=4\r\nFileName=OrvaneFlash.Log\r\n' >"$tools/platform.ini"
  ;;
*)
  echo "unknown scenario: $scenario" >&2
  exit 2
  ;;
esac
# No BOOTX64.EFI: OVMF falls through to its shell, which runs startup.nsh.
printf 'fs0:\r\ncd \\EFI\\TOOLS\r\n%s %s\r\nreset -s\r\n' "$front_end" "$front_end_args" >"$work/esp/startup.nsh"
if ! "$vp" engine embed --efi "$efi_dir/wFlashSec.efi" --out "$tools/wFlashSec.efi" "${embed[@]}"; then
  echo "FAIL: embedding the blocks"
  exit 1
fi
fat_run_boot
check "no result line from the front-end" "$serial" 'FLASH FRONT-END RESULT: FALSE directory=\.\\EFI\\TOOLS\\'
# The log is named from the configuration (read from the image or the folder), so it proves the file was read.
engine_log=$work/OrvaneFlashDriver.Log
if [ -z "$verdict" ] && ! mcopy -n -i "$disk" ::/EFI/TOOLS/OrvaneFlashDriver.Log "$engine_log" 2>/dev/null; then
  verdict="no log file on the disk"
fi
log_text=$(tr -cd '\11\12\15\40-\176' <"$engine_log" 2>/dev/null)
if [ "$scenario" = log ]; then
  # The shell flow opens its log only after reading the folder's file, past these lines.
  check "log lacks the working directory" "$log_text" 'Working directory: \.\\EFI\\TOOLS\\'
  check "log lacks a SMI command port from the ACPI tables" "$log_text" 'SMI command port: [1-9A-Fa-f][0-9A-Fa-f]*,'
else
  if [ -z "$verdict" ] && grep -aqF "Cannot read the tool's own file" <<<"$serial"; then
    verdict="the engine could not read its own file"
  fi
  check "no \"Platform not support!\" with its two status bytes" "$serial" 'Platform not support! [0-9]+, [0-9]+'
fi
check "log lacks the trace lines" "$log_text" '\] FreeResource\(\) <=== FreeResource'
if [ "$scenario" = save ] && [ -z "$verdict" ] && mdir -i "$disk" ::/EFI/TOOLS/SAVED.BIN >/dev/null 2>&1; then
  verdict="a failed save left saved.bin on the disk"
fi
if [ -n "$verdict" ]; then
  echo "FAIL: $verdict"
  echo "---- serial (last 30 lines) ----"
  tail -n 30 <<<"$serial"
  echo "---- engine log ----"
  echo "$log_text" | grep -v "^;\|^$"
  cat "$work/qemu.log"
  exit 1
fi
echo "PASS: $(grep -ao 'FLASH FRONT-END RESULT: [^ ]* directory=[^ ]*' <<<"$serial" | head -n 1)"
grep -a 'SMI command port' <<<"$log_text"
exit 0
