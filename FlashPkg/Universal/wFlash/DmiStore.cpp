/** @file
  The walk of a DMI store. Every record's length is checked against the data
  before the walk steps over it.
**/
#include "DmiStore.h"
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

namespace {

/// Kept with "#" in front so that a search never finds the engine's own copy.
CONST CHAR8 mDmiTemplate[DMI_TAG_SIZE + 1] = "#DMI";

} // namespace

UINT16 EFIAPI DmiRecordLength(IN CONST UINT8 *Record) {
  return (UINT16)(Record[DMI_RECORD_LENGTH] | (Record[DMI_RECORD_LENGTH + 1] << 8));
}

DMI_STORE_STATUS EFIAPI FindDmiStore(IN CONST UINT8 *Data, IN UINTN Size, OUT UINTN *Start, OUT UINTN *End) {
  CHAR8 Tag[DMI_TAG_SIZE];
  CopyMem(Tag, mDmiTemplate, DMI_TAG_SIZE);
  Tag[0] = '$';
  UINTN At = 0;
  for (;; At += DMI_TAG_ALIGNMENT) {
    if (Size < DMI_TAG_SIZE || At > Size - DMI_TAG_SIZE) {
      return DmiStoreAbsent;
    }
    if (CompareMem(Data + At, Tag, DMI_TAG_SIZE) == 0) {
      break;
    }
  }
  UINTN First = At + DMI_TAG_SIZE;
  UINTN Walk = First;
  for (;;) {
    if (Walk >= Size) {
      return DmiStoreUnended;
    }
    if (Data[Walk] == DMI_END_MARK) {
      break;
    }
    if (Size - Walk < DMI_RECORD_HEAD_SIZE) {
      return DmiStoreBadRecord;
    }
    UINT16 Length = DmiRecordLength(Data + Walk);
    if (Length < DMI_RECORD_HEAD_SIZE || Length > Size - Walk) {
      return DmiStoreBadRecord;
    }
    Walk += Length;
    if (Walk - First > DMI_SAVED_STORE_SIZE) {
      return DmiStoreTooLarge;
    }
  }
  *Start = First;
  *End = Walk;
  return DmiStoreFound;
}
