/** @file
  Single-region updates. The firmware updates the native ME, ISH and PDT on
  its own once it has the image (32h); the tool polls the percentage. One
  protected region type is written from a buffer with the normal write.
**/
#include "SingleRegion.h"

#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <QelsaFunctions.h>
#include <Qelsa.h>
#include "NormalFlash.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "wFlashConsole.h"

namespace {

CONST UINTN kPollStallUs = 1000000;
CONST UINT32 kZeroPollsForSmall = 3;
CONST UINT8 kFullPercent = 100;
CONST UINTN kErrorTextChars = 80;

CONST CHAR16 *kMeCompleted = u"                           Updating Native ME completed.\r\n";
CONST CHAR16 *kMeFailed = u"                           Updating Native ME failed.\r\n";

CONST UINT8 *BlockData(CONST WFLASH_EMBEDDED_BLOCK *Block) {
  return (CONST UINT8 *)Block + sizeof(WFLASH_EMBEDDED_BLOCK);
}

BOOLEAN HasData(CONST WFLASH_EMBEDDED_BLOCK *Block) {
  return Block != NULL && Block->DataSize != 0;
}

/// The native ME image through 32h with the extra parameters in the header's first field, chunk by chunk.
BOOLEAN SendMeWithExtra(CONST UINT8 *Image, UINT32 Length, CONST UINT8 *Extra) {
  UINT32 CommandPages = QelsaGetState()->Reported.CommandSize / QELSA_PAGE_SIZE * QELSA_PAGE_SIZE;
  UINT32 ChunkSize =
      CommandPages > QELSA_32H_HEADER_SIZE ? CommandPages - QELSA_32H_HEADER_SIZE : SMI_32H_DEFAULT_CHUNK;
  for (UINT32 Offset = 0; Offset < Length;) {
    UINT32 Part = Length - Offset < ChunkSize ? Length - Offset : ChunkSize;
    if (!FuncUpdateQelsa32h(SMI_32H_TYPE_NATIVE_ME, Length, Part, Image + Offset, Extra, NULL, NULL)) {
      return FALSE;
    }
    Offset += Part;
  }
  return TRUE;
}

/// The firmware's record of the failed call, printed once.
VOID ShowFirmwareError() {
  CHAR16 Text[kErrorTextChars];
  if (SMI_GetLastErrorText(Text, kErrorTextChars, TRUE)) {
    ShowMessage(u"%s\r\n", Text);
  }
}

} // namespace

CONST CHAR16 *EFIAPI Qelsa32hTypeName(IN UINT8 Type) {
  return Type == QELSA32H_TYPE_ISH ? u"ISH" : Type == QELSA32H_TYPE_PDT ? u"PDT" : u"Unknown";
}

