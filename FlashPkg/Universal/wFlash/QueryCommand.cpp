/** @file
  The ROM map queries, the save of the current firmware to a file and the
  run that hands extra data to the firmware.
**/
#include "QueryCommand.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Guid/FileInfo.h>
#include "Completion.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "SglPackageBrick/SglPackage.h"
#include "ShellUpdate.h"
#include "UpdatePrep.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

// Answers the query switches, saves the running flash (whole, or only the BIOS region of the
// descriptor map) into a file, and passes extra-data values to the firmware. Reads go through
// ReadOnboard, which a caller uses twice: first with no buffer to learn the size, then with a
// buffer of that size. GetPlatformBiosRegion runs the 17h call to refresh gRom.PlatformExternal
// before it looks for the BIOS entry, so a region read depends on that shared state. AppCmdQuery
// either builds each -edt value with GetDataBuffer_Edt and sends it as a 41h announcement followed
// by 42h pieces, or runs the shell update with the loaded file.
CONST UINTN kPathChars = 512;

// Hides the cursor around the flash read and shows it again afterwards; does nothing when no
// console output exists.
VOID ShowCursor(BOOLEAN Visible) {
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->EnableCursor(gST->ConOut, Visible);
  }
}

/** A fresh screen for a command's own output; hosted runs keep the caller's. **/
VOID ResetScreen() {
  if (!gFlash.Hosted && !gFlash.Settings.Quiet && gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
}

// Each external-map entry is 10 bytes: a type byte, a 32-bit offset at +1, a 32-bit size at +5 and
// an access byte at +9.
CONST UINT32 kExternalEntrySize = 10;

// GetOnboardBiosImage and GetOnboardBiosOnlyImage share this shape, so ReadCurrentRomToFile can
// pick one and call it twice.
typedef EFI_STATUS(EFIAPI *ONBOARD_READ)(UINT8 *Buffer, UINT32 *Size);

/** Both reads: prepare, report the size or read Length bytes from Start with the given reader. **/
EFI_STATUS ReadOnboard(CONST CHAR8 *Name, UINT8 *Buffer, UINT32 *Size, BOOLEAN BiosOnly) {
  // The SMI interface is prepared even for a size-only query, so a failure here is the only way
  // EFI_DEVICE_ERROR comes back when no buffer was given.
  if (!InitialSmi(FALSE)) {
    return EFI_DEVICE_ERROR;
  }
  UINT32 Start = 0;
  UINT32 Length = gRom.RomSize;
  // With BiosOnly but no BIOS entry in the map, Start stays 0 and Length stays the whole ROM size,
  // so the whole flash is read.
  BOOLEAN Region = BiosOnly && GetPlatformBiosRegion(&Start, &Length);
  // The sum is taken in 64 bits, so Start 0xFFFFF000 with Length 0x2000 is refused instead of
  // wrapping to 0x1000 and passing.
  if (Region && ((UINT64)Start + Length > gRom.RomSize || Length == 0)) {
    // A region outside the part would read past it.
    ShowRefusal(u"Error: The BIOS region 0x%x+0x%x lies outside the flash.\n", Start, Length);
    return EFI_BAD_BUFFER_SIZE;
  }
  // Size-only call: reports Length and reads nothing.
  if (Buffer == NULL) {
    *Size = Length;
    WriteLog(WFLASH_LOG_TRACE, u"%a size = 0x%x\n", Name, Length);
    return EFI_SUCCESS;
  }
  // A short buffer reads nothing and leaves *Size as the caller gave it.
  if (*Size < Length) {
    return EFI_BUFFER_TOO_SMALL;
  }
  ShowCursor(FALSE);
  EFI_STATUS Status = Region ? ReadRomBiosOnlyData(Buffer, Start, Length, TRUE) : ReadRomData(Buffer, TRUE);
  ShowCursor(TRUE);
  // The flash-complete call is made whether or not the read succeeded; *Size then holds the byte
  // count that was asked for.
  SMI_FlashComplete(1);
  *Size = Length;
  return Status;
}

/** TRUE when every byte reached the file. **/
BOOLEAN WriteWholeFile(CONST CHAR16 *Path, CONST UINT8 *Data, UINTN Size) {
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  EFI_STATUS Status = GetVolumeRoot(&Root);
  if (!EFI_ERROR(Status)) {
    // An older file of that name is replaced, not overwritten in part.
    if (!EFI_ERROR(Root->Open(Root, &File, (CHAR16 *)Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
      // Delete also closes the handle, so File is cleared before the create-open below.
      File->Delete(File);
      File = NULL;
    }
    Status =
        Root->Open(Root, &File, (CHAR16 *)Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  }
  if (!EFI_ERROR(Status)) {
    UINTN Written = Size;
    Status = File->Write(File, &Written, (VOID *)Data);
    // A short write that still reports success is turned into EFI_VOLUME_FULL.
    if (!EFI_ERROR(Status) && Written != Size) {
      Status = EFI_VOLUME_FULL;
    }
    // The file is closed on every path that opened it; a close error is reported only when the
    // write itself succeeded.
    EFI_STATUS Closed = File->Close(File);
    if (!EFI_ERROR(Status)) {
      Status = Closed;
    }
  }
  if (EFI_ERROR(Status)) {
    ShowRefusal(u"Error: Write file %s - %r\n", Path, Status);
    return FALSE;
  }
  return TRUE;
}

/** A number of -edt: hex with 0x, otherwise decimal. **/
UINT64 EdtNumber(CONST CHAR16 *Text) {
  // StrHexToUint64 accepts the 0x prefix, so "0x10" and "16" both give 16.
  if (Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) {
    return StrHexToUint64(Text);
  }
  return StrDecimalToUint64(Text);
}

// Copies the first Width bytes of Value, which on little-endian targets are its low bytes: 0x12345
// as a word becomes 45 23, and the upper bits are dropped.
BOOLEAN NumberBuffer(UINT64 Value, UINT32 Width, UINT8 **Buffer, UINT32 *Size) {
  *Buffer = (UINT8 *)AllocateZeroPool(Width);
  if (*Buffer == NULL) {
    return FALSE;
  }
  CopyMem(*Buffer, &Value, Width);
  *Size = Width;
  return TRUE;
}

/** Announce one value with 41h and send it with 42h in pieces of 64 KiB. **/
EFI_STATUS SendExtraData(UINT8 Type, CONST UINT8 *Data, UINT32 Size) {
  UINT8 Reply[QELSA_41H_REPLY_SIZE];
  // The 41h call announces the type and the full size before any data goes out; a refusal stops
  // before the first piece.
  if (!SMI_OemExtraDataComm(Type, EDT_ACTION_ANNOUNCE, Size, Reply)) {
    WFLASH_TRACE_LEAVE("AppCmdQuery (Oem Extra Data Comm failed)");
    return EFI_DEVICE_ERROR;
  }
  // Pieces is Size divided by 64 KiB, rounded up: 0x18000 bytes give two pieces, 0x10000 typed
  // EDT_TYPE_MORE and then 0x8000 typed EDT_TYPE_LAST. A size of 0 sends no piece after the
  // announcement.
  UINT32 Pieces = Size / EDT_PIECE_SIZE + (Size % EDT_PIECE_SIZE != 0 ? 1 : 0);
  for (UINT32 Index = 0; Index < Pieces; Index++) {
    UINT32 From = Index * EDT_PIECE_SIZE;
    UINT32 Length = Size - From < EDT_PIECE_SIZE ? Size - From : EDT_PIECE_SIZE;
    UINT8 PieceType = Index + 1 == Pieces ? EDT_TYPE_LAST : EDT_TYPE_MORE;
    // Index fits the UINT8 offset because file values are capped at EDT_MAX_VALUE_SIZE, which is
    // 256 pieces.
    if (!SMI_OemExtraDataWrite((UINT8)Index, PieceType, Data + From, Length)) {
      WFLASH_TRACE_LEAVE("AppCmdQuery (Oem Extra Data Write failed)");
      return EFI_DEVICE_ERROR;
    }
  }
  return EFI_SUCCESS;
}

} // namespace

BOOLEAN EFIAPI GetPlatformBiosRegion(OUT UINT32 *Offset, OUT UINT32 *Size) {
  // Refreshes gRom.PlatformExternal with a 17h call that passes no image, then walks that map.
  if (!SMI_GetExternalRomMap(NULL, 0)) {
    return FALSE;
  }
  CONST UINT8 *Map = gRom.PlatformExternal.Map;
  // Only the first BIOS entry counts; the end type or the end of the map stops the walk.
  for (UINT32 At = 0; At + kExternalEntrySize <= ROM_MAP_EXTERNAL_MAP_SIZE; At += kExternalEntrySize) {
    if (Map[At] == ROM_MAP_END_TYPE) {
      break;
    }
    if (Map[At] == ROM_MAP_EXTERNAL_TYPE_BIOS) {
      // Copied byte-wise because the 10-byte entries leave the fields unaligned.
      CopyMem(Offset, Map + At + 1, sizeof(UINT32));
      CopyMem(Size, Map + At + 5, sizeof(UINT32));
      return TRUE;
    }
  }
  return FALSE;
}

INTN EFIAPI ProcessQueryCommand(VOID) {
  WFLASH_TRACE_ENTER("ProcessQueryCommand");
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  // The switches are tried in this order and only the first one set is answered; the rest are
  // ignored for that run.
  if (S.QueryProtectMap || S.QueryPrivate) {
    if (!SMI_GetPlatformRomMap()) {
      ShowRefusal(u"Error: The firmware did not answer the ROM map query.\n");
      WFLASH_TRACE_LEAVE("ProcessQueryCommand (SMI_GetPlatformRomMap fail)");
      return QUERY_FAILED;
    }
    WFLASH_TRACE_LEAVE("ProcessQueryCommand (SMI_GetPlatformRomMap success)");
    return QUERY_ANSWERED;
  }
  if (S.QueryRegionMap) {
    if (!DumpExternalRomMap()) {
      ShowRefusal(u"Error: The firmware did not answer the region map query.\n");
      WFLASH_TRACE_LEAVE("ProcessQueryCommand (DumpExternalRomMap fail)");
      return QUERY_FAILED;
    }
    WFLASH_TRACE_LEAVE("ProcessQueryCommand (DumpExternalRomMap success)");
    return QUERY_ANSWERED;
  }
  if (S.QueryRomMap) {
    // Static storage, zeroed on each call so that records past the last one read as zero.
    STATIC WholeRomMapEntry Records[ROM_MAP_WHOLE_RECORDS];
    ZeroMem(Records, sizeof(Records));
    if (!SMI_GetWholeRomMap(Records, ROM_MAP_WHOLE_RECORDS)) {
      WFLASH_TRACE_LEAVE("ProcessQueryCommand (SMI_GetWholeRomMap fail)");
      return QUERY_FAILED;
    }
    WFLASH_TRACE_LEAVE("ProcessQueryCommand (SMI_GetWholeRomMap success)");
    return QUERY_ANSWERED;
  }
  if (S.QueryPlatformInfo) {
    // The BVDT map must have been taken from the image by LoadBvdtRomMap before this query runs.
    if (!gRom.Bvdt.Present) {
      ShowRefusal(u"Error: Get BVDT ROM map failed\r\n");
      WFLASH_TRACE_LEAVE("ProcessQueryCommand (No BVDT ROM map)");
      return QUERY_FAILED;
    }
    GetPlatformRomMapBvdt();
    WFLASH_TRACE_LEAVE("ProcessQueryCommand (GetPlatformRomMapBvdt success)");
    return QUERY_ANSWERED;
  }
  WFLASH_TRACE_LEAVE("ProcessQueryCommand");
  return QUERY_NONE;
}

EFI_STATUS EFIAPI GetOnboardBiosImage(OUT UINT8 *Buffer OPTIONAL, IN OUT UINT32 *Size) {
  WFLASH_TRACE_ENTER("GetOnboardBiosImage");
  EFI_STATUS Status = ReadOnboard("ROM", Buffer, Size, FALSE);
  // A size query that fails with EFI_DEVICE_ERROR can only have failed in InitialSmi, so the trace
  // names it.
  if (Status == EFI_DEVICE_ERROR && Buffer == NULL) {
    WFLASH_TRACE_LEAVE("GetOnboardBiosImage (InitialSmi fail)");
  } else {
    WFLASH_TRACE_LEAVE(EFI_ERROR(Status) ? "GetOnboardBiosImage (Read fail)"
                       : Buffer == NULL  ? "GetOnboardBiosImage (Query success)"
                                         : "GetOnboardBiosImage");
  }
  return Status;
}

EFI_STATUS EFIAPI GetOnboardBiosOnlyImage(OUT UINT8 *Buffer OPTIONAL, IN OUT UINT32 *Size) {
  WFLASH_TRACE_ENTER("GetOnboardBiosOnlyImage");
  EFI_STATUS Status = ReadOnboard("BIOS region", Buffer, Size, TRUE);
  if (Status == EFI_DEVICE_ERROR && Buffer == NULL) {
    WFLASH_TRACE_LEAVE("GetOnboardBiosOnlyImage (InitialSmi fail)");
  } else {
    WFLASH_TRACE_LEAVE(EFI_ERROR(Status) ? "GetOnboardBiosOnlyImage (Read fail)"
                       : Buffer == NULL  ? "GetOnboardBiosOnlyImage (Query success)"
                                         : "GetOnboardBiosOnlyImage");
  }
  return Status;
}

EFI_STATUS EFIAPI ReadCurrentRomToFile(IN CONST CHAR16 *File) {
  WFLASH_TRACE_ENTER("ReadCurrentRomToFile");
  // [Region] BIOS picks the region reader; both readers follow the same size-then-read path below.
  ONBOARD_READ Read = gFlash.Settings.RegionBios ? GetOnboardBiosOnlyImage : GetOnboardBiosImage;
  UINT32 Size = 0;
  // The first call passes no buffer and only learns the size.
  EFI_STATUS Status = Read(NULL, &Size);
  UINT8 *Buffer = NULL;
  if (!EFI_ERROR(Status)) {
    // A zero size still allocates one byte, so a NULL result can only mean an allocation failure.
    Buffer = (UINT8 *)AllocatePool(Size == 0 ? 1 : Size);
    Status = Buffer == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    ShowMessage(u"Error: Allocate ROM buffer failed - %r\n", Status);
    WFLASH_TRACE_LEAVE("ReadCurrentRomToFile (Allocate ROM buffer failed)");
    return Status;
  }
  ResetScreen();
  ShowMessage(u"                           Read current ROM start!\n");
  // The second call runs InitialSmi and the region lookup again before it reads into the buffer.
  Status = Read(Buffer, &Size);
  if (EFI_ERROR(Status)) {
    ShowMessage(u"Error: Run command - %r\n", Status);
  } else {
    ShowMessage(u"                           Read Progress: Completed  \n");
    // WriteWholeFile shows its own error, so only the status is mapped here.
    Status = WriteWholeFile(File, Buffer, Size) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
  }
  FreePool(Buffer);
  WFLASH_TRACE_LEAVE(EFI_ERROR(Status) ? "ReadCurrentRomToFile (Save fail)" : "ReadCurrentRomToFile");
  return Status;
}

BOOLEAN EFIAPI GetDataBuffer_Edt(IN UINT8 Format, IN CONST CHAR16 *Text, OUT UINT8 **Buffer, OUT UINT32 *Size) {
  WFLASH_TRACE_ENTER("GetDataBuffer_Edt");
  *Buffer = NULL;
  *Size = 0;
  // At most WFLASH_EXTRA_DATA_VALUE_CHARS characters of the value text are counted.
  UINTN Length = StrnLenS(Text, WFLASH_EXTRA_DATA_VALUE_CHARS);
  BOOLEAN Built = FALSE;
  switch (Format) {
  case WFLASH_EXTRA_DATA_FILE: {
    CHAR16 Path[kPathChars];
    // The file name is taken relative to the binding's working directory.
    UnicodeSPrint(Path, sizeof(Path), u"%s%s", gFlash.Binding.WorkingDirectory, Text);
    UINTN FileSize = 0;
    // Empty files and files over EDT_MAX_VALUE_SIZE are refused because the 42h offset byte cannot
    // address more than 256 pieces; any buffer already loaded is freed and *Buffer is reset to
    // NULL.
    if (EFI_ERROR(LoadFileToBuffer(Path, FALSE, Buffer, &FileSize)) || FileSize == 0 || FileSize > EDT_MAX_VALUE_SIZE) {
      ShowMessage(u"Read file failed. (edt command)\n");
      if (FileSize > EDT_MAX_VALUE_SIZE) {
        ShowMessage(u"The file is larger than 0x%x bytes.\n", EDT_MAX_VALUE_SIZE);
      }
      if (*Buffer != NULL) {
        FreePool(*Buffer);
        *Buffer = NULL;
      }
      WFLASH_TRACE_LEAVE("GetDataBuffer_Edt (Read file failed)");
      return FALSE;
    }
    *Size = (UINT32)FileSize;
    Built = TRUE;
    break;
  }
  case WFLASH_EXTRA_DATA_STRING:
    *Size = (UINT32)((Length + 1) * sizeof(CHAR16));
    *Buffer = (UINT8 *)AllocateZeroPool(*Size);
    if (*Buffer != NULL) {
      CopyMem(*Buffer, Text, Length * sizeof(CHAR16));
      Built = TRUE;
    }
    break;
  case WFLASH_EXTRA_DATA_WORD:
    Built = NumberBuffer(EdtNumber(Text), sizeof(UINT16), Buffer, Size);
    break;
  case WFLASH_EXTRA_DATA_DWORD:
    Built = NumberBuffer(EdtNumber(Text), sizeof(UINT32), Buffer, Size);
    break;
  default:
    WFLASH_TRACE_LEAVE("GetDataBuffer_Edt (Format not support)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE(Built ? "GetDataBuffer_Edt" : "GetDataBuffer_Edt (Allocate memory failed)");
  return Built;
}

EFI_STATUS EFIAPI AppCmdQuery(IN CONST CHAR16 *File) {
  WFLASH_TRACE_ENTER("AppCmdQuery");
  UINT8 *Image = NULL;
  UINTN ImageSize = 0;
  // A NULL or empty name loads nothing, and Image stays NULL with size 0.
  if (File != NULL && File[0] != 0) {
    EFI_STATUS Read = LoadFileToBuffer(File, FALSE, &Image, &ImageSize);
    // Sizes above MAX_UINT32 are refused because the size is later passed on as UINT32.
    if (EFI_ERROR(Read) || ImageSize > MAX_UINT32) {
      if (Image != NULL) {
        FreePool(Image);
      }
      ShowMessage(u"ERROR\n");
      WFLASH_TRACE_LEAVE("AppCmdQuery (Read file failed)");
      return EFI_ERROR(Read) ? Read : EFI_BAD_BUFFER_SIZE;
    }
  }
  CONST WFLASH_OPTIONS &O = gFlash.Options;
  EFI_STATUS Status = EFI_SUCCESS;
  if (O.ExtraDataCount > 0) {
    // At most WFLASH_EXTRA_DATA_COUNT items are sent, in order, and the first failure stops the
    // rest.
    UINT32 Count = O.ExtraDataCount < WFLASH_EXTRA_DATA_COUNT ? O.ExtraDataCount : WFLASH_EXTRA_DATA_COUNT;
    for (UINT32 Index = 0; Index < Count && !EFI_ERROR(Status); Index++) {
      CONST WFLASH_EXTRA_DATA &Item = O.ExtraData[Index];
      UINT8 *Value = NULL;
      UINT32 ValueSize = 0;
      if (!GetDataBuffer_Edt(Item.Kind, Item.Value, &Value, &ValueSize)) {
        WFLASH_TRACE_LEAVE("AppCmdQuery (Get Edt Buffer failed)");
        Status = EFI_INVALID_PARAMETER;
        break;
      }
      Status = SendExtraData(Item.Type, Value, ValueSize);
      // Each value buffer is freed right after its send, whether the send worked or not.
      FreePool(Value);
    }
  } else {
    ResetScreen();
    ShowMessage(u"\n\n");
    // A run with no -edt items hands the file to the shell update, or NULL and 0 when no file was
    // named.
    Status = RunShellUpdate(Image, (UINT32)ImageSize) ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  if (Image != NULL) {
    FreePool(Image);
  }
  if (!EFI_ERROR(Status)) {
    WFLASH_TRACE_LEAVE("AppCmdQuery");
  }
  return Status;
}
