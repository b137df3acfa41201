/** @file
  FDM comparison: the image's flash device map against the running ROM's.
  A different map means that region contents kept across the update may land
  in the wrong place, so the user is asked, and the flash goes on only as a
  full flash that the firmware allows.
**/
#include "FdmCompare.h"
#include <Fdm.h>
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "RomMap.h"
#include "wFlashConsole.h"

namespace {

// Besides the match byte, CompareFdmHeader compares these three header fields as 32-bit values;
// any difference makes the maps different.
CONST UINT32 kHeaderFields[] = {FDM_SIZE_OFFSET, FDM_HEADER_LENGTH_OFFSET, FDM_ENTRY_SIZE_OFFSET};
// FdmCompareWithScreen blanks at most this many rows after a "continue" answer, which is room for
// the warning lines plus the question.
CONST UINTN kDialogLines = 8;

// The map may sit at any byte offset in the image or ROM copy, so fields are read unaligned.
UINT32 Read32(CONST UINT8 *Bytes) {
  return ReadUnaligned32((CONST UINT32 *)Bytes);
}

UINT64 Read64(CONST UINT8 *Bytes) {
  return ReadUnaligned64((CONST UINT64 *)Bytes);
}

/** Stable insertion sort of entry pointers by region offset. **/
VOID SortByRegion(CONST UINT8 **Entries, UINT32 Count) {
  // Each entry moves left past every earlier entry with a larger region offset, e.g. offsets 30,
  // 10, 20 become 10, 20, 30; the strict ">" keeps entries with equal offsets in their first
  // order, so two maps listing the same regions in different orders still line up pair by pair.
  for (UINT32 Index = 1; Index < Count; Index++) {
    CONST UINT8 *Moving = Entries[Index];
    UINT64 Key = Read64(Moving + FDM_ENTRY_REGION_OFFSET);
    UINT32 At = Index;
    while (At > 0 && Read64(Entries[At - 1] + FDM_ENTRY_REGION_OFFSET) > Key) {
      Entries[At] = Entries[At - 1];
      At--;
    }
    Entries[At] = Moving;
  }
}

CONST UINT8 **SortedEntries(CONST UINT8 *Fdm, UINT32 Count) {
  // At least one pointer is requested even for an empty map; the array holds pointers into Fdm and
  // only the array itself belongs to the caller.
  CONST UINT8 **Entries = (CONST UINT8 **)AllocatePool((Count == 0 ? 1 : Count) * sizeof(CONST UINT8 *));
  if (Entries != NULL) {
    for (UINT32 Index = 0; Index < Count; Index++) {
      Entries[Index] = FdmEntry(Fdm, Index);
    }
    SortByRegion(Entries, Count);
  }
  return Entries;
}

/** The question under the warning: 0 to continue, FDM_RESULT_USER_NO for no. **/
UINT32 AskUser(CONST CHAR16 *CONST *Lines, UINTN Count) {
  // The warning lines are shown even when no question follows.
  for (UINTN Index = 0; Index < Count; Index++) {
    ShowMessage(u"%s", Lines[Index]);
  }
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  if (!S.FdmQueryUser) {
    return FDM_RESULT_CONTINUE;
  }
  ShowMessage(u"                       Do you want to continue?");
  ShowMessage(u"(Y/N): ");
  if (S.AutoYes) {
    ShowMessage(u"Y\n");
    return FDM_RESULT_CONTINUE;
  }
  // Keys other than Y or N are ignored, and the loop waits for another key.
  for (;;) {
    CHAR16 Key = WaitForKey().UnicodeChar;
    if (Key == u'Y' || Key == u'y' || Key == u'N' || Key == u'n') {
      ShowMessage(u"%c\n", Key);
      return (Key == u'Y' || Key == u'y') ? FDM_RESULT_CONTINUE : FDM_RESULT_USER_NO;
    }
  }
}

/**
  The platform's map: as many bytes as the image's, from the memory-mapped ROM.
  Valid only when its own header says it fits them.
**/
BOOLEAN ReadPlatformFdm(UINT32 Base, UINT32 Offset, UINT8 *Buffer, UINT32 Length) {
  // The sum is taken in 64 bits so a map reaching past 4 GiB is refused rather than wrapping: Base
  // FF000000h, Offset 00F00000h and Length 00200000h end at 1_00100000h, so the read is refused.
  UINT64 Address = (UINT64)Base + Offset;
  if (Address + Length > BASE_4GB) {
    return FALSE;
  }
  for (UINT32 Index = 0; Index < Length; Index++) {
    Buffer[Index] = MmioRead8((UINTN)(Address + Index));
  }
  // The checks run in order, so FdmSize and the region check only read a header that is long
  // enough and that IsFdmHeaderValid accepted.
  return Length >= FDM_NEW_HEADER_SIZE && IsFdmHeaderValid(Buffer) && FdmSize(Buffer) <= Length &&
         FdmRegionsConsistent(Buffer);
}

/** Full flash: every protected area, the NV storage and the factory copy are written. **/
VOID SwitchToFullFlash() {
  gFlash.Settings.Alp = TRUE;
  SMI_GetPlatformRomMap();
}

} // namespace

