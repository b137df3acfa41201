/** @file
  The DMI store that firmware keeps in its BIOS region: the "$DMI" tag at a
  4-byte-aligned offset, then SMBIOS records (type, a byte, state, 16-bit
  length, data) up to a record that begins with FFh.
**/
#ifndef FLASHPKG_WFLASH_DMI_STORE_H_
#define FLASHPKG_WFLASH_DMI_STORE_H_

#include <Uefi.h>

#define DMI_TAG_SIZE 4
#define DMI_TAG_ALIGNMENT 4
#define DMI_RECORD_TYPE 0
#define DMI_RECORD_STATE 2
#define DMI_RECORD_LENGTH 3
#define DMI_RECORD_HEAD_SIZE 5
#define DMI_STATE_VALID 0xFF
#define DMI_END_MARK 0xFF
/// Room kept for the running ROM's store.
#define DMI_SAVED_STORE_SIZE 4096u

typedef enum {
  DmiStoreFound = 0,
  DmiStoreAbsent,    ///< no tag
  DmiStoreUnended,   ///< no end mark before the data ends
  DmiStoreBadRecord, ///< a record shorter than its head, or running past the data
  DmiStoreTooLarge,  ///< more than DMI_SAVED_STORE_SIZE bytes of records
} DMI_STORE_STATUS;

/**
  Find the store in Data and walk its records.

  @param[out] Start  Offset of the first record (after the tag).
  @param[out] End    Offset of the end mark.
**/
DMI_STORE_STATUS EFIAPI FindDmiStore(IN CONST UINT8 *Data, IN UINTN Size, OUT UINTN *Start, OUT UINTN *End);

/** The length of the record at Record, from its head. **/
UINT16 EFIAPI DmiRecordLength(IN CONST UINT8 *Record);

#endif
