/** @file
  ROM maps and protected regions: the firmware's platform map (12h), the
  map carried in the image's BVDT block, the whole map (1Eh), the external
  flash-descriptor map (17h), the special-area selection, and the block
  flags that follow from them.
**/
#include "RomMap.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "NormalFlash.h"
#include "SMIWrappers.h"
#include "wFlashConsole.h"

// Gathers the firmware's ROM maps through SMI calls and turns them into the per-block Reserved
// flags in gRom.Blocks. Either the 12h lists or the image's BVDT map fill gRom.Protected, a table
// of inclusive start/end slots in which a zero start marks an unused slot. The 1Eh whole map gives
// the NV-storage and factory-copy ranges and the special-area selection, and the 17h call fills
// the platform and image external maps. MarkReservedBlock or ProcessSecureDataBlock then sets the
// flags, so LoadFlashBlockTable must run first. ReProcessBlock then reopens blocks that a slot
// covers only in part and copies their protected bytes from the running flash into the image.
WFLASH_ROM_STATE gRom;

namespace {

// Status that the SMI calls return on success.
CONST UINT8 kStatusSuccess = 0;
// Entry widths of the raw lists: 12h private (start, size), 12h protected (type, start, size), 1Eh
// (type, start, size, 32-bit attributes), and 17h and BVDT (type, start, size, access byte).
CONST UINT32 kPrivateEntrySize = 8;
CONST UINT32 kProtectedEntrySize = 9;
CONST UINT32 kWholeRawEntrySize = 13;
CONST UINT32 kExternalEntrySize = 10;
CONST UINT32 kBvdtEntrySize = 10;
// Number of records shown per screen before the whole-map listing waits for a key.
CONST UINT32 kWholeRecordsPerPage = 21;
CONST UINT32 kRuleLength = 70;
CONST UINT8 kHookReadRom = 2;

struct TypeName {
  UINT8 Type;
  CONST CHAR16 *Name;
};

CONST TypeName kTypeNames[] = {{0x00, u"PEI"},    {0x01, u"CPU Microcode"}, {0x02, u"Variable"}, {0x03, u"DXE"},
                               {0x04, u"EC"},     {0x05, u"LOGO"},          {0x0F, u"Password"}, {0x10, u"OEM NVS"},
                               {0xFE, u"Private"}};

// Little-endian read done byte by byte, so entries at any alignment can be read.
UINT32 Read32(CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

/** Signatures are kept with '#' for '$' so that a search never finds this copy. **/
VOID Signature(IN CONST CHAR8 *Kept, OUT CHAR8 *Text, IN UINTN Length) {
  CopyMem(Text, Kept, Length);
  Text[0] = '$';
}

/** First offset at or after From where Needle lies in Haystack, or Length when absent. **/
UINT32 FindBytes(CONST UINT8 *Haystack, UINT32 From, UINT32 Length, CONST CHAR8 *Needle, UINT32 NeedleLength) {
  // The NeedleLength guard keeps Length - NeedleLength from wrapping when the haystack is shorter
  // than the needle; in that case nothing is found and Length is returned.
  for (UINT32 Offset = From; NeedleLength <= Length && Offset <= Length - NeedleLength; Offset++) {
    if (CompareMem(Haystack + Offset, Needle, NeedleLength) == 0) {
      return Offset;
    }
  }
  return Length;
}

BOOLEAN ForceFlashType(UINT8 Type) {
  // Types at or beyond WFLASH_FORCE_TYPE_COUNT are never forced.
  return Type < WFLASH_FORCE_TYPE_COUNT && gFlash.Settings.ForceType[Type];
}

// The two output lists of the 12h call: private entries first, protected entries second.
struct MapCall {
  UINT8 *First;
  UINT8 *Second;
};

UINT32 EFIAPI CallPlatformRomMap(VOID *Context) {
  MapCall *Call = (MapCall *)Context;
  // Both lists are zeroed before every call, so an earlier attempt leaves no entries behind.
  ZeroMem(Call->First, ROM_MAP_LIST_SIZE);
  ZeroMem(Call->Second, ROM_MAP_LIST_SIZE);
  return Z4KGetPlatformRomMap(Call->First, ROM_MAP_LIST_SIZE, Call->Second, ROM_MAP_LIST_SIZE);
}

UINT32 EFIAPI CallWholeRomMap(VOID *Context) {
  ZeroMem(Context, ROM_MAP_WHOLE_RAW_SIZE);
  return Z4KGetWholeRomMap((UINT8 *)Context, ROM_MAP_WHOLE_RAW_SIZE);
}

UINT32 EFIAPI CallExternalRomMap(VOID *Context) {
  UINT8 *Buffer = (UINT8 *)Context;
  // One buffer made of two input-size halves: the image goes into the upper half, and
  // SMI_GetExternalRomMap reads both result maps from the start of the buffer.
  return Z4KGetRomRegionTable(Buffer + ROM_MAP_EXTERNAL_INPUT_SIZE, ROM_MAP_EXTERNAL_INPUT_SIZE, Buffer,
                              ROM_MAP_EXTERNAL_INPUT_SIZE);
}

/** Next free slot of the protected region table, or the slot count when full. **/
UINT32 NextFreeSlot() {
  // A slot is free when its start is 0, the same test that every reader of the table uses.
  for (UINT32 Slot = 0; Slot < ROM_MAP_PROTECTED_SLOTS; Slot++) {
    if (gRom.Protected.Start[Slot] == 0) {
      return Slot;
    }
  }
  return ROM_MAP_PROTECTED_SLOTS;
}

VOID FillSlot(UINT32 Slot, UINT8 Type, UINT32 Start, UINT32 End) {
  // When the table is full (NextFreeSlot returned the slot count), the region is dropped without
  // notice.
  if (Slot >= ROM_MAP_PROTECTED_SLOTS) {
    return;
  }
  gRom.Protected.Type[Slot] = Type;
  gRom.Protected.Start[Slot] = Start;
  gRom.Protected.End[Slot] = End;
}

/** Summaries of types 0 to 4 of one external map, logged at detail level. **/
VOID SummarizeExternal(ExternalRomMap *Map, CONST CHAR16 *Title) {
  WriteLog(WFLASH_LOG_DETAIL, Title);
  for (UINT32 Offset = 0; Offset + kExternalEntrySize <= ROM_MAP_EXTERNAL_MAP_SIZE; Offset += kExternalEntrySize) {
    CONST UINT8 *Entry = Map->Map + Offset;
    if (Entry[0] == ROM_MAP_END_TYPE) {
      break;
    }
    WriteLog(WFLASH_LOG_DETAIL, u"TYPE: %2d, Offset: %8x, Size: %8x, Access: %x\n", Entry[0], Read32(Entry + 1),
             Read32(Entry + 5), Entry[9]);
    // Types below ROM_MAP_EXTERNAL_SUMMARY_TYPES have their sizes summed per type, and the access
    // byte kept is the one from the type's last entry.
    if (Entry[0] < ROM_MAP_EXTERNAL_SUMMARY_TYPES) {
      Map->Size[Entry[0]] += Read32(Entry + 5);
      Map->Access[Entry[0]] = Entry[9];
    }
  }
  // The second pass sets a type's access to 0 when any of its entries has access 0: type-1 entries
  // with access 3 and 0 leave 0, in either order.
  for (UINT32 Offset = 0; Offset + kExternalEntrySize <= ROM_MAP_EXTERNAL_MAP_SIZE; Offset += kExternalEntrySize) {
    CONST UINT8 *Entry = Map->Map + Offset;
    if (Entry[0] == ROM_MAP_END_TYPE) {
      break;
    }
    if (Entry[0] < ROM_MAP_EXTERNAL_SUMMARY_TYPES && Entry[9] == 0) {
      Map->Access[Entry[0]] = 0;
    }
  }
}

/** Copy Length bytes of the ROM block at BlockAddress, from Offset within it, into Image. **/
/// Mark the blocks from the one holding Start up to End; KeepOutside leaves blocks outside the selected regions.
VOID SetBlockRange(UINT32 Start, UINT32 End, UINT8 Value, BOOLEAN KeepOutside) {
  // With no block table there is no unit size to align to.
  if (gRom.Blocks.Count == 0) {
    return;
  }
  UINT32 Unit = gRom.Blocks.Blocks[0].Size;
  // The start is rounded down to the size of block 0: Start 0xFFF01800 with 0x1000 blocks marks
  // every block from 0xFFF01000 up to the last one starting at or before End.
  UINT32 First = Start / Unit * Unit;
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    if (Block->Address >= First && Block->Address <= End && !(KeepOutside && Block->OutsideRegion == 1)) {
      Block->Reserved = Value;
    }
  }
}

BOOLEAN MergeFromRom(UINT8 *Image, UINT32 BlockAddress, UINT32 Offset, UINT32 Length) {
  // A whole block is read so that Offset and Length point to the same place in both the block and
  // the image.
  UINT32 Size = gRom.Blocks.Blocks[0].Size;
  UINT8 *Read = (UINT8 *)AllocatePool(Size);
  if (Read == NULL) {
    return FALSE;
  }
  UINT32 Status = SMI_ReadRom(BlockAddress, Size, Read);
  if (Status == kStatusSuccess) {
    // Image holds the full ROM indexed from RomBase, so the block's bytes land at BlockAddress -
    // RomBase; a failed read leaves the image unchanged.
    CopyMem(Image + (BlockAddress - gRom.RomBase) + Offset, Read + Offset, Length);
  }
  FreePool(Read);
  return Status == kStatusSuccess;
}

} // namespace

