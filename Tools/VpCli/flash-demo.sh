#!/usr/bin/env bash
# The main job on the built-in default profile: build a demo image that
# differs from every unprotected block of the board's ROM, then flash it
# through the engine's front-end with the confirmation switch on and the
# answer typed in, and print what the run did to the flash part.
#   flash-demo.sh VP WORKDIR
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 VP WORKDIR" >&2
  exit 2
fi
vp=$1
esp=$2/esp
rm -rf "$esp"
mkdir -p "$esp"
# The front-end runs as a host module; the engine still reads its file to see
# whether it is a package, so a plain stand-in takes its place on the volume.
head -c 512 /dev/zero | tr '\0' 'M' >"$esp/FLASH.EFI"
# Same board and model as the default profile's firmware, one version newer.
"$vp" image build --out "$esp/demo.bin" --size 0x1000000 --model KVO-DT1 --version KVO.DT1.0103
"$vp" flash --profile default --volume "FS0=$esp" --keys y --summary -- demo.bin -u
