#!/usr/bin/env bash
# The OEM secure flash through `vp flash`: on a board whose firmware answers
# 4Ch, the image goes to the firmware as descriptors, the firmware validates
# it and writes it into its flash part, which then equals the image byte for
# byte (the protected regions too: the firmware writes them itself). A board
# that refuses the image keeps its part as it was.
#   check-oem-secure.sh VP DEFAULT_PROFILE WORKDIR
set -uo pipefail
source "$(dirname "$0")/check-common.sh"
"$vp" image build --out "$esp/oem.bin" --size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103 >/dev/null ||
  fail "image not built"
printf '\n[qelsa.oem]\nsecure = yes\n' | cat "$2" - >"$work/oem.profile"
printf '\n[qelsa.oem]\nsecure = yes\nsecure.verdict = refuse\n' | cat "$2" - >"$work/refusing.profile"
flash() { # PROFILE PART SWITCH...
  local profile=$1 part=$2
  shift 2
  timeout 300 "$vp" flash --profile "$profile" --volume "FS0=$esp" --flash-file "$part" --keys y -- "$@" 2>&1
}

# The part as the board starts: a query writes nothing.
flash "$work/oem.profile" "$work/before.bin" -pq >/dev/null
[ -f "$work/before.bin" ] || fail "no part file from the query run"
cmp -s "$work/before.bin" "$esp/oem.bin" && fail "the part already holds the image"

cp "$work/before.bin" "$work/part.bin"
out=$(flash "$work/oem.profile" "$work/part.bin" oem.bin -u)
printf '== OEM secure flash ==\n%s\n' "$out"
grep -qF "Update will take several minutes. Please wait..." <<<"$out" || fail "no OEM secure flash"
grep -qF "Flash complete!" <<<"$out" || fail "the firmware did not complete the flash"
cmp "$work/part.bin" "$esp/oem.bin" || fail "the part does not equal the image"

cp "$work/before.bin" "$work/part.bin"
out=$(flash "$work/refusing.profile" "$work/part.bin" oem.bin -u)
printf '== refused ==\n%s\n' "$out"
grep -qF "ROM file digital signature failed authentication." <<<"$out" || fail "no refusal message"
cmp "$work/part.bin" "$work/before.bin" || fail "a refused image changed the part"
exit 0