VOID EFIAPI RomRunReset(VOID) {
  // Clears the per-run progress and result fields; the maps and the block table are left alone.
  gRom.Written = FALSE;
  gRom.PfatCompleted = FALSE;
  gRom.CommonFlashRan = FALSE;
  gRom.CommonFlashAction = 0;
  gRom.OemSecureFlash = FALSE;
  gRom.BytesDone = 0;
  gRom.BlockIndex = 0;
  gRom.Bias = 0;
  gRom.Continuation = 0;
}

BOOLEAN EFIAPI LoadFlashBlockTable(VOID) {
  if (!SMI_GetFlashPartInfo(&gRom.RomSize, &gRom.BlockSize, &gRom.Blocks) || gRom.Blocks.Count == 0) {
    return FALSE;
  }
  // The flash ends at the 4 GiB boundary: a 16 MiB part (0x1000000) starts at 0xFF000000.
  gRom.RomBase = (UINT32)(0x100000000ull - gRom.RomSize);
  return TRUE;
}

BOOLEAN EFIAPI SpecialAreaMode(VOID) {
  // TRUE when any special-area option is set; these are the same options that GetSecureDataMap
  // selects regions by.
  return gFlash.Options.SpecialNvStorage || gFlash.Options.SpecialOemData || gFlash.Options.SpecialVariable ||
         gFlash.Options.SpecialTypeGiven;
}