BOOLEAN EFIAPI UpdateNativeMe(IN CONST UINT8 *Image, IN UINT32 Length, IN CONST UINT8 *Extra OPTIONAL,
                              IN UINT32 ExtraLength) {
  WFLASH_TRACE_ENTER("UpdateNativeMe");
  BOOLEAN Sent = Extra != NULL && ExtraLength > QELSA32H_EXTRA_MIN ? SendMeWithExtra(Image, Length, Extra)
                                                                   : SMI_WriteIntelNativeMe(Image, Length);
  if (!Sent) {
    WFLASH_TRACE_LEAVE("UpdateNativeMe (Update filed)");
    return FALSE;
  }
  UINT8 Percent = 0;
  while (Percent < kFullPercent && SMI_QueryUpdatePercentage(&Percent)) {
    ShowProgressText(u"\r                           Updating Native ME %d%%", Percent);
    gBS->Stall(kPollStallUs);
  }
  if (Percent < kFullPercent) {
    WFLASH_TRACE_LEAVE("UpdateNativeMe (failed)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("UpdateNativeMe");
  return TRUE;
}

BOOLEAN EFIAPI UpdateCommonQelsa32h(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT8 Type) {
  WFLASH_TRACE_ENTER("UpdateCommonQelsa32h");
  CONST CHAR16 *Name = Qelsa32hTypeName(Type);
  if (!SMI_WriteQelsa32h(Type, Image, Length)) {
    WFLASH_TRACE_LEAVE("UpdateCommonQelsa32h (Update filed)");
    return FALSE;
  }
  UINT8 Percent = 0;
  UINT32 ZeroPolls = 0;
  while (Percent < kFullPercent && SMI_QueryUpdatePercentage(&Percent)) {
    ShowProgressText(u"\r                           Updating %s %d%%", Name, Percent);
    // A small image may be done before the firmware ever reports a percentage.
    if (Percent == 0 && ++ZeroPolls == kZeroPollsForSmall && Length <= QELSA32H_SMALL_IMAGE) {
      Percent = kFullPercent;
      ShowProgressText(u"\r                           Updating %s %d%%", Name, Percent);
      break;
    }
    gBS->Stall(kPollStallUs);
  }
  if (Percent < kFullPercent) {
    WFLASH_TRACE_LEAVE("UpdateCommonQelsa32h (failed)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("UpdateCommonQelsa32h");
  return TRUE;
}

VOID EFIAPI RunNativeMeFlash(IN CONST WFLASH_EMBEDDED_BLOCK *Me, IN CONST WFLASH_EMBEDDED_BLOCK *Extra) {
  if (!HasData(Me)) {
    return;
  }
  WFLASH_TRACE_ENTER("RunNativeMeFlash");
  WriteLog(WFLASH_LOG_DETAIL, u"Flash Native ME By QELSA 32H\r\n");
  BOOLEAN WithExtra = Extra != NULL && Extra->DataSize > QELSA32H_EXTRA_MIN;
  if (UpdateNativeMe(BlockData(Me), Me->DataSize, WithExtra ? BlockData(Extra) : NULL,
                     WithExtra ? Extra->DataSize : 0)) {
    ShowProgressText(u"\r%s", kMeCompleted);
  } else {
    ShowMessage(u"%s", kMeFailed);
    ShowFirmwareError();
  }
  WFLASH_TRACE_LEAVE("UefdIrureMain(Update Native ME Only)");
}

VOID EFIAPI RunCommonQelsa32hFlash(IN CONST WFLASH_EMBEDDED_BLOCK *Item, IN UINT8 Type) {
  if (!HasData(Item)) {
    return;
  }
  WFLASH_TRACE_ENTER("RunCommonQelsa32hFlash");
  CONST CHAR16 *Name = Qelsa32hTypeName(Type);
  WriteLog(WFLASH_LOG_DETAIL, u"Flash %s By QELSA 32H\r\n", Name);
  BOOLEAN Done = UpdateCommonQelsa32h(BlockData(Item), Item->DataSize, Type);
  ShowProgressText(u"\r\n");
  if (Done) {
    ShowProgressText(u"\r                           Updating %s completed.\r\n", Name);
  } else {
    ShowMessage(u"                           Updating %s failed.\r\n", Name);
    ShowFirmwareError();
  }
  WFLASH_TRACE_LEAVE("UefdIrureMain(Update QELSA 32H Only)");
}

VOID EFIAPI RunSingleRegionUpdates(VOID) {
  RunNativeMeFlash(gFlash.Blocks[WFlashBlockMeImage], gFlash.Blocks[WFlashBlockOemId]);
  RunCommonQelsa32hFlash(gFlash.Blocks[WFlashBlockIshImage], QELSA32H_TYPE_ISH);
  RunCommonQelsa32hFlash(gFlash.Blocks[WFlashBlockPdtImage], QELSA32H_TYPE_PDT);
}

namespace {

/// The next usable slot of Type from *Slot on, in table order; *Slot is left just behind it.
BOOLEAN NextRegion(UINT8 Type, UINT32 *Slot, UINT32 *Start, UINT32 *End) {
  for (; *Slot < ROM_MAP_PROTECTED_SLOTS && gRom.Protected.Type[*Slot] != ROM_MAP_END_TYPE; (*Slot)++) {
    *Start = gRom.Protected.Start[*Slot];
    *End = gRom.Protected.End[*Slot];
    if (*Start != 0 && gRom.Protected.Type[*Slot] == Type && *End >= *Start && *Start >= gRom.RomBase) {
      (*Slot)++;
      return TRUE;
    }
  }
  return FALSE;
}

/// Bytes of the protected regions of Type, walking the table as the firmware filled it.
UINT64 RegionBytesOfType(UINT8 Type) {
  UINT64 Total = 0;
  UINT32 Start, End;
  for (UINT32 Slot = 0; NextRegion(Type, &Slot, &Start, &End);) {
    Total += (UINT64)End - Start + 1;
  }
  return Total;
}

/// The blocks a region touches take the ROM's bytes first, so bytes of a shared block outside it stay.
BOOLEAN KeepRomAround(UINT32 Start, UINT32 End) {
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    CONST FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    if (Block->Address > End || (UINT64)Block->Address + Block->Size <= Start) {
      continue;
    }
    if (SMI_ReadRom(Block->Address, Block->Size, gFlash.m_pbyNewBiosImage + (Block->Address - gRom.RomBase)) != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

/// Fill the regions of Type in table order from Data and open their blocks.
BOOLEAN PlaceRegions(UINT8 Type, CONST UINT8 *Data, UINT32 Length) {
  MarkAllBlocks(1);
  UINT32 Start, End;
  // Every block is read back before any region is filled: two regions may share a block, and
  // reading it again for the second would undo the first one's bytes.
  for (UINT32 Slot = 0; NextRegion(Type, &Slot, &Start, &End);) {
    if (!KeepRomAround(Start, End)) {
      return FALSE;
    }
  }
  UINT32 Used = 0;
  for (UINT32 Slot = 0; NextRegion(Type, &Slot, &Start, &End);) {
    UINT64 Size = (UINT64)End - Start + 1;
    UINT32 Take = Length - Used < Size ? Length - Used : (UINT32)Size;
    CopyMem(gFlash.m_pbyNewBiosImage + (Start - gRom.RomBase), Data + Used, Take);
    Used += Take;
    MarkBlockRange(Start, End, 0);
  }
  return TRUE;
}

} // namespace

BOOLEAN EFIAPI UpdataSpecificProtectBlockByBuffer(IN UINT8 Type, IN CONST UINT8 *Data, IN UINT32 Length) {
  WFLASH_TRACE_ENTER("UpdataSpecificProtectBlockByBuffer");
  if (Data == NULL || Length == 0) {
    ShowRefusal(u"Error: The image holds no data for the protected regions.\r\n");
    WFLASH_TRACE_LEAVE("UpdataSpecificProtectBlockByBuffer (Invalid parameter)");
    return FALSE;
  }
  if (!SMI_GetPlatformRomMap() || !LoadFlashBlockTable()) {
    WFLASH_TRACE_LEAVE("UpdataSpecificProtectBlockByBuffer");
    return FALSE;
  }
  UINT64 Total = RegionBytesOfType(Type);
  WriteLog(WFLASH_LOG_TRACE, u"Type 0x%02x (Image = 0x%x, Platform = 0x%x)\n", Type, Length, (UINT32)Total);
  if (Total == 0) {
    ShowRefusal(u"Error: The platform has no protected region of type 0x%02X.\r\n", Type);
  } else if (Total < Length) {
    ShowRefusal(u"Error: The image is larger than the protected regions of type 0x%02X.\r\n"
                u"       (image 0x%X bytes, regions 0x%X bytes)\r\n",
                Type, Length, (UINT32)Total);
  }
  if (Total < Length) {
    WFLASH_TRACE_LEAVE("UpdataSpecificProtectBlockByBuffer (image size too big)");
    return FALSE;
  }
  if (!PlaceRegions(Type, Data, Length) || !RunNormalFlash(gFlash.m_pbyNewBiosImage, gRom.RomSize)) {
    WFLASH_TRACE_LEAVE("UpdataSpecificProtectBlockByBuffer (flash failed)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("UpdataSpecificProtectBlockByBuffer");
  return TRUE;
}
