#!/bin/bash
# The engine's capsule copy on real firmware. QEMU's q35 machine gets two
# disks: a USB stick with a FAT file system that OVMF boots (the loader
# \EFI\BOOT\BOOTX64.EFI and the test driver EspCopyQemuDxe, as a user runs the
# tool from a stick), and a SATA disk on the built-in AHCI controller with a
# GPT layout whose EFI system partition already holds an older, longer
# "\EFI\Orvane\ovflash.bin". The driver calls the engine's OpenVolume and
# CopyImageToEsp with a known buffer; the engine must pass over the volume it
# was loaded from (USB) for the SATA one, replace the old file there through
# the firmware's own FAT driver, and leave the stick alone. The host then reads
# the file back from the partition with mtools and compares it byte for byte.
#
#   tests/qemu/run_esp_copy.sh BUILD_UEFI_DIR
#
# Exit status: 0 pass, 1 fail, 77 when QEMU, OVMF, mtools, python3 or the UEFI
# build is missing.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_UEFI_DIR" >&2
  exit 2
fi
here=$(dirname "$0")
efi_dir=$1/efi

bash "$here/launch.sh" --check || exit $?
for tool in mkfs.fat mcopy mmd mdir python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not installed"
    exit 77
  fi
done
if [ ! -f "$efi_dir/QemuLoader.efi" ] || [ ! -f "$efi_dir/EspCopyQemuDxe.efi" ]; then
  echo "SKIP: no UEFI build in $efi_dir (the qemu.smoke test makes it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1"
  echo "---- serial log ----"
  grep -a "ESP COPY\|Device Path\|ESP\|QEMU\|Exception" "$work/serial.log" 2>/dev/null | tail -n 40
  [ -s "$work/qemu.log" ] && cat "$work/qemu.log"
  exit 1
}

# The partition starts at LBA 2048 (make_gpt_disk.py).
offset=1048576
capsule_size=$((0x32123))
stick=$work/stick.img
esp=$work/esp.part
disk=$work/sata.img
printf 'EspCopyQemuDxe.efi\r\n' >"$work/drivers.txt"
head -c 300000 /dev/zero | tr '\0' '\301' >"$work/old.bin"
if ! mkfs.fat -C "$stick" 8192 >/dev/null || ! mmd -i "$stick" ::/EFI ::/EFI/BOOT ||
  ! mcopy -i "$stick" "$efi_dir/QemuLoader.efi" ::/EFI/BOOT/BOOTX64.EFI ||
  ! mcopy -i "$stick" "$work/drivers.txt" "$efi_dir/EspCopyQemuDxe.efi" ::/; then
  fail "making the USB stick"
fi
if ! mkfs.fat -C "$esp" 16384 >/dev/null || ! mmd -i "$esp" ::/EFI ::/EFI/Orvane ||
  ! mcopy -i "$esp" "$work/old.bin" ::/EFI/Orvane/ovflash.bin ||
  ! python3 "$here/make_gpt_disk.py" "$disk" "$esp"; then
  fail "making the SATA disk"
fi

# The SATA disk takes launch.sh's disk slot (the AHCI controller). It holds no boot loader, so
# OVMF falls through to the stick; given no boot order, it connects every disk before booting,
# so both file systems are there when the driver runs.
bash "$here/launch.sh" --disk "$disk" --serial "$work/serial.log" --qemu-log "$work/qemu.log" \
  --limit "${SMOKE_BOOT_LIMIT:-90}" --until "QEMU DRIVERS DONE" \
  --qemu-arg -device --qemu-arg qemu-xhci,id=xhci \
  --qemu-arg -drive --qemu-arg "if=none,id=stick,format=raw,file=$stick" \
  --qemu-arg -device --qemu-arg usb-storage,bus=xhci.0,drive=stick
case $? in
0) ;;
3) fail "no result within the time limit" ;;
4) fail "processor exception" ;;
*) fail "QEMU could not be run" ;;
esac
serial=$(cat "$work/serial.log")
expect() { # expect DESCRIPTION PATTERN
  grep -aqE -- "$2" <<<"$serial" || fail "$1"
}
expect "the driver did not run" 'QEMU DRIVER \\EspCopyQemuDxe\.efi: Success'
expect "the boot stick is not seen on its USB path" 'ESP COPY VOLUME 0x[0-9A-Fa-f]+: .*/USB\('
expect "the SATA disk's EFI system partition is not seen" 'ESP COPY VOLUME 0x[0-9A-Fa-f]+: .*/Sata\(.*/HD\(1,GPT,'
expect "OpenVolume failed" 'ESP COPY OpenVolume: TRUE'
expect "CopyImageToEsp failed" 'ESP COPY CopyImageToEsp: TRUE size=0x32123'
expect "the engine did not log the copy" 'via \| ESP\| \(size=0x32123\)'
# The index the engine logs must be the SATA volume's.
chosen=$(grep -aoE 'Device Path \|SATA\| \(0x[0-9A-Fa-f]+\)' <<<"$serial" | head -n 1 | grep -oE '0x[0-9A-Fa-f]+')
[ -n "$chosen" ] || fail "the engine did not choose a SATA volume"
expect "the engine's choice (${chosen}) is not the SATA volume" "ESP COPY VOLUME ${chosen}: .*/Sata\\("
expect "the capsule file is not on the SATA volume with its size" \
  "ESP COPY AFTER ${chosen}: capsule=0x32123 .*/Sata\\("
if grep -aqE 'ESP COPY AFTER 0x[0-9A-Fa-f]+: capsule=0x[1-9A-Fa-f][0-9A-Fa-f]* .*/USB\(' <<<"$serial"; then
  fail "the capsule file also went to the USB stick"
fi

# Byte for byte, as the host reads the partition of the GPT disk.
if ! mcopy -n -i "$disk@@$offset" ::/EFI/Orvane/ovflash.bin "$work/back.bin" 2>"$work/mtools.log"; then
  cat "$work/mtools.log"
  fail "no \\EFI\\Orvane\\ovflash.bin in the SATA disk's EFI system partition"
fi
python3 - "$capsule_size" "$work/expected.bin" <<'PY' || fail "computing the expected bytes"
import sys
size = int(sys.argv[1])
with open(sys.argv[2], "wb") as f:
    f.write(bytes((i * 31 + (i >> 11) + 0x5A) & 0xFF for i in range(size)))
PY
cmp "$work/expected.bin" "$work/back.bin" || fail "the file read back differs from the buffer"
if mdir -i "$stick" ::/EFI/Orvane >/dev/null 2>&1; then
  fail "the engine created \\EFI\\Orvane on the USB stick"
fi
echo "PASS: capsule of $capsule_size bytes on $(grep -aoE "ESP COPY VOLUME ${chosen}: .*" <<<"$serial" | head -n 1)"
exit 0