VOID EFIAPI MarkAllBlocks(IN UINT8 Value) {
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    gRom.Blocks.Blocks[Index].Reserved = Value;
  }
}

VOID EFIAPI MarkBlockRange(IN UINT32 Start, IN UINT32 End, IN UINT8 Value) {
  SetBlockRange(Start, End, Value, FALSE);
}

VOID EFIAPI KeepRegionSelection(IN BOOLEAN Selected) {
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    // With Selected TRUE, each reserved block becomes an outside-region block that SetBlockRange
    // with KeepOutside and OpenSelectedBlocks leave alone; with FALSE every such mark is cleared.
    Block->OutsideRegion = (Selected && Block->Reserved == 1) ? 1 : 0;
  }
}

VOID EFIAPI OpenSelectedBlocks(VOID) {
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    // Opens every block that is not kept outside the selected regions.
    if (Block->OutsideRegion == 0) {
      Block->Reserved = 0;
    }
  }
}

VOID EFIAPI ClearProtectedRegionTable(VOID) {
  ZeroMem(&gRom.Protected, sizeof(gRom.Protected));
}

VOID EFIAPI RomMapTypeName(IN UINT8 Type, OUT CHAR16 *Text) {
  // An unknown type gives an empty name; Text must hold ROM_MAP_TYPE_NAME_CHARS characters.
  Text[0] = 0;
  for (UINTN Index = 0; Index < ARRAY_SIZE(kTypeNames); Index++) {
    if (kTypeNames[Index].Type == Type) {
      StrCpyS(Text, ROM_MAP_TYPE_NAME_CHARS, kTypeNames[Index].Name);
      return;
    }
  }
}

BOOLEAN EFIAPI SMI_GetPlatformRomMap(VOID) {
  WFLASH_TRACE_ENTER("SMI_GetPlatformRomMap");
  CONST WFLASH_SETTINGS *S = &gFlash.Settings;
  ClearProtectedRegionTable();
  // Flash all with protect area: no 12h call is made, the table stays empty, and the NV-storage
  // and factory-copy ranges are opened for writing.
  if (S->Alp) {
    gFlash.Settings.UpdateNvStorage = TRUE;
    gFlash.Settings.UpdateFactoryCopy = TRUE;
    ClearProtectedRegionTable();
    WFLASH_TRACE_LEAVE("SMI_GetPlatformRomMap (Flash all with protect area)");
    return TRUE;
  }
  UINT8 *Lists = (UINT8 *)AllocateZeroPool(2 * ROM_MAP_LIST_SIZE);
  if (Lists == NULL) {
    WFLASH_TRACE_LEAVE("SMI_GetPlatformRomMap (byBiosReturn != QELSA_SUCCESS)");
    return FALSE;
  }
  MapCall Call = {Lists, Lists + ROM_MAP_LIST_SIZE};
  // CallPlatformRomMap fills both lists; on failure nothing is added to the table that was just
  // cleared.
  if (SmiCallWithRetry(CallPlatformRomMap, &Call) != kStatusSuccess) {
    FreePool(Lists);
    WFLASH_TRACE_LEAVE("SMI_GetPlatformRomMap (byBiosReturn != QELSA_SUCCESS)");
    return FALSE;
  }
  if (S->QueryPrivate) {
    ShowMessage(u"        ROM MAP Protection (Private)\r\n");
  }
  // One slot index runs through both lists, so protected entries follow the private ones; the
  // index also advances past skipped entries, which leaves zero slots that every reader treats as
  // unused.
  UINT32 Slot = 0;
  for (UINT32 Offset = 0; Slot < ROM_MAP_PROTECTED_SLOTS && Offset + kPrivateEntrySize <= ROM_MAP_LIST_SIZE;
       Offset += kPrivateEntrySize, Slot++) {
    CONST UINT8 *Entry = Call.First + Offset;
    // The end type is tested on the first byte of the entry's start address, because private
    // entries have no type byte.
    if (Entry[0] == ROM_MAP_END_TYPE) {
      break;
    }
    UINT32 Start = Read32(Entry);
    UINT32 Size = Read32(Entry + 4);
    if (Size == 0) {
      continue;
    }
    // The end is inclusive: start 0xFFF10000 with size 0x2000 ends at 0xFFF11FFF.
    FillSlot(Slot, ROM_MAP_TYPE_PRIVATE, Start, Start + Size - 1);
    if (S->QueryPrivate) {
      ShowMessage(u"  TYPE: FE  DESP:       Private  Addrss: %x  Size: %8x \r\n", Start, Size);
    }
  }
  if (S->QueryProtectMap) {
    ShowMessage(u"        ROM MAP Protection\r\n");
  }
  for (UINT32 Offset = 0; Slot < ROM_MAP_PROTECTED_SLOTS && Offset + kProtectedEntrySize <= ROM_MAP_LIST_SIZE;
       Offset += kProtectedEntrySize, Slot++) {
    CONST UINT8 *Entry = Call.Second + Offset;
    UINT8 Type = Entry[0];
    if (Type == ROM_MAP_END_TYPE) {
      break;
    }
    UINT32 Start = Read32(Entry + 1);
    UINT32 Size = Read32(Entry + 5);
    // Types forced by the settings, and empty entries, are neither kept nor listed.
    if (ForceFlashType(Type) || Size == 0) {
      continue;
    }
    // With ForceAll, a protected region is kept only for the query, or for the variable region
    // when variables are preserved.
    if (!S->ForceAll || S->QueryProtectMap || (S->PreserveVariable && Type == ROM_MAP_TYPE_VARIABLE)) {
      FillSlot(Slot, Type, Start, Start + Size - 1);
    }
    if (S->QueryProtectMap) {
      CHAR16 Name[ROM_MAP_TYPE_NAME_CHARS];
      RomMapTypeName(Type, Name);
      ShowMessage(u"  TYPE: %2x  DESP: %13s  Addrss: %x  Size: %8x \r\n", Type, Name, Start, Size);
    }
  }
  FreePool(Lists);
  WFLASH_TRACE_LEAVE("SMI_GetPlatformRomMap");
  return TRUE;
}

