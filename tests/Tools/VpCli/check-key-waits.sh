#!/usr/bin/env bash
# Without a terminal and without the keys it waits for, a program ends the
# run with a diagnostic that names the wait, whether it polls ReadKeyStroke
# or waits on the console's key event; with the keys it runs through.
#   check-key-waits.sh VP WORKDIR
set -uo pipefail
vp=$1
work=$2
esp=$work/esp
rm -rf "$work"
mkdir -p "$esp"
head -c 512 /dev/zero | tr '\0' 'M' >"$esp/FLASH.EFI"
"$vp" image build --out "$esp/demo.bin" --size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103 >/dev/null || exit 1

fail() {
  echo "check-key-waits: $1" >&2
  exit 1
}
poll="ConIn.ReadKeyStroke polled 100000 times: waiting for a key that the key script does not hold"
event="WaitForEvent on ConIn.WaitForKey: waiting for a key that the key script does not hold"
hint="give the keys with --keys, or run vp in a terminal"

# NAME EXPECTED-STATUS COMMAND... ; leaves the output in $out
run() {
  local name=$1 expected=$2
  shift 2
  out=$(timeout 120 "$@" </dev/null 2>&1)
  local status=$?
  printf '== %s (exit %d) ==\n%s\n' "$name" "$status" "$out"
  [ $status -ne 124 ] || fail "$name: hung"
  [ $status -eq "$expected" ] || fail "$name: exit $status, expected $expected"
}
has() { grep -qF -- "$2" <<<"$out" || fail "$1: no '$2'"; }
lacks() { grep -qF -- "$2" <<<"$out" && fail "$1: unexpected '$2'"; return 0; }

# The usage text pages and waits for a key (on the console's key event).
run usage 1 "$vp" flash --volume "FS0=$esp" -- -h
has usage "Press a key to continue"
has usage "boot ended: fault: "
has usage "$event"
has usage "$hint"
run usage-keys 0 "$vp" flash --volume "FS0=$esp" --keys "     " -- -h
has usage-keys "Questions and feedback on this tool"
lacks usage-keys "$hint"

# The confirmation of a flash with -u and no answer.
run confirm 1 "$vp" flash --volume "FS0=$esp" -- demo.bin -u
has confirm "Dangerous! Do you want to flash BIOS? (Y/N)"
has confirm "$event"

# A driver that polls for one key, then waits on the key event for another.
run polled 1 "$vp" run KeyWaitDxe
has polled "Press a key (polled)"
has polled "$poll"
run event 1 "$vp" run --keys a KeyWaitDxe
has event "polled: scan 0 char 97"
has event "$event"
has event "$hint"
run both 0 "$vp" run --keys "a{F5}" KeyWaitDxe
has both "event: scan 15 char 0"
lacks both "$hint"
exit 0