UINT32 EFIAPI CompareFdmHeader(IN CONST UINT8 *ImageFdm, IN CONST UINT8 *PlatformFdm) {
  // A header difference returns at once; entries are then never compared.
  if (ImageFdm[FDM_MATCH_BYTE_OFFSET] != PlatformFdm[FDM_MATCH_BYTE_OFFSET]) {
    return FDM_RESULT_DIFFERENT;
  }
  for (UINTN Index = 0; Index < ARRAY_SIZE(kHeaderFields); Index++) {
    if (Read32(ImageFdm + kHeaderFields[Index]) != Read32(PlatformFdm + kHeaderFields[Index])) {
      return FDM_RESULT_DIFFERENT;
    }
  }
  return 0;
}

UINT32 EFIAPI CompareFdmEntry(IN CONST UINT8 *ImageEntry, IN CONST UINT8 *PlatformEntry) {
  // Offset and size mismatches are logged apart from attribute or GUID mismatches, so the trace
  // tells which kind of difference was found.
  if (Read64(ImageEntry + FDM_ENTRY_REGION_OFFSET) != Read64(PlatformEntry + FDM_ENTRY_REGION_OFFSET) ||
      Read64(ImageEntry + FDM_ENTRY_REGION_SIZE) != Read64(PlatformEntry + FDM_ENTRY_REGION_SIZE)) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() FDM entry offset or size dose not equal!\n", __FILE__, __LINE__,
             __func__);
    return FDM_RESULT_DIFFERENT;
  }
  if (Read64(ImageEntry + FDM_ENTRY_ATTRIBUTES) != Read64(PlatformEntry + FDM_ENTRY_ATTRIBUTES) ||
      CompareMem(ImageEntry + FDM_ENTRY_TYPE_OFFSET, PlatformEntry + FDM_ENTRY_TYPE_OFFSET, FDM_ENTRY_GUID_SIZE) != 0 ||
      CompareMem(ImageEntry + FDM_ENTRY_ID_OFFSET, PlatformEntry + FDM_ENTRY_ID_OFFSET, FDM_ENTRY_GUID_SIZE) != 0) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() FDM entry type or id or atrribs dose not equal!\n", __FILE__, __LINE__,
             __func__);
    return FDM_RESULT_DIFFERENT;
  }
  return 0;
}

UINT32 EFIAPI CompareBothFdm(IN CONST UINT8 *ImageFdm, IN CONST UINT8 *PlatformFdm) {
  if (CompareFdmHeader(ImageFdm, PlatformFdm) != 0) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() FDM header dose not match!\n", __FILE__, __LINE__, __func__);
    return FDM_RESULT_DIFFERENT;
  }
  // Equal counts are required before sorting, since entries are then paired by index.
  UINT32 ImageCount = FdmEntryCount(ImageFdm);
  UINT32 PlatformCount = FdmEntryCount(PlatformFdm);
  if (ImageCount != PlatformCount) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() FDM entry size dosen't equal(Images=%d, Runtimes=%d)!\n", __FILE__,
             __LINE__, __func__, ImageCount, PlatformCount);
    return FDM_RESULT_DIFFERENT;
  }
  CONST UINT8 **ImageEntries = SortedEntries(ImageFdm, ImageCount);
  CONST UINT8 **PlatformEntries = SortedEntries(PlatformFdm, PlatformCount);
  UINT32 Result = 0;
  // A failed allocation counts as a difference, so the user is still asked rather than the maps
  // passing as equal.
  if (ImageEntries == NULL || PlatformEntries == NULL) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() Allocate buffer fail!\n", __FILE__, __LINE__, __func__);
    Result = FDM_RESULT_DIFFERENT;
  }
  // Sorted entries are compared pairwise and the loop stops at the first mismatch.
  for (UINT32 Index = 0; Result == 0 && Index < ImageCount; Index++) {
    Result = CompareFdmEntry(ImageEntries[Index], PlatformEntries[Index]);
  }
  // Either array may be NULL after a partial allocation failure; only the ones that were allocated
  // are freed.
  if (ImageEntries != NULL) {
    FreePool(ImageEntries);
  }
  if (PlatformEntries != NULL) {
    FreePool(PlatformEntries);
  }
  return Result;
}

