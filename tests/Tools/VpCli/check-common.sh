# Sourced by the vp check scripts that take VP DEFAULT_PROFILE WORKDIR: sets
# vp, work and esp, makes a fresh volume folder holding the front-end
# (FLASH.EFI) and defines fail, which names the calling script.
vp=$1
work=$3
esp=$work/esp
rm -rf "$work"
mkdir -p "$esp"
head -c 512 /dev/zero | tr '\0' 'M' >"$esp/FLASH.EFI"
fail() {
  echo "$(basename "$0" .sh): $1" >&2
  exit 1
}
