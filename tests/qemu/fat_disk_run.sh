# Sourced by the scenarios that boot OVMF's shell on a real FAT disk
# (run_engine.sh, run_oem_me.sh), after they set src, build and boot_limit.
# The disk is a real FAT image (mtools) rather than QEMU's folder-backed
# drive, whose writes do not reliably reach the host folder.
#
#   fat_run_require IMAGE...    exit 77 without QEMU, OVMF or mtools; build the UEFI
#                               images (build_and_run.sh) when one of them is missing;
#                               make $work, removed on exit
#   fat_run_boot                $work/esp as the FAT disk $disk, booted; $serial holds
#                               the serial log, $verdict why the boot failed (empty: it
#                               shut down by itself)
#   check DESCRIPTION TEXT PATTERN
#                               unless an earlier check failed: when TEXT does not match
#                               the extended regular expression, $verdict = DESCRIPTION

fat_run_require() {
  bash "$src/tests/qemu/launch.sh" --check || exit $?
  if ! command -v mkfs.fat >/dev/null || ! command -v mcopy >/dev/null; then
    echo "SKIP: mkfs.fat (dosfstools) or mcopy (mtools) not installed"
    exit 77
  fi
  local image
  for image in "$@"; do
    if [ ! -f "$build/efi/$image" ]; then
      bash "$src/tests/qemu/build_and_run.sh" "$src" "$build" || exit $?
      break
    fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

fat_run_boot() {
  disk=$work/esp.img
  if ! mkfs.fat -C "$disk" 65536 >/dev/null || ! mcopy -s -i "$disk" "$work/esp/"* ::/; then
    echo "FAIL: making the FAT disk"
    exit 1
  fi
  verdict=
  bash "$src/tests/qemu/launch.sh" --disk "$disk" --serial "$work/serial.log" --qemu-log "$work/qemu.log" \
    --limit "$boot_limit"
  case $? in
  0) ;;
  3) verdict="no shutdown within ${boot_limit} s" ;;
  4) verdict="processor exception" ;;
  *) verdict="QEMU could not be run" ;;
  esac
  serial=$(cat "$work/serial.log")
}

check() {
  if [ -z "$verdict" ] && ! grep -aqE -- "$3" <<<"$2"; then
    verdict="$1"
  fi
}
