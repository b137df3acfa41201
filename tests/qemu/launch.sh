#!/bin/bash
# The one way the tests/qemu scenarios run a machine: QEMU's q35 machine with
# OVMF, started in the background, watched until it stops by itself, prints
# an awaited line, faults or runs out of time, then stopped by its process id.
# The serial log (and the firmware debug log) are written cleaned of the
# terminal escape codes the firmware's console draws with.
#
#   tests/qemu/launch.sh --check
#   tests/qemu/launch.sh --disk PATH --serial FILE [--limit SECONDS] [--until TEXT]
#                        [--vars FILE] [--debugcon FILE] [--qemu-log FILE] [--qemu-arg ARG]...
#                        [--serial-socket PATH] [--qmp PATH]
#
#   --check           only check that QEMU and OVMF are installed
#   --disk PATH       boot disk: a folder (shown to the guest as a FAT drive) or a raw disk image
#   --serial FILE     the cleaned serial log
#   --limit SECONDS   hang guard (default 60)
#   --until TEXT      stop the machine half a second after TEXT appears on the serial port
#   --vars FILE       OVMF variable store to boot with and keep (default: a fresh copy, discarded)
#   --debugcon FILE   the cleaned firmware debug log (port 0x402)
#   --qemu-log FILE   what QEMU itself printed
#   --qemu-arg ARG    one more QEMU argument, e.g. -global ICH9-LPC.disable_s3=0
#   --serial-socket PATH  the serial port also on a Unix socket (the machine waits for a client
#                     there before it starts), for a test that types into the firmware's console
#   --qmp PATH        QEMU's machine protocol on a Unix socket (keys, screen dumps, reset)
#
# Environment: QEMU, OVMF_CODE, OVMF_VARS override the tools' paths.
# Exit status: 0 the machine stopped by itself or printed TEXT; 2 usage; 3 time limit reached;
# 4 processor exception; 77 QEMU or OVMF not installed.
set -u

qemu=${QEMU:-qemu-system-x86_64}
ovmf_code=${OVMF_CODE:-/usr/share/OVMF/OVMF_CODE_4M.fd}
ovmf_vars=${OVMF_VARS:-/usr/share/OVMF/OVMF_VARS_4M.fd}

usage() {
  sed -n '8,11p' "$0" | sed 's/^# *//' >&2
  exit 2
}

check_tools() {
  if ! command -v "$qemu" >/dev/null || [ ! -f "$ovmf_code" ] || [ ! -f "$ovmf_vars" ]; then
    echo "SKIP: $qemu or OVMF firmware ($ovmf_code) not installed"
    exit 77
  fi
}

# Printable text only: escape sequences (CSI, charset selections, two-byte
# escapes) go first, then every other control character but tab and newline.
clean_log() { # clean_log RAW OUT
  sed -E $'s|\x1b\\[[0-?]*[ -/]*[@-~]||g; s|\x1b[()][0-~]||g; s|\x1b[0-~]||g' "$1" |
    tr -cd '\11\12\40-\176' >"$2"
}

disk= serial= limit=60 until= vars= debugcon= qemu_log= serial_socket= qmp=
extra=()
[ $# -gt 0 ] || usage
while [ $# -gt 0 ]; do
  case $1 in
  --check)
    check_tools
    exit 0
    ;;
  --disk | --serial | --limit | --until | --vars | --debugcon | --qemu-log | --qemu-arg | --serial-socket | --qmp)
    [ $# -ge 2 ] || usage
    case $1 in
    --disk) disk=$2 ;;
    --serial) serial=$2 ;;
    --limit) limit=$2 ;;
    --until) until=$2 ;;
    --vars) vars=$2 ;;
    --debugcon) debugcon=$2 ;;
    --qemu-log) qemu_log=$2 ;;
    --qemu-arg) extra+=("$2") ;;
    --serial-socket) serial_socket=$2 ;;
    --qmp) qmp=$2 ;;
    esac
    shift 2
    ;;
  *) usage ;;
  esac
done
[ -n "$disk" ] && [ -n "$serial" ] || usage
case $limit in '' | *[!0-9]*) usage ;; esac
check_tools

work=$(mktemp -d)
qemu_pid=
stop_machine() {
  if [ -n "$qemu_pid" ]; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
    qemu_pid=
  fi
}
trap 'stop_machine; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

if [ -d "$disk" ]; then
  drive=fat:rw:$disk
else
  drive=$disk
fi
if [ -z "$vars" ]; then
  vars=$work/vars.fd
  cp "$ovmf_vars" "$vars"
elif [ ! -f "$vars" ]; then
  cp "$ovmf_vars" "$vars"
fi
raw_serial=$work/serial.raw
raw_debug=$work/debug.raw
: >"$raw_serial"
: >"$raw_debug"
# A socket-backed serial port still logs everything the firmware writes.
serial_args=(-serial file:"$raw_serial")
if [ -n "$serial_socket" ]; then
  serial_args=(-chardev socket,id=ser0,path="$serial_socket",server=on,wait=on,logfile="$raw_serial"
    -serial chardev:ser0)
fi
[ -n "$qmp" ] && extra+=(-qmp unix:"$qmp",server=on,wait=off)

"$qemu" -machine q35 -accel tcg -m 256 \
  -drive if=pflash,format=raw,unit=0,readonly=on,file="$ovmf_code" \
  -drive if=pflash,format=raw,unit=1,file="$vars" \
  -drive format=raw,file="$drive" \
  "${serial_args[@]}" -debugcon file:"$raw_debug" -global isa-debugcon.iobase=0x402 \
  -display none -monitor none -net none -no-reboot "${extra[@]}" 2>"$work/qemu.log" &
qemu_pid=$!

status=0
start=$(date +%s)
while kill -0 "$qemu_pid" 2>/dev/null; do
  if [ -n "$until" ] && grep -aqF -- "$until" "$raw_serial"; then
    sleep 0.5
    break
  fi
  # A fault makes the firmware print an exception dump and spin for good.
  if grep -aq "X64 Exception Type" "$raw_serial" "$raw_debug"; then
    status=4
    break
  fi
  if [ $(($(date +%s) - start)) -ge "$limit" ]; then
    status=3
    break
  fi
  sleep 0.1
done
stop_machine

clean_log "$raw_serial" "$serial"
[ -n "$debugcon" ] && clean_log "$raw_debug" "$debugcon"
[ -n "$qemu_log" ] && cp "$work/qemu.log" "$qemu_log"
exit $status