UINT32 EFIAPI CompareImageFdmWithPlatform(IN CONST UINT8 *Image, IN UINT32 Size, IN UINT32 Base) {
  // With the comparison off, the ROM is never read.
  if (!gFlash.Settings.FdmCompare) {
    return FDM_RESULT_CONTINUE;
  }
  CONST UINT8 *ImageFdm = NULL;
  // An image without a map gets the warning and the question, but never a switch to full flash.
  if (Image == NULL || SearchFdmSignature(Image, Size, &ImageFdm) != FDM_FOUND) {
    CONST CHAR16 *Lines[] = {u"                                 Warning\n",
                             u"                 FDM region in the BIOS image does not find.\n"};
    return AskUser(Lines, ARRAY_SIZE(Lines));
  }
  if (!FdmRegionsConsistent(ImageFdm)) {
    // An image whose own map overlaps or wraps cannot say which bytes belong where: no question can fix that.
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() FDM regions of the image overlap or wrap!\n", __FILE__, __LINE__,
             __func__);
    ShowRefusal(u"Error: FDM regions of the image overlap or wrap.\n");
    return FDM_RESULT_IMAGE_INVALID;
  }
  // The platform map is read from Base at the same offset as the image's map, on the assumption
  // that both ROMs use the same layout.
  UINT32 Offset = (UINT32)(ImageFdm - Image);
  UINT32 Length = FdmSize(ImageFdm);
  // Room for a whole header even when the image's map is shorter than the newer form.
  UINT32 ReadLength = Length < FDM_NEW_HEADER_SIZE ? FDM_NEW_HEADER_SIZE : Length;
  UINT8 *PlatformFdm = (UINT8 *)AllocateZeroPool(ReadLength);
  if (PlatformFdm == NULL) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() Allocate memory failure!\n", __FILE__, __LINE__, __func__);
    return FDM_RESULT_NO_MEMORY;
  }
  UINT32 Result = 0;
  // A platform map that cannot be read, or whose header is invalid, is treated the same as a
  // differing map.
  if (!ReadPlatformFdm(Base, Offset, PlatformFdm, ReadLength)) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() Not valid FDM region from platform!\n", __FILE__, __LINE__, __func__);
    Result = FDM_RESULT_DIFFERENT;
  }
  WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() FDM region offset = 0x%X, base address = 0x%08X\n", __FILE__, __LINE__,
           __func__, Offset, Base);
  if (Result == 0) {
    Result = CompareBothFdm(ImageFdm, PlatformFdm);
  }
  if (Result != 0) {
    WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() Regions in the BIOS image and the onboard ROM do not match.\n", __FILE__,
             __LINE__, __func__);
    CONST CHAR16 *Lines[] = {u"                                 Warning\n",
                             u"          Regions in the BIOS image and the onboard ROM do not match.\n",
                             u"                 All changes to BIOS settings will be lost.\n"};
    Result = AskUser(Lines, ARRAY_SIZE(Lines));
    // A "continue" answer on differing maps leads to a full flash only where AlpPermitted allows
    // it; otherwise the result becomes FDM_RESULT_ALP_REFUSED. A "no" answer is returned as it
    // stands.
    if (Result == FDM_RESULT_CONTINUE) {
      if (gFlash.Settings.AlpPermitted) {
        SwitchToFullFlash();
      } else {
        Result = FDM_RESULT_ALP_REFUSED;
      }
    }
  }
  FreePool(PlatformFdm);
  return Result;
}

UINT32 EFIAPI FdmCompareWithScreen(IN CONST UINT8 *Image, IN UINT32 Size, IN UINT32 Base) {
  // The row is noted before the dialog; without a console or its Mode, nothing is cleared
  // afterwards.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST != NULL ? gST->ConOut : NULL;
  INT32 Row = (Out != NULL && Out->Mode != NULL) ? Out->Mode->CursorRow : 0;
  UINT32 Result = CompareImageFdmWithPlatform(Image, Size, Base);
  // Only a "continue" that printed lines is wiped, so refusals and errors stay on screen.
  if (Result == FDM_RESULT_CONTINUE && Out != NULL && Out->Mode != NULL && Out->Mode->CursorRow > Row) {
    INT32 Used = Out->Mode->CursorRow - Row;
    CHAR16 Blank[WFLASH_SCREEN_COLUMNS + 1];
    for (UINTN Index = 0; Index < WFLASH_SCREEN_COLUMNS; Index++) {
      Blank[Index] = u' ';
    }
    Blank[WFLASH_SCREEN_COLUMNS] = 0;
    // Example: the dialog starts at row 10 and the cursor ends at row 15, so rows 10 to 14 are
    // blanked and the cursor returns to row 10.
    for (INT32 Line = 0; Line < Used && (UINTN)Line < kDialogLines; Line++) {
      Out->SetCursorPosition(Out, 0, (UINTN)(Row + Line));
      Out->OutputString(Out, Blank);
    }
    Out->SetCursorPosition(Out, 0, (UINTN)Row);
  }
  return Result;
}