BOOLEAN EFIAPI LoadBvdtRomMap(IN CONST UINT8 *Image, IN UINT32 Length) {
  // Cleared first, so Present stays FALSE whenever the image lacks a complete BVDT block.
  ZeroMem(&gRom.Bvdt, sizeof(gRom.Bvdt));
  if (Image == NULL) {
    return FALSE;
  }
  CHAR8 Bvdt[5], End[10], Qelsa[6];
  Signature("#BVDT", Bvdt, sizeof(Bvdt));
  Signature("#ENDOFBVDT", End, sizeof(End));
  Signature("#QELSA", Qelsa, sizeof(Qelsa));
  // The map counts only with "$BVDT", a later "$ENDOFBVDT" and a "$QELSA" marker between the two;
  // the entries start right after the marker.
  UINT32 Start = FindBytes(Image, 0, Length, Bvdt, sizeof(Bvdt));
  if (Start == Length) {
    return FALSE;
  }
  UINT32 Stop = FindBytes(Image, Start, Length, End, sizeof(End));
  if (Stop == Length) {
    return FALSE;
  }
  UINT32 Marker = FindBytes(Image, Start, Stop, Qelsa, sizeof(Qelsa));
  if (Marker == Stop) {
    return FALSE;
  }
  gRom.Bvdt.Present = TRUE;
  UINT32 Offset = Marker + sizeof(Qelsa);
  // The walk is bounded by ROM_MAP_BVDT_ENTRIES entries and by the image length; entries with zero
  // start and zero size are skipped.
  for (UINT32 Walked = 0; Walked < ROM_MAP_BVDT_ENTRIES && Offset + kBvdtEntrySize <= Length;
       Walked++, Offset += kBvdtEntrySize) {
    CONST UINT8 *Entry = Image + Offset;
    if (Entry[0] == ROM_MAP_END_TYPE) {
      break;
    }
    UINT32 EntryStart = Read32(Entry + 1);
    UINT32 Size = Read32(Entry + 5);
    if (EntryStart == 0 && Size == 0) {
      continue;
    }
    BvdtRomMapEntry *Kept = &gRom.Bvdt.Entries[gRom.Bvdt.Count++];
    Kept->Type = Entry[0];
    Kept->Start = EntryStart;
    Kept->End = EntryStart + Size - 1;
    Kept->Attribute = Entry[9];
  }
  return TRUE;
}

BOOLEAN EFIAPI GetPlatformRomMapBvdt(VOID) {
  WFLASH_TRACE_ENTER("GetPlatformRomMapBvdt");
  CONST WFLASH_SETTINGS *S = &gFlash.Settings;
  // Flash all with protect area leaves the protected table as it is.
  if (S->Alp) {
    WFLASH_TRACE_LEAVE("GetPlatformRomMapBvdt (Flash all with protect area)");
    return TRUE;
  }
  ClearProtectedRegionTable();
  if (S->QueryPlatformInfo) {
    ShowMessage(u"        BVDT Protect/Private Region MAP\r\n");
  }
  UINT32 Slot = 0;
  for (UINT32 Index = 0; Index < gRom.Bvdt.Count; Index++) {
    CONST BvdtRomMapEntry *Entry = &gRom.Bvdt.Entries[Index];
    // Empty entries, and entries whose start equals their end, are neither kept nor listed.
    if ((Entry->Start == 0 && Entry->End == 0) || Entry->Start == Entry->End) {
      continue;
    }
    // Private regions are always kept; other regions only without ForceAll, or the variable region
    // when variables are preserved. Unlike the 12h path, slots are filled with no gaps and the
    // type stored is 0.
    if ((Entry->Type == ROM_MAP_TYPE_PRIVATE || !S->ForceAll ||
         (S->PreserveVariable && Entry->Type == ROM_MAP_TYPE_VARIABLE)) &&
        Slot < ROM_MAP_PROTECTED_SLOTS) {
      FillSlot(Slot++, 0, Entry->Start, Entry->End);
    }
    if (S->QueryPlatformInfo) {
      CHAR16 Name[ROM_MAP_TYPE_NAME_CHARS];
      RomMapTypeName(Entry->Type, Name);
      ShowMessage(u"  TYPE: %2x  DESP: %13s  Addrss: %x  Size: %8x \r\n", Entry->Type, Name, Entry->Start,
                  Entry->End - Entry->Start + 1);
    }
  }
  WFLASH_TRACE_LEAVE("GetPlatformRomMapBvdt");
  return TRUE;
}

