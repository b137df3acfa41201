#!/usr/bin/env bash
# `vp image build` with a "$DMI" store, a flash device map and RBU wrapping,
# checked byte by byte, then used as a user would: the profile's flash part
# built with the factory's records and a map, a new image flashed over it.
# The serial number and asset tag survive a -r1 -r3 flash; an image whose map
# differs from the part's is refused; one with the same map is written.
#   check-image-tables.sh VP DEFAULT_PROFILE WORKDIR
set -uo pipefail
source "$(dirname "$0")/check-common.sh"
image() { # OUT OPTION...
  local out=$1
  shift
  "$vp" image build --out "$out" --size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103 "$@" >/dev/null
}

help=$("$vp" image --help) || fail "vp image --help failed"
for option in --dmi --dmi-invalid --dmi-offset --fdm --fdm-offset --rbu-header --rbu-bis; do
  grep -qF -- "[$option " <<<"$help" || fail "--help does not show $option"
done

# Bad options are refused with a message and leave no file.
while IFS='|' read -r expected options; do
  read -ra args <<<"$options"
  out=$("$vp" image build --out "$work/bad.bin" --size 0x40000 "${args[@]}" 2>&1) && fail "accepted: $options"
  grep -qF -- "$expected" <<<"$out" || fail "\"$options\" did not say \"$expected\": $out"
  [ ! -e "$work/bad.bin" ] || fail "\"$options\" left a file"
done <<'CASES'
--dmi wants TYPE=TEXT|--dmi SERIAL
an SMBIOS type is 0 to 255|--dmi 256=X
--dmi-offset must be a multiple of 4|--dmi 1=X --dmi-offset 0x1002
does not fit the image|--dmi 1=X --dmi-offset 0x3FFFC
--fdm wants same or moved|--fdm sideways
needs an image larger than 256 KiB|--fdm moved
--rbu-bis wants 6 to 65535 bytes|--rbu-bis 3
an RBU header holds at least|--rbu-header 4
CASES

image "$work/factory.bin" --version KVO.DT1.0102 --dmi 1=SN-FACTORY-42 --dmi-invalid 2=BOARD --dmi 3=ASSET-FACTORY --fdm same ||
  fail "factory image not built"
image "$esp/new.bin" --dmi 1=SN-GENERIC-00 --dmi 2=BOARD-NEW --dmi 3=ASSET-GENERIC --fdm same ||
  fail "new image not built"
image "$esp/moved.bin" --fdm moved || fail "moved image not built"
image "$work/rbu.bin" --rbu-bis 16 || fail "RBU image not built"
image "$work/plain.bin" || fail "plain image not built"

python3 - "$work" <<'PY' || fail "the tables are not laid out as built"
import struct, sys, zlib
work = sys.argv[1]
read = lambda name: open(f"{work}/{name}", "rb").read()
factory, moved, rbu, plain = read("factory.bin"), read("esp/moved.bin"), read("rbu.bin"), read("plain.bin")
size = 0x1000000
# The store three quarters in: tag, records (type, 0, state, length, text), end mark.
at = size // 4 * 3
store = b"$DMI"
for kind, state, text in ((1, 0xFF, b"SN-FACTORY-42"), (2, 0x00, b"BOARD"), (3, 0xFF, b"ASSET-FACTORY")):
    store += bytes([kind, 0, state]) + struct.pack("<H", 5 + len(text)) + text
store += b"\xff"
assert factory[at:at + len(store)] == store, factory[at:at + len(store)]
# The map five eighths in: a self-checked 28-byte header, three 56-byte entries.
at = size // 8 * 5
def fdm(image):
    head = image[at:at + 28]
    assert head[:4] == b"HFDM" and sum(head) % 256 == 0, head
    total, length, stride = struct.unpack_from("<III", head, 4)
    assert (total, length, stride) == (28 + 3 * 56, 28, 56), (total, length, stride)
    return [struct.unpack_from("<QQQ", image, at + 28 + 56 * i + 32) for i in range(3)]
q = size // 4
assert fdm(factory) == [(0, 2 * q, 0), (2 * q, q, 1), (3 * q, q, 2)], fdm(factory)
assert fdm(moved) == [(0, 2 * q, 0), (2 * q + 0x10000, q - 0x10000, 1), (3 * q, q, 2)], fdm(moved)
# Everything else is the plain image.
assert moved[:at] == plain[:at] and moved[at + 28 + 3 * 56:] == plain[at + 28 + 3 * 56:]
# RBU: "$RBU", header length 16, "$BIS" of 16 bytes, the BIOS, then the two CRCs
# (reflected, from all ones, not inverted at the end).
crc = lambda data: zlib.crc32(data) ^ 0xFFFFFFFF
assert rbu[:4] == b"$RBU" and struct.unpack_from("<I", rbu, 4)[0] == 16
assert rbu[16:20] == b"$BIS" and struct.unpack_from("<H", rbu, 20)[0] == 16
assert rbu[32:32 + size] == plain
end = 32 + size
assert len(rbu) == end + 8
assert struct.unpack_from("<I", rbu, end)[0] == crc(rbu[16:end])
assert struct.unpack_from("<I", rbu, end + 4)[0] == crc(rbu[:end + 4])
assert crc(b"abc") == 0xCADBBE3D
PY

# The board's flash part holds the factory image.
sed "/^\[qelsa.flash\]/a image = $work/factory.bin" "$2" >"$work/factory.profile"
printf '[FDMCompare]\r\nEnable=1\r\nQueryUser=0\r\n' >"$esp/platform.ini"
flash() { # IMAGE SWITCH...
  rm -f "$work/part.bin" # the part starts from the profile's image
  timeout 300 "$vp" flash --profile "$work/factory.profile" --volume "FS0=$esp" --flash-file "$work/part.bin" \
    --keys y -- "$@" 2>&1
}

out=$(flash moved.bin)
printf '== moved map ==\n%s\n' "$out"
grep -qF "Current BIOS doesn't support to flash private table area" <<<"$out" || fail "a moved map was not refused"
cmp -s "$work/part.bin" "$work/factory.bin" || fail "a refused image changed the part"

out=$(flash new.bin -r1 -r3)
printf '== same map, serial number and asset tag kept ==\n%s\n' "$out"
python3 - "$work" <<'PY' || fail "the part does not hold the new image with the factory's records"
import sys
work = sys.argv[1]
part, new = open(f"{work}/part.bin", "rb").read(), open(f"{work}/esp/new.bin", "rb").read()
at = 0x1000000 // 4 * 3
assert b"SN-FACTORY-42" in part[at:at + 64] and b"ASSET-FACTORY" in part[at:at + 64], part[at:at + 64]
assert b"SN-GENERIC-00" not in part and b"BOARD-NEW" not in part[at:at + 64]
assert part[0x800000:at] == new[0x800000:at], "the BIOS below the store is not the new image's"
PY
exit 0
