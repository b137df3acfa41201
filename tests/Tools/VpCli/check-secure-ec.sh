#!/usr/bin/env bash
# The README's secure and EC runs through vp: a signed image on a secure
# board is accepted and runs after the reboot; an EC image on a board with
# an EC part goes to it block by block; an image signed with another key is
# refused and the next boot still runs the old version.
#   check-secure-ec.sh VP DEFAULT_PROFILE SAMPLE_INI WORKDIR
set -uo pipefail
vp=$1
work=$4
esp=$work/esp
rm -rf "$work"
mkdir -p "$esp"
head -c 512 /dev/zero | tr '\0' 'M' >"$esp/FLASH.EFI"
fail() {
  echo "check-secure-ec: $1" >&2
  exit 1
}
printf '\n[qelsa.secure]\nkey = 51a70cde\n' | cat "$2" - >"$work/secure.profile"
printf '\n[qelsa.ec]\nsize = 256K\n' | cat "$2" - >"$work/ec.profile"
build() { # NAME KEY
  "$vp" image build --out "$esp/$1" --size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103 --secure \
    --block "\$_WFLASH_INI_IMG=$3" --sign "$2" >/dev/null || fail "image $1 not built"
}
build secure.bin 51a70cde "$3"
build other.bin 0102 "$3"
"$vp" image build --ec --out "$esp/ec.bin" --size 0x30000 >/dev/null || fail "EC image not built"

out=$(timeout 300 "$vp" flash --profile "$work/secure.profile" --volume "FS0=$esp" --keys y -- secure.bin -u 2>&1)
printf '== secure ==\n%s\n' "$out"
grep -qF "capsule (48h): accepted, written to the flash part by the next boot" <<<"$out" || fail "capsule not accepted"
grep -qF "next boot: firmware reports model KVO-DT1, version KVO.DT1.0103 (11h)" <<<"$out" ||
  fail "the next boot does not run the new version"

out=$(timeout 300 "$vp" flash --profile "$work/secure.profile" --volume "FS0=$esp" --keys y -- other.bin -u 2>&1)
printf '== other key ==\n%s\n' "$out"
grep -qF "capsule (48h): refused" <<<"$out" || fail "an image signed with another key was not refused"
grep -qF "The BIOS image to be updated is invalid or" <<<"$out" || fail "no refusal message"
grep -qF "version KVO.DT1.0103" <<<"$out" && fail "a refused capsule was applied"

out=$(timeout 300 "$vp" flash --profile "$work/ec.profile" --volume "FS0=$esp" -- ec.bin -ecp 2>&1)
printf '== EC ==\n%s\n' "$out"
grep -qF "EC part: 262144 bytes, 3 EC writes (20h) of 196608 bytes in this run, action after the last block 00h" \
  <<<"$out" || fail "the EC writes are not reported"
expected=$(head -c 8 "$esp/ec.bin" | od -An -tx1 | tr -s ' ')
grep -qF "first bytes$expected" <<<"$out" || fail "the EC part does not start with the EC image"
exit 0