BOOLEAN EFIAPI SMI_GetWholeRomMap(OUT WholeRomMapEntry *Entries, IN UINT32 Count) {
  WFLASH_TRACE_ENTER("SMI_GetWholeRomMap");
  BOOLEAN Query = gFlash.Settings.QueryRomMap;
  UINT8 *Raw = (UINT8 *)AllocateZeroPool(ROM_MAP_WHOLE_RAW_SIZE);
  // A NULL caller array and a failed allocation both return FALSE without any message.
  if (Raw == NULL || Entries == NULL) {
    if (Raw != NULL) {
      FreePool(Raw);
    }
    WFLASH_TRACE_LEAVE("SMI_GetWholeRomMap (Address is NULL)");
    return FALSE;
  }
  // A failure is shown on screen only for the -rmp query.
  if (SmiCallWithRetry(CallWholeRomMap, Raw) != kStatusSuccess) {
    if (Query) {
      ShowMessage(u"    SMI_GetWholeRomMap Not Support\r\n");
    }
    FreePool(Raw);
    WFLASH_TRACE_LEAVE("SMI_GetWholeRomMap (byBiosReturn != QELSA_SUCCESS)");
    return FALSE;
  }
  CHAR16 Rule[kRuleLength + 2];
  for (UINT32 Index = 0; Index < kRuleLength; Index++) {
    Rule[Index] = u'=';
  }
  Rule[kRuleLength] = u'\n';
  Rule[kRuleLength + 1] = 0;
  if (Query) {
    ShowMessage(u"Whole Rom Map\r\n");
    ShowMessage(u"%s", Rule);
  }
  // Raw entries are 13 bytes. The walk stops at Count records, at the end of the raw buffer, at
  // the end type or at an entry with zero start and zero size, and leaves later records as the
  // caller zeroed them.
  for (UINT32 J = 0; J < Count && (J + 1) * kWholeRawEntrySize <= ROM_MAP_WHOLE_RAW_SIZE; J++) {
    CONST UINT8 *Entry = Raw + J * kWholeRawEntrySize;
    UINT32 Start = Read32(Entry + 1);
    UINT32 Size = Read32(Entry + 5);
    if (Entry[0] == ROM_MAP_END_TYPE || (Start == 0 && Size == 0)) {
      break;
    }
    WholeRomMapEntry *Record = &Entries[J];
    Record->Type = Entry[0];
    // The offset is taken from RomBase, so LoadFlashBlockTable must have run: start 0xFF100000 in
    // a part based at 0xFF000000 gives 0x100000.
    Record->Offset = Start - gRom.RomBase;
    Record->Size = Size;
    Record->Start = Start;
    Record->End = Start + Size - 1;
    Record->Attributes = Read32(Entry + 9);
    if (Query) {
      ShowMessage(u"Type = %02x, Size = %08x, StartAddr = %08x, Attr = %08x\n", Record->Type, Size, Start,
                  Record->Attributes);
      // Pauses after every 21st record, that is at J = 20, 41 and so on.
      if (J % kWholeRecordsPerPage == kWholeRecordsPerPage - 1) {
        ShowMessage(u"Press Any Key to Continue....\n");
        WaitForKey();
      }
    }
  }
  if (Query) {
    ShowMessage(u"%s", Rule);
  }
  FreePool(Raw);
  WFLASH_TRACE_LEAVE("SMI_GetWholeRomMap");
  return TRUE;
}

