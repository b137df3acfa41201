#!/usr/bin/env python3
"""Write a raw disk image with a GUID partition table holding one EFI system
partition, whose contents are a ready-made file system image.

    make_gpt_disk.py DISK PARTITION_IMAGE

The partition starts at 1 MiB (LBA 2048, 512-byte sectors); the disk has a
protective MBR, the primary header and entry array at LBA 1 and 2, and their
backups at the end. GUIDs are fixed so the image is the same on every run.
"""
import struct
import sys
import uuid
import zlib

SECTOR = 512
FIRST_LBA = 2048
ENTRIES = 128
ENTRY_SIZE = 128
ENTRY_SECTORS = ENTRIES * ENTRY_SIZE // SECTOR
HEADER_SIZE = 92
ESP_TYPE = uuid.UUID("C12A7328-F81F-11D2-BA4B-00A0C93EC93B")
DISK_GUID = uuid.UUID("6B1E2D57-3C0A-4F8E-9A61-0F4C2B7D5E13")
PART_GUID = uuid.UUID("1D9F6A3B-8E25-4C70-B4D2-7A5E0C3F9B84")


def protective_mbr(total):
    mbr = bytearray(SECTOR)
    size = min(total - 1, 0xFFFFFFFF)
    # One partition of type EEh from LBA 1 over the whole disk.
    mbr[446:462] = struct.pack("<B3sB3sII", 0, b"\x00\x02\x00", 0xEE, b"\xff\xff\xff", 1, size)
    mbr[510:512] = b"\x55\xaa"
    return bytes(mbr)


def entry_array(first, last):
    name = "EFI system partition".encode("utf-16-le").ljust(72, b"\0")
    entry = ESP_TYPE.bytes_le + PART_GUID.bytes_le + struct.pack("<QQQ", first, last, 0) + name
    return entry.ljust(ENTRIES * ENTRY_SIZE, b"\0")


def header(mine, other, entries_lba, total, entries_crc):
    fields = [b"EFI PART", 0x00010000, HEADER_SIZE, 0, 0, mine, other,
              2 + ENTRY_SECTORS, total - 2 - ENTRY_SECTORS, DISK_GUID.bytes_le,
              entries_lba, ENTRIES, ENTRY_SIZE, entries_crc]
    layout = "<8sIIIIQQQQ16sQIII"
    crc = zlib.crc32(struct.pack(layout, *fields))
    fields[3] = crc
    return struct.pack(layout, *fields).ljust(SECTOR, b"\0")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    disk, partition = sys.argv[1], sys.argv[2]
    with open(partition, "rb") as f:
        contents = f.read()
    sectors = (len(contents) + SECTOR - 1) // SECTOR
    last = FIRST_LBA + sectors - 1
    total = last + 1 + ENTRY_SECTORS + 1
    entries = entry_array(FIRST_LBA, last)
    entries_crc = zlib.crc32(entries)
    image = bytearray(total * SECTOR)
    image[0:SECTOR] = protective_mbr(total)
    image[SECTOR:2 * SECTOR] = header(1, total - 1, 2, total, entries_crc)
    image[2 * SECTOR:2 * SECTOR + len(entries)] = entries
    image[FIRST_LBA * SECTOR:FIRST_LBA * SECTOR + len(contents)] = contents
    backup_entries = total - 1 - ENTRY_SECTORS
    image[backup_entries * SECTOR:(total - 1) * SECTOR] = entries
    image[(total - 1) * SECTOR:] = header(total - 1, 1, backup_entries, total, entries_crc)
    with open(disk, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
