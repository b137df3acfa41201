/** @file
  SMBIOS preservation: serial numbers, asset tags and the like written at the
  factory live in the running ROM's DMI store; a new image carries a generic
  one. The records of the kept types are copied into the new image at the
  same place before the write.
**/
#include "SmbiosPreserve.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include "DmiStore.h"
#include "QueryCommand.h"
#include "RomMap.h"
#include "ShellUpdate.h"
#include "wFlashConsole.h"

namespace {

CONST UINT8 kDebugPreserve = 3;
CONST UINT8 kDebugDump = 4;
CONST UINTN kInvalidDumpBytes = 48;

/// The running ROM's store: its records and where they lie as image offsets.
struct SavedStore {
  UINT8 Records[DMI_SAVED_STORE_SIZE];
  UINT32 Start;
  UINT32 End;
};

SavedStore mSaved;

VOID DumpBytes(CONST UINT8 *Bytes, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    WriteLog(kDebugDump, u"%02x%a", Bytes[Index], (Index % 16 == 15 || Index + 1 == Length) ? "\n" : " ");
  }
}

CONST CHAR16 *StoreFault(DMI_STORE_STATUS Status) {
  switch (Status) {
  case DmiStoreUnended:
    return u"it has no end record";
  case DmiStoreBadRecord:
    return u"a record runs past the store";
  default:
    return u"it is larger than 4096 bytes";
  }
}

/** The new image must hold a store where the running ROM keeps its own. **/
BOOLEAN ImageHasStoreAt(CONST UINT8 *Image, UINT32 Start) {
  CHAR8 Tag[DMI_TAG_SIZE] = {'#', 'D', 'M', 'I'};
  Tag[0] = '$';
  return Start >= DMI_TAG_SIZE && Start <= gRom.RomSize &&
         CompareMem(Image + Start - DMI_TAG_SIZE, Tag, DMI_TAG_SIZE) == 0;
}

} // namespace

EFI_STATUS EFIAPI SaveSmbiosStructures(VOID) {
  WFLASH_TRACE_ENTER("SaveSmbiosStructures");
  ZeroMem(&mSaved, sizeof(mSaved));
  UINT32 Offset = 0;
  UINT32 Length = gRom.RomSize;
  BOOLEAN Region = GetPlatformBiosRegion(&Offset, &Length) && Length != 0 && (UINT64)Offset + Length <= gRom.RomSize;
  if (!Region) {
    Offset = 0;
    Length = gRom.RomSize;
  }
  UINT8 *Buffer = (UINT8 *)AllocatePool(Length == 0 ? 1 : Length);
  if (Buffer == NULL) {
    WFLASH_TRACE_LEAVE("SaveSmbiosStructures (Allocate memory failed)");
    return EFI_OUT_OF_RESOURCES;
  }
  ShowMessage(u"                           Save SMBIOS Structures\n");
  EFI_STATUS Status = Region ? ReadRomBiosOnlyData(Buffer, Offset, Length, FALSE) : ReadRomData(Buffer, FALSE);
  if (!EFI_ERROR(Status)) {
    UINTN Start = 0;
    UINTN End = 0;
    DMI_STORE_STATUS Found = FindDmiStore(Buffer, Length, &Start, &End);
    if (Found == DmiStoreFound) {
      CopyMem(mSaved.Records, Buffer + Start, End - Start);
      mSaved.Start = (UINT32)Start + Offset;
      mSaved.End = (UINT32)End + Offset;
    } else if (Found != DmiStoreAbsent) {
      ShowRefusal(u"Error: The SMBIOS store of the current BIOS cannot be kept: %s.\n", StoreFault(Found));
      Status = EFI_COMPROMISED_DATA;
    }
  }
  FreePool(Buffer);
  WFLASH_TRACE_LEAVE(EFI_ERROR(Status) ? "SaveSmbiosStructures (Read fail)" : "SaveSmbiosStructures");
  return Status;
}