BOOLEAN EFIAPI SMI_GetExternalRomMap(IN CONST UINT8 *Image OPTIONAL, IN UINT32 Length) {
  WFLASH_TRACE_ENTER("SMI_GetExternalRomMap");
  // Without an image, or with length 0, the image half of the input stays zero and only the
  // platform map is logged.
  BOOLEAN HasImage = Image != NULL && Length != 0;
  UINT8 *Buffer = (UINT8 *)AllocateZeroPool(2 * ROM_MAP_EXTERNAL_INPUT_SIZE);
  if (Buffer == NULL) {
    WFLASH_TRACE_LEAVE("SMI_GetExternalRomMap (Allocate buffer failed)");
    return FALSE;
  }
  if (HasImage) {
    // A shorter image is passed as it is; the rest of the input stays zero.
    CopyMem(Buffer + ROM_MAP_EXTERNAL_INPUT_SIZE, Image,
            Length < ROM_MAP_EXTERNAL_INPUT_SIZE ? Length : ROM_MAP_EXTERNAL_INPUT_SIZE);
  }
  UINT32 Status = SmiCallWithRetry(CallExternalRomMap, Buffer);
  if (Status != kStatusSuccess) {
    if (gFlash.UpdateDisplay != NULL && gFlash.UpdateDisplay->ShowProgress != NULL) {
      // The failing status goes to the display hook, when one is present, before the call returns.
      gFlash.UpdateDisplay->ShowProgress((UINT8)Status);
    }
    FreePool(Buffer);
    WFLASH_TRACE_LEAVE("SMI_GetExternalRomMap (17h failed)");
    return FALSE;
  }
  // On this processor both maps are made to start with the end type, so every walk finds them
  // empty.
  if (gFlash.KvoProcessor) {
    Buffer[0] = ROM_MAP_END_TYPE;
    Buffer[ROM_MAP_EXTERNAL_MAP_SIZE] = ROM_MAP_END_TYPE;
  }
  // Both maps and their summaries are zeroed before the new maps are copied in.
  ZeroMem(&gRom.PlatformExternal, sizeof(gRom.PlatformExternal));
  ZeroMem(&gRom.ImageExternal, sizeof(gRom.ImageExternal));
  CopyMem(gRom.PlatformExternal.Map, Buffer, ROM_MAP_EXTERNAL_MAP_SIZE);
  CopyMem(gRom.ImageExternal.Map, Buffer + ROM_MAP_EXTERNAL_MAP_SIZE, ROM_MAP_EXTERNAL_MAP_SIZE);
  SummarizeExternal(&gRom.PlatformExternal, u"Platform External Rom Map\n");
  if (HasImage) {
    SummarizeExternal(&gRom.ImageExternal, u"File External Rom Map\n");
  }
  FreePool(Buffer);
  WFLASH_TRACE_LEAVE("SMI_GetExternalRomMap");
  return TRUE;
}

BOOLEAN EFIAPI DumpExternalRomMap(VOID) {
  // Refreshes the maps without an image, then lists the platform map's entries up to the end type.
  if (!SMI_GetExternalRomMap(NULL, 0)) {
    return FALSE;
  }
  for (UINT32 Offset = 0; Offset + kExternalEntrySize <= ROM_MAP_EXTERNAL_MAP_SIZE; Offset += kExternalEntrySize) {
    CONST UINT8 *Entry = gRom.PlatformExternal.Map + Offset;
    UINT8 Type = Entry[0];
    if (Type == ROM_MAP_END_TYPE) {
      break;
    }
    CONST CHAR16 *Name = Type == 0                   ? u"Descriptor"
                         : Type == 1                 ? u"BIOS"
                         : Type == 2                 ? u"ME"
                         : Type == 3                 ? u"GBE"
                         : Type == 4                 ? u"Platform Data"
                         : (Type == 5 || Type == 32) ? u"Ignition ME"
                                                     : u"Chipsetdefined";
    ShowMessage(u"TYPE: %2d  DESP: %14s Offset: %8x Size: %8x  Access: %x\n", Type, Name, Read32(Entry + 1),
                Read32(Entry + 5), Entry[9]);
  }
  return TRUE;
}

