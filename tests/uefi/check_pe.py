#!/usr/bin/env python3
"""Check that firmware images are loadable PE32+ files.

Each image must be PE32+ for x64, have the expected subsystem (11 boot-service
driver, 10 application), carry base relocations so the firmware can place it
anywhere, and import nothing (there is no dynamic linker in firmware).

The expected subsystem comes from --subsystem, or else from images.txt, which
the UEFI build writes next to the images.

    check_pe.py build-uefi/efi/*.efi
    check_pe.py --subsystem 11 SomeDriver.efi
"""

import argparse
import os
import struct
import sys

PE32_PLUS_MAGIC = 0x20B
MACHINE_X64 = 0x8664
DIRECTORY_IMPORT = 1
DIRECTORY_BASERELOC = 5
FILE_RELOCS_STRIPPED = 0x0001
DLL_DYNAMIC_BASE = 0x0040
SUBSYSTEM_NAMES = {10: "application", 11: "boot-service driver", 12: "runtime driver"}


class ImageError(Exception):
    pass


def read_manifest(folder, cache):
    """Map image file name to subsystem from folder/images.txt (cached per folder)."""
    if folder not in cache:
        entries = {}
        path = os.path.join(folder, "images.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as manifest:
                for line in manifest:
                    fields = line.split()
                    if len(fields) == 2:
                        entries[fields[0]] = int(fields[1])
        cache[folder] = entries
    return cache[folder]


def check_image(path, expected_subsystem):
    """Raise ImageError with the first problem found in the image at path."""
    with open(path, "rb") as image:
        data = image.read()

    def unpack(fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(data):
            raise ImageError(f"truncated at offset {offset:#x}")
        return struct.unpack_from(fmt, data, offset)

    if unpack("<2s", 0)[0] != b"MZ":
        raise ImageError("no DOS header")
    (pe_offset,) = unpack("<I", 0x3C)
    if unpack("<4s", pe_offset)[0] != b"PE\0\0":
        raise ImageError("no PE signature")

    coff = pe_offset + 4
    machine, _sections, _stamp, _symtab, _symbols, optional_size, characteristics = unpack("<HHIIIHH", coff)
    if machine != MACHINE_X64:
        raise ImageError(f"machine {machine:#x}, expected {MACHINE_X64:#x}")
    if characteristics & FILE_RELOCS_STRIPPED:
        raise ImageError("relocations stripped")

    optional = coff + 20
    (magic,) = unpack("<H", optional)
    if magic != PE32_PLUS_MAGIC:
        raise ImageError(f"optional header magic {magic:#x}, expected {PE32_PLUS_MAGIC:#x} (PE32+)")
    (entry,) = unpack("<I", optional + 16)
    if entry == 0:
        raise ImageError("no entry point")
    subsystem, dll_characteristics = unpack("<HH", optional + 68)
    if subsystem != expected_subsystem:
        raise ImageError(
            f"subsystem {subsystem} ({SUBSYSTEM_NAMES.get(subsystem, 'unknown')}), "
            f"expected {expected_subsystem} ({SUBSYSTEM_NAMES.get(expected_subsystem, 'unknown')})"
        )
    if not dll_characteristics & DLL_DYNAMIC_BASE:
        raise ImageError("not marked relocatable (dynamic base)")

    (directory_count,) = unpack("<I", optional + 108)
    if optional_size < 112 + 8 * directory_count:
        raise ImageError("optional header too small for its data directories")

    def directory(index):
        if index >= directory_count:
            return 0, 0
        return unpack("<II", optional + 112 + 8 * index)

    import_rva, import_size = directory(DIRECTORY_IMPORT)
    if import_rva != 0 or import_size != 0:
        raise ImageError(f"import directory present (rva {import_rva:#x}, size {import_size:#x})")
    reloc_rva, reloc_size = directory(DIRECTORY_BASERELOC)
    if reloc_rva == 0 or reloc_size == 0:
        raise ImageError("no base relocations")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--subsystem", type=int, help="expected subsystem for every image (overrides images.txt)")
    parser.add_argument("images", nargs="+", help=".efi files")
    args = parser.parse_args()

    manifests = {}
    failures = 0
    for path in args.images:
        expected = args.subsystem
        if expected is None:
            folder = os.path.dirname(os.path.abspath(path))
            expected = read_manifest(folder, manifests).get(os.path.basename(path))
        try:
            if expected is None:
                raise ImageError("expected subsystem unknown: not in images.txt and no --subsystem given")
            check_image(path, expected)
        except (ImageError, OSError) as error:
            failures += 1
            print(f"FAIL {path}: {error}")
        else:
            print(f"ok   {path}: PE32+ x64, {SUBSYSTEM_NAMES[expected]}, relocatable, no imports")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
