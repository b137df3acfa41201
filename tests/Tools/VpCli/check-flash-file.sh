#!/usr/bin/env bash
# The flash part outlives a run with --flash-file: a flash that loses power
# part-way leaves the part in the file, a second run continues from it and
# leaves the part equal to the image outside the protected regions. --json
# gives the same summary to scripts.
#   check-flash-file.sh VP DEFAULT_PROFILE WORKDIR
set -uo pipefail
vp=$1
work=$3
esp=$work/esp
part=$work/part.bin
rm -rf "$work"
mkdir -p "$esp"
head -c 512 /dev/zero | tr '\0' 'M' >"$esp/FLASH.EFI"
"$vp" image build --out "$esp/demo.bin" --size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103 >/dev/null || exit 1
# The default board, whose power goes after the tenth block written.
cp "$2" "$work/faulty.profile"
printf '\n[qelsa.fault]\nkind = power_loss\ncount = 10\n' >>"$work/faulty.profile"

fail() {
  echo "check-flash-file: $1" >&2
  exit 1
}
flash() { # PROFILE EXTRA-OPTION...
  local profile=$1
  shift
  timeout 300 "$vp" flash --profile "$profile" --volume "FS0=$esp" --flash-file "$part" --keys y "$@" -- demo.bin -u
}

out=$(flash "$work/faulty.profile" --summary 2>&1)
status=$?
printf '== power loss (exit %d) ==\n%s\n' "$status" "$out"
[ $status -ne 124 ] || fail "the interrupted flash hung"
[ -f "$part" ] || fail "no flash file written"
[ "$(stat -c %s "$part")" -eq $((16 << 20)) ] || fail "the flash file is not the part's size"
grep -qE "^  written +10$" <<<"$out" || fail "the power did not go after ten blocks"
grep -qE "^part against demo.bin: [0-9]+ bytes differ outside the protected regions$" <<<"$out" ||
  fail "the interrupted part was not found to differ from the image"

json=$(flash default --json 2>"$work/report.txt")
status=$?
printf '== next run (exit %d) ==\n%s\n' "$status" "$json"
cat "$work/report.txt"
[ $status -eq 0 ] || fail "the second flash exited with $status"
python3 - "$json" <<'PY' || fail "the JSON summary is not what the run did"
import json, sys
run = json.loads(sys.argv[1])
summary = run["summary"]
assert run["boot"]["ended"] == "reset", run["boot"]
# What the interrupted run wrote is already there: those blocks are not written again.
assert summary["written"] == 242 and summary["unchanged"] == 10, summary
assert summary["regionsKept"] == 3 and len(summary["regions"]) == 3, summary
assert summary["image"] == {"name": "demo.bin", "imageBytes": 16 << 20, "partBytes": 16 << 20,
                            "compared": True, "differingBytes": 0, "equal": True}, summary["image"]
PY
grep -qF "part against demo.bin: equal outside the protected regions" "$work/report.txt" ||
  fail "the report did not go to standard error"
# Standard output holds the JSON object alone: the next boot's report goes with the rest.
grep -qxF "next boot: firmware reports model KVO-DT1, version KVO.DT1.0103 (11h)" "$work/report.txt" ||
  fail "the next boot was not reported on standard error"
# The file holds the part as the second run left it: the image outside the protected regions.
python3 - "$part" "$esp/demo.bin" <<'PY' || fail "the flash file does not hold the flashed part"
import sys
part, image = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
base = (1 << 32) - len(part)
kept = [(0xFFFF0000, 0x10000), (0xFF020000, 0x20000), (0xFF000000, 0x10000)]
inside = lambda at: any(start - base <= at < start - base + size for start, size in kept)
diff = [at for at in range(0, len(part), 4096) if not inside(at) and part[at:at + 4096] != image[at:at + 4096]]
assert not diff, hex(diff[0])
PY
exit 0