BOOLEAN EFIAPI GetProtectRegionInfoForSecureBootFeature(VOID) {
  WFLASH_TRACE_ENTER("GetProtectRegionInfoForSecureBootFeature");
  // Static storage, zeroed on each call so that the walk below stops after the last record.
  STATIC WholeRomMapEntry Records[ROM_MAP_WHOLE_RECORDS];
  ZeroMem(Records, sizeof(Records));
  if (!SMI_GetWholeRomMap(Records, ROM_MAP_WHOLE_RECORDS)) {
    WFLASH_TRACE_LEAVE("GetProtectRegionInfoForSecureBootFeature (Get whole ROM map from QELSA failed)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_TRACE, u"1Eh map\n");
  WriteLog(WFLASH_LOG_TRACE, u"TYPE | StartAddr |  End Addr |    Size   \n");
  WriteLog(WFLASH_LOG_TRACE, u"-----+-----------+-----------+-----------\n");
  // When a type appears more than once, the last record wins; ranges of types that do not appear
  // keep their earlier values.
  for (UINT32 Index = 0; Index < ROM_MAP_WHOLE_RECORDS; Index++) {
    CONST WholeRomMapEntry *Record = &Records[Index];
    if (Record->Start == 0 && Record->Size == 0) {
      break;
    }
    WriteLog(WFLASH_LOG_TRACE, u" %02xh |  %08x |  %08x | %8x\n", Record->Type, Record->Start, Record->End,
             Record->Size);
    if (Record->Type == ROM_MAP_TYPE_NV_STORAGE) {
      gRom.NvStart = Record->Start;
      gRom.NvEnd = Record->Start + Record->Size - 1;
    } else if (Record->Type == ROM_MAP_TYPE_FACTORY_COPY) {
      gRom.FactoryStart = Record->Start;
      gRom.FactoryEnd = Record->Start + Record->Size - 1;
    }
  }
  WFLASH_TRACE_LEAVE("GetProtectRegionInfoForSecureBootFeature");
  return TRUE;
}

VOID EFIAPI GetSecureDataMap(VOID) {
  WFLASH_TRACE_ENTER("GetSecureDataMap");
  // Cleared first, so that unused entries have start 0 and ProcessSecureDataBlock skips them, even
  // when the 1Eh call fails.
  ZeroMem(gRom.SecureData, sizeof(gRom.SecureData));
  STATIC WholeRomMapEntry Records[ROM_MAP_WHOLE_RECORDS];
  ZeroMem(Records, sizeof(Records));
  if (!SMI_GetWholeRomMap(Records, ROM_MAP_WHOLE_RECORDS)) {
    WFLASH_TRACE_LEAVE("GetSecureDataMap (Get whole ROM map from QELSA failed)");
    return;
  }
  CONST WFLASH_OPTIONS *O = &gFlash.Options;
  UINT32 Used = 0;
  UINT32 Dropped = 0;
  for (UINT32 Index = 0; Index < ROM_MAP_WHOLE_RECORDS; Index++) {
    CONST WholeRomMapEntry *Record = &Records[Index];
    if (Record->Start == 0 && Record->Size == 0) {
      break;
    }
    UINT8 Type = Record->Type;
    // A region is selected by the NV-storage, OEM-data or variable option, or by its type number
    // among the given special types.
    BOOLEAN Selected = (Type == ROM_MAP_TYPE_NV_STORAGE && O->SpecialNvStorage) ||
                       (Type == ROM_MAP_TYPE_OEM_DATA && O->SpecialOemData) ||
                       (Type == ROM_MAP_TYPE_VARIABLE && O->SpecialVariable) ||
                       (Type < WFLASH_SPECIAL_TYPE_COUNT && O->SpecialType[Type]);
    if (!Selected) {
      continue;
    }
    // The table keeps the first ROM_MAP_SECURE_DATA_ENTRIES selected regions in map order; any
    // later ones are only counted.
    if (Used == ROM_MAP_SECURE_DATA_ENTRIES) {
      Dropped++;
      continue;
    }
    gRom.SecureData[Used].Type = Type;
    gRom.SecureData[Used].Start = Record->Start;
    gRom.SecureData[Used].Size = Record->Size;
    Used++;
  }
  if (Dropped != 0) {
    // The excess regions are not written; say so rather than drop them unseen.
    ShowMessage(u"Warning: %d selected regions beyond the first %d are not updated.\r\n", Dropped,
                ROM_MAP_SECURE_DATA_ENTRIES);
  }
  WFLASH_TRACE_LEAVE("GetSecureDataMap");
}

VOID EFIAPI ProcessSecureDataBlock(VOID) {
  WFLASH_TRACE_ENTER("ProcessSecureDataBlock");
  // The sense is reversed here: every block starts reserved, only the selected regions are opened,
  // and the protected table is rebuilt from their unaligned edges.
  MarkAllBlocks(1);
  ClearProtectedRegionTable();
  if (gRom.Blocks.Count == 0) {
    WFLASH_TRACE_LEAVE("ProcessSecureDataBlock");
    return;
  }
  UINT32 Unit = gRom.Blocks.Blocks[0].Size;
  for (UINT32 Index = 0; Index < ROM_MAP_SECURE_DATA_ENTRIES; Index++) {
    UINT32 S = gRom.SecureData[Index].Start;
    UINT32 Z = gRom.SecureData[Index].Size;
    // Entries below RomBase cannot be mapped to a block index.
    if (S == 0 || Z == 0 || S < gRom.RomBase) {
      continue;
    }
    UINT64 E = (UINT64)S + Z;
    UINT32 K = (S - gRom.RomBase) / Unit;
    // With 0x1000 blocks, RomBase 0xFFF00000, start 0xFFF01800 and size 0x2000: K is 1 and the
    // start is unaligned, so slot 0xFFF01000 to 0xFFF017FF protects the bytes before the region
    // and K becomes 2. Block 1 stays reserved until ReProcessBlock opens it and restores those
    // bytes from the flash.
    if (S % Unit != 0) {
      FillSlot(NextFreeSlot(), 0, S / Unit * Unit, S - 1);
      K++;
    }
    // Last is the block holding the final byte: (0xFFF037FF - RomBase) / 0x1000 = 3, so blocks 2
    // and 3 are opened.
    UINT32 Last = (UINT32)((E - 1 - gRom.RomBase) / Unit);
    for (UINT32 Block = K; Block <= Last && Block < gRom.Blocks.Count; Block++) {
      gRom.Blocks.Blocks[Block].Reserved = 0;
    }
    // An unaligned end protects the rest of its block: E = 0xFFF03800 adds the slot 0xFFF03800 to
    // 0xFFF03FFF inside the opened block 3.
    if (E % Unit != 0) {
      FillSlot(NextFreeSlot(), 0, (UINT32)E, (UINT32)(((E - 1) / Unit + 1) * Unit - 1));
    }
  }
  WFLASH_TRACE_LEAVE("ProcessSecureDataBlock");
}

VOID EFIAPI MarkReservedBlock(VOID) {
  WFLASH_TRACE_ENTER("MarkReservedBlock");
  for (UINT32 Slot = 0; Slot < ROM_MAP_PROTECTED_SLOTS; Slot++) {
    // Every used slot reserves each block it touches, partial blocks included; ReProcessBlock
    // later reopens the partial ones.
    if (gRom.Protected.Start[Slot] != 0) {
      MarkBlockRange(gRom.Protected.Start[Slot], gRom.Protected.End[Slot], 1);
    }
  }
  // Flash all with protect area: only the firmware's protected regions count.
  if (gFlash.Settings.Alp) {
    return;
  }
  // Clearing the shared flag drops the secure-boot protection of NV storage for the rest of the
  // run.
  if (gFlash.Settings.SkipSecureBootNv) {
    gRom.SecureBootProtectsNv = FALSE;
  }
  // An empty range (0 to 0) marks no block: no block starts at address 0.
  if (gFlash.Settings.UpdateNvStorage) {
    // These steps run after the slots, so opening NV storage overrides any protected slot over the
    // same blocks.
    MarkBlockRange(gRom.NvStart, gRom.NvEnd, 0);
  } else if (gRom.SecureBootProtectsNv) {
    MarkBlockRange(gRom.NvStart, gRom.NvEnd, 1);
  }
  if (gFlash.Settings.UpdateFactoryCopy) {
    MarkBlockRange(gRom.FactoryStart, gRom.FactoryEnd, 0);
  }
  WFLASH_TRACE_LEAVE("MarkReservedBlock");
}

BOOLEAN EFIAPI ReProcessBlock(IN OUT UINT8 *Image) {
  WFLASH_TRACE_ENTER("ReProcessBlock");
  // The hook point is signalled on every call, even when there is nothing to merge.
  SMI_ApHookPoint(kHookReadRom);
  if (gRom.Blocks.Count == 0 || Image == NULL) {
    WFLASH_TRACE_LEAVE("ReProcessBlock");
    return TRUE;
  }
  UINT32 B = gRom.Blocks.Blocks[0].Size;
  BOOLEAN Ok = TRUE;
  for (UINT32 Slot = 0; Slot < ROM_MAP_PROTECTED_SLOTS; Slot++) {
    UINT32 S = gRom.Protected.Start[Slot];
    UINT32 E = gRom.Protected.End[Slot];
    if (S == 0) {
      continue;
    }
    // A slot covering whole blocks keeps them reserved from MarkReservedBlock; the 64-bit sum
    // stops E = 0xFFFFFFFF from wrapping to 0.
    if (S % B == 0 && ((UINT64)E + 1) % B == 0) {
      continue;
    }
    // A one-region image leaves the blocks outside its region as they are, partial or not.
    SetBlockRange(S, E, 0, TRUE);
    // First and Last are the first and last blocks from the one holding S up to E; the walk stops
    // at the first block that starts past E.
    UINT32 Floor = S / B * B;
    UINT32 First = gRom.Blocks.Count;
    UINT32 Last = gRom.Blocks.Count;
    for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
      UINT32 Address = gRom.Blocks.Blocks[Index].Address;
      if (Address > E) {
        break;
      }
      if (Address >= Floor) {
        if (First == gRom.Blocks.Count) {
          First = Index;
        }
        Last = Index;
      }
    }
    if (First == gRom.Blocks.Count) {
      continue;
    }
    FlashBlock *Blocks = gRom.Blocks.Blocks;
    // A block whose protected bytes could not be read keeps its contents:
    // writing it would put the image's bytes over the protected ones.
    if (First == Last) {
      // One block only: its protected bytes at offset S % B are copied from the flash into the
      // image, so writing the opened block keeps them. For example, S 0xFFF01200 and E 0xFFF012FF
      // with 0x1000 blocks copy 0x100 bytes at offset 0x200.
      if (!MergeFromRom(Image, Blocks[First].Address, S % B, E - S + 1)) {
        Blocks[First].Reserved = 1;
        Ok = FALSE;
      }
      continue;
    }
    UINT32 From = First;
    if (S % B != 0) {
      // Head block: the bytes from S to the block's end, which for S = 0xFFF01800 is 0x800 bytes
      // at offset 0x800.
      if (!MergeFromRom(Image, Blocks[First].Address, S % B, Blocks[First].Address + B - S)) {
        Blocks[First].Reserved = 1;
        Ok = FALSE;
      }
      From = First + 1;
    }
    // Blocks lying wholly inside the slot stay reserved and are not written.
    for (UINT32 Index = From; Index < Last; Index++) {
      Blocks[Index].Reserved = 1;
    }
    // Tail block: merged from its start through E when E + 1 is unaligned; otherwise it lies
    // wholly inside the slot and is reserved.
    if (((UINT64)E + 1) % B != 0) {
      if (!MergeFromRom(Image, Blocks[Last].Address, 0, E - Blocks[Last].Address + 1)) {
        Blocks[Last].Reserved = 1;
        Ok = FALSE;
      }
    } else {
      Blocks[Last].Reserved = 1;
    }
  }
  WFLASH_TRACE_LEAVE(Ok ? "ReProcessBlock" : "ReProcessBlock (Read ROM failed, block kept)");
  return Ok;
}
