#!/usr/bin/env bash
# What vp reports after secure and EC runs matches what the board holds: the
# --flash-file after an accepted capsule holds the part the next boot wrote,
# the EC line counts only the writes the firmware took, and the capsule file
# is found on the SATA ESP the engine chose, not only on the --volume folder.
#   check-secure-ec-report.sh VP DEFAULT_PROFILE SAMPLE_INI WORKDIR
set -uo pipefail
vp=$1
work=$4
esp=$work/esp
rm -rf "$work"
mkdir -p "$esp" "$work/sata/EFI"
head -c 512 /dev/zero | tr '\0' 'M' >"$esp/FLASH.EFI"
fail() {
  echo "check-secure-ec-report: $1" >&2
  exit 1
}
printf '\n[qelsa.secure]\nkey = 51a70cde\n' | cat "$2" - >"$work/secure.profile"
printf '\n[qelsa.secure]\nkey = 51a70cde\nesp = yes\n[volume]\nname = ESP\npath = sata\nesp = yes\nbus = sata\n' |
  cat "$2" - >"$work/esp.profile"
printf '\n[qelsa.ec]\nsize = 256K\nfail.block = 1\n' | cat "$2" - >"$work/ec.profile"
bios=(--size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103)
"$vp" image build --out "$work/plain.bin" "${bios[@]}" >/dev/null || fail "BIOS image not built"
"$vp" image build --out "$esp/secure.bin" "${bios[@]}" --secure --block "\$_WFLASH_INI_IMG=$3" --sign 51a70cde \
  >/dev/null || fail "secure image not built"
sed 's/^viaESP=.*/viaESP=1/' "$3" >"$work/esp.ini"
grep -qx 'viaESP=1' "$work/esp.ini" || fail "the sample configuration has no viaESP key"
"$vp" image build --out "$esp/espsecure.bin" "${bios[@]}" --secure --block "\$_WFLASH_INI_IMG=$work/esp.ini" \
  --sign 51a70cde >/dev/null || fail "via-ESP secure image not built"
"$vp" image build --ec --out "$esp/ec.bin" --size 0x30000 >/dev/null || fail "EC image not built"

part=$work/part.bin
out=$(timeout 300 "$vp" flash --profile "$work/secure.profile" --volume "FS0=$esp" --flash-file "$part" --keys y \
  -- secure.bin -u 2>&1)
printf '== secure with --flash-file ==\n%s\n' "$out"
grep -qF "capsule (48h): accepted" <<<"$out" || fail "capsule not accepted"
cmp -s "$part" "$work/plain.bin" || fail "the flash file does not hold the part the next boot wrote"

out=$(timeout 300 "$vp" flash --profile "$work/esp.profile" --volume "FS0=$esp" --keys y -- espsecure.bin -u 2>&1)
printf '== via the ESP ==\n%s\n' "$out"
size=$(stat -c %s "$esp/espsecure.bin")
grep -qxF "capsule file \\EFI\\Orvane\\ovflash.bin on volume ESP: $size bytes" <<<"$out" ||
  fail "the capsule file on the SATA ESP is not reported"

out=$(timeout 300 "$vp" flash --profile "$work/ec.profile" --volume "FS0=$esp" -- ec.bin -ecp 2>&1)
status=$?
printf '== EC block 1 refused (exit %d) ==\n%s\n' "$status" "$out"
[ $status -eq 3 ] || fail "a failed EC run exited with $status"
grep -qE "^EC part: 262144 bytes, 1 EC writes \(20h\) of 65536 bytes in this run, [1-9][0-9]* refused;" <<<"$out" ||
  fail "refused EC writes are counted as written"
exit 0
