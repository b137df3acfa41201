#!/bin/bash
# The engine's OEM ME update on real firmware: OVMF's shell runs startup.nsh,
# which starts OemMeQemuApp (the engine's update bound as the front-end binds
# it) twice from \EFI\TOOLS of a FAT disk, then powers the machine off.
#
#   tests/qemu/run_oem_me.sh SRC_DIR BUILD_UEFI_DIR
#
# Run 1 (fail.ini) names an ME file that is not there: the stand-in
# FwUpdLcl.efi writes error.log and the engine shows it in its warning box.
# Run 2 (pass.ini) names me.bin: the engine deletes the old error.log before
# the utility runs, the utility takes the file and writes nothing, and no box
# is shown. Both runs go through "TempFile.nsh" and the shell's protocol;
# afterwards the disk (a real FAT image, read back with mtools) holds no
# "TempFile.nsh" and no "error.log", and the utility and ME file are kept.
#
# Exit status: 0 pass, 1 fail, 77 when QEMU, OVMF, mtools or the UEFI
# toolchain is missing.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 SRC_DIR BUILD_UEFI_DIR" >&2
  exit 2
fi
src=$1
build=$2
boot_limit=${ENGINE_BOOT_LIMIT:-90}

source "$src/tests/qemu/fat_disk_run.sh"
fat_run_require OemMeQemuApp.efi FwUpdLcl.efi

tools=$work/esp/EFI/TOOLS
mkdir -p "$tools"
cp "$build/efi/OemMeQemuApp.efi" "$build/efi/FwUpdLcl.efi" "$tools/"
head -c 256 /dev/zero | tr '\0' '\074' >"$tools/me.bin"
log_section='[Log_file]\r\nFlag=1\r\nLevel=4\r\nFileName=OrvaneFlash.Log\r\n'
printf "[UpdateOEMME]\r\nMEFileName=absent.bin\r\nCommand=-allowsv\r\n$log_section" >"$tools/fail.ini"
printf "[UpdateOEMME]\r\nMEFileName=me.bin\r\nCommand=-allowsv\r\n$log_section" >"$tools/pass.ini"
# No BOOTX64.EFI: OVMF falls through to its shell, which runs startup.nsh.
printf 'fs0:\r\ncd \\EFI\\TOOLS\r\nOemMeQemuApp.efi fail.ini\r\nOemMeQemuApp.efi pass.ini\r\nreset -s\r\n' \
  >"$work/esp/startup.nsh"
fat_run_boot
# The serial lines of one run, from its start line to its result line.
run_text() { # run_text CONFIGURATION
  sed -n "/OEM ME QEMU RUN $1/,/OEM ME QEMU RESULT: .* ($1)/p" <<<"$serial"
}
fail_run=$(run_text fail.ini)
pass_run=$(run_text pass.ini)
refute() { # refute DESCRIPTION TEXT FIXED-TEXT
  if [ -z "$verdict" ] && grep -aqF -- "$3" <<<"$2"; then
    verdict="$1"
  fi
}
for run in "$fail_run" "$pass_run"; do
  check "a run did not end with TRUE" "$run" 'OEM ME QEMU RESULT: TRUE'
  check "the script did not run through the shell's protocol" "$run" \
    'FlashFrontEnd: ran "TempFile.nsh": Success'
done
check "the utility was not started on the configured ME file" "$fail_run" \
  'FwUpdLcl stand-in: ME file "absent.bin"'
check "the utility wrote no error.log" "$fail_run" 'FwUpdLcl stand-in: error.log written: Success'
# The box: its head, the file's text without its last byte, its foot, line after line.
box=$(grep -aF -A2 -- ' ===== Warning (FwUpdLcl.efi) ========' <<<"$fail_run")
check "no warning box with error.log's text" "$box" \
  '^ ===== Warning \(FwUpdLcl\.efi\) ========$'
check "the warning box lacks error.log's text" "$(sed -n 2p <<<"$box")" \
  '^  Error 8710: cannot read the ME file absent\.bin$'
check "the warning box lacks its foot line" "$(sed -n 3p <<<"$box")" '^ ===========================$'
check "the utility did not take me.bin" "$pass_run" 'FwUpdLcl stand-in: me\.bin taken \(256 bytes\)'
refute "a warning box without an error.log" "$pass_run" '===== Warning'

listing=$(mdir -b -i "$disk" ::/EFI/TOOLS 2>/dev/null)
refute "TempFile.nsh was left on the disk" "${listing^^}" 'TEMPFILE.NSH'
refute "error.log of the first run survived the second" "${listing^^}" 'ERROR.LOG'
check "the utility or the ME file was removed" "${listing^^}" 'FWUPDLCL\.EFI'
check "the utility or the ME file was removed" "${listing^^}" 'ME\.BIN'
engine_log=$work/engine.log
if [ -z "$verdict" ] && ! mcopy -n -i "$disk" ::/EFI/TOOLS/OrvaneFlashDriver.Log "$engine_log" 2>/dev/null; then
  verdict="no engine log on the disk"
fi
log_text=$(tr -cd '\11\12\15\40-\176' <"$engine_log" 2>/dev/null)
check "the log lacks the first command line" "$log_text" 'exec \(FwUpdLcl\.efi -f absent\.bin -allowsv \)'
check "the log lacks the second command line" "$log_text" 'exec \(FwUpdLcl\.efi -f me\.bin -allowsv \)'
if [ -n "$verdict" ]; then
  echo "FAIL: $verdict"
  echo "---- serial (last 60 lines) ----"
  tail -n 60 <<<"$serial"
  echo "---- files ----"
  echo "$listing"
  echo "---- engine log ----"
  echo "$log_text" | grep -v "^;\|^$"
  cat "$work/qemu.log"
  exit 1
fi
echo "PASS: OEM ME update with and without error.log, no TempFile.nsh left"
grep -aF -A2 -- ' ===== Warning' <<<"$fail_run"
exit 0