UINT32 EFIAPI SetDmiStructureToBuffer(IN OUT UINT8 *Image) {
  WFLASH_TRACE_ENTER("SetDmiStructureToBuffer");
  UINT32 StoreSize = mSaved.End - mSaved.Start;
  if (StoreSize == 0) {
    WFLASH_TRACE_LEAVE("SetDmiStructureToBuffer");
    return 0;
  }
  UINT8 *Output = (UINT8 *)AllocatePool(StoreSize);
  if (Output == NULL) {
    WFLASH_TRACE_LEAVE("SetDmiStructureToBuffer (Allocate memory failed)");
    return 0;
  }
  SetMem(Output, StoreSize, 0xFF);
  UINT32 Kept = 0;
  UINT32 Walk = 0;
  // The saved records were walked when they were read: every length fits the store.
  while (Walk < StoreSize) {
    CONST UINT8 *Record = mSaved.Records + Walk;
    UINT16 Length = DmiRecordLength(Record);
    if (Length < DMI_RECORD_HEAD_SIZE || Length > StoreSize - Walk) {
      break;
    }
    UINT8 Type = Record[DMI_RECORD_TYPE];
    BOOLEAN Preserved = gFlash.Settings.SmbiosType[Type];
    WriteLog(kDebugPreserve, u"[%a:%d] %a() Process Dmi Type %d Preserved = %d\n", __FILE__, __LINE__, __func__, Type,
             Preserved);
    if (Preserved && Record[DMI_RECORD_STATE] == DMI_STATE_VALID) {
      WriteLog(kDebugPreserve, u"[%a:%d] %a() Preserve Dmi Type %d\n", __FILE__, __LINE__, __func__, Type);
      WriteLog(kDebugDump, u"[%a:%d] %a() Original Dmi Data\n", __FILE__, __LINE__, __func__);
      DumpBytes(Image + mSaved.Start + Kept, Length);
      CopyMem(Output + Kept, Record, Length);
      WriteLog(kDebugDump, u"[%a:%d] %a() New Dmi Data\n", __FILE__, __LINE__, __func__);
      DumpBytes(Output + Kept, Length);
      Kept += Length;
    } else if (Preserved) {
      WriteLog(kDebugDump, u"[%a:%d] %a() Invalid Data\n", __FILE__, __LINE__, __func__);
      DumpBytes(Record, MIN(kInvalidDumpBytes, (UINTN)(StoreSize - Walk)));
    }
    Walk += Length;
  }
  CopyMem(Image + mSaved.Start, Output, Kept);
  FreePool(Output);
  WFLASH_TRACE_LEAVE("SetDmiStructureToBuffer");
  return 0;
}

BOOLEAN EFIAPI PreserveSmbiosStructures(IN OUT UINT8 *Image) {
  EFI_STATUS Status = SaveSmbiosStructures();
  if (EFI_ERROR(Status)) {
    // A damaged store said why already; a read that failed has to say it here.
    if (Status != EFI_COMPROMISED_DATA) {
      ShowRefusal(u"Error: The SMBIOS store of the current BIOS cannot be read (%r).\n", Status);
    }
    return FALSE;
  }
  UINT32 StoreSize = mSaved.End - mSaved.Start;
  if (StoreSize != 0 && !ImageHasStoreAt(Image, mSaved.Start)) {
    // Records written anywhere else would overwrite the new image's code or data.
    ShowRefusal(u"Error: The new BIOS image keeps no SMBIOS store at offset 0x%x.\n", mSaved.Start - DMI_TAG_SIZE);
    return FALSE;
  }
  // The direct flash writes the file the firmware checked, not this buffer: kept records would be lost.
  UINT8 *AsBuilt = NULL;
  if (gFlash.Settings.DirectFlash && StoreSize != 0) {
    AsBuilt = (UINT8 *)AllocateCopyPool(StoreSize, Image + mSaved.Start);
    if (AsBuilt == NULL) {
      ShowRefusal(u"Error: The SMBIOS store of the current BIOS cannot be read (%r).\n", EFI_OUT_OF_RESOURCES);
      return FALSE;
    }
  }
  SetDmiStructureToBuffer(Image);
  if (AsBuilt != NULL) {
    BOOLEAN Changed = CompareMem(AsBuilt, Image + mSaved.Start, StoreSize) != 0;
    CopyMem(Image + mSaved.Start, AsBuilt, StoreSize);
    FreePool(AsBuilt);
    if (Changed) {
      ShowRefusal(u"Error: Direct flash writes the file as it is; the SMBIOS records cannot be kept.\n");
      return FALSE;
    }
  }
  return TRUE;
}
