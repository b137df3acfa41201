/** @file
  Tool-level firmware wrappers of the update paths: flash part information,
  the firmware model check, PFAT and OEM extra data, the OEM secure flash,
  conditional data and the 32h region update.
**/
#include "SMIWrappers.h"
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include "wFlashConsole.h"

namespace {

// Wraps the update-path firmware calls: flash part information (13h) into a block table, the
// firmware's own model check (1Bh) chunk by chunk, PFAT and OEM extra data (41h, 42h), the OEM
// secure flash (4Ch), and the 32h region update with its progress query. Each wrapper fills a
// small context struct and lets SmiCallWithRetry repeat an EFIAPI callback that resets the per-try
// output. It then reads the reply bytes at fixed offsets. SMI_SkipModelCheckVerify takes its chunk
// addresses from the block table in gRom, which must be filled before it runs. The 32h path
// records its failures through SMI_SetLastError.
CONST UINT32 k64K = 0x10000;
CONST UINT8 kNoValue = 0xFF;

// 41h request and reply.
CONST UINT32 k41hTypeOffset = 8;
CONST UINT32 k41hActionOffset = 9;
CONST UINT32 k41hArgumentOffset = 10;
CONST UINT32 k41hReplySizeOffset = 4;
CONST UINT32 k41hBlockSizeOffset = 8;
CONST UINT32 k41hSizeCodeOffset = 9;
CONST UINT32 k41hSizeOffset = 10;
CONST UINT32 k41hFlagsOffset = 14;
CONST UINT32 k41hValueOffset = 16;
CONST UINT16 k41hValueValid = 0x2000;
CONST UINT16 k41hTypeUnsupported = 0x8000;

// 32h header and reply.
CONST UINT32 k32hHeaderSizeOffset = 4;
CONST UINT32 k32hTypeOffset = 8;
CONST UINT32 k32hField1Offset = 16;
CONST UINT32 k32hField2Offset = 32;
CONST UINT32 k32hStateOffset = 4;
CONST UINT32 k32hPercentOffset = 12;
CONST UINT32 k32hStateRunning = 0x2001;
CONST UINT32 k32hStateBusy = 0x2214;
CONST UINT32 k32hPercentTries = 3;
CONST UINT32 k32hPercentDelay = 500000;

// AH flags of 4Ch.
CONST UINT8 k4chValid = 0x01;
CONST UINT8 k4chContinue = 0x02;
CONST UINT8 k4chCompleted = 0x04;
CONST UINT32 k4chActionProbe = 1;

// Little-endian read and write of a 32-bit field at any byte offset of a request or reply.
UINT32 Read32(CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

VOID Write32(UINT8 *Bytes, UINT32 Value) {
  for (UINTN Index = 0; Index < 4; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }
}

//
// 13h
//
struct PartInfoCall {
  UINT8 PartInfo[QELSA_ROM_PART_INFO_SIZE];
  UINT8 BlockMap[QELSA_ROM_BLOCK_MAP_SIZE];
};

/** CL names the flash part: 0 the firmware's choice, or the part `-ps`/`-pn` asked for. **/
UINT32 EFIAPI CallPartInfo(VOID *Context) {
  PartInfoCall *Call = (PartInfoCall *)Context;
  return Z4KGetBiosRomInfo(gFlash.Settings.FlashPart, Call->PartInfo, Call->BlockMap, sizeof(Call->BlockMap));
}

//
// 1Bh
//
struct ModelCheckCall {
  UINT32 Address;
  CONST UINT8 *Chunk;
  UINT32 Status;
};

/** "Next chunk" and "not supported" are answers, not failures: they end the retries. **/
UINT32 EFIAPI CallModelCheck(VOID *Context) {
  ModelCheckCall *Call = (ModelCheckCall *)Context;
  Call->Status = Z4KSkipModelCheckVerify(Call->Address, Call->Chunk, SMI_MODEL_CHECK_CHUNK);
  BOOLEAN Answer = Call->Status == QELSA_STATUS_NEXT_BLOCK || Call->Status == QELSA_FUN_NOT_SUPPORTED;
  return Answer ? QELSA_SUCCESS : Call->Status;
}

/// Outcome of one 1Bh chunk: 1 answered yes, 0 next chunk, -1 refused.
INT32 SendModelCheckChunk(UINT32 Address, CONST UINT8 *Chunk) {
  // Status starts as a failure value. The outcome is read from the last try's own status, because
  // the callback reports next-chunk and unsupported to SmiCallWithRetry as success.
  ModelCheckCall Call = {Address, Chunk, QELSA_LIB_FAILURE};
  SmiCallWithRetry(CallModelCheck, &Call);
  if (Call.Status == QELSA_SUCCESS || Call.Status == QELSA_FUN_NOT_SUPPORTED) {
    return 1;
  }
  return Call.Status == QELSA_STATUS_NEXT_BLOCK ? 0 : -1;
}

//
// 41h and 42h
//
struct ExtraDataCall {
  UINT8 Request[QELSA_41H_REQUEST_SIZE];
  UINT8 Reply[QELSA_41H_REPLY_SIZE];
};

// The reply is zeroed on each try, so bytes from a failed try never reach the next one.
UINT32 EFIAPI CallExtraData(VOID *Context) {
  ExtraDataCall *Call = (ExtraDataCall *)Context;
  ZeroMem(Call->Reply, sizeof(Call->Reply));
  return Z4KExtraDataCommunication(Call->Request, sizeof(Call->Request), Call->Reply, sizeof(Call->Reply));
}

/** One 41h exchange with the retries; the reply stays in Call. **/
UINT32 ExchangeExtraData(ExtraDataCall *Call, UINT8 Type, UINT8 Action, UINT32 Argument) {
  ZeroMem(Call, sizeof(*Call));
  CopyMem(Call->Request, "$EDI", 4);
  Write32(Call->Request + 4, QELSA_41H_REQUEST_SIZE);
  Call->Request[k41hTypeOffset] = Type;
  Call->Request[k41hActionOffset] = Action;
  Write32(Call->Request + k41hArgumentOffset, Argument);
  return SmiCallWithRetry(CallExtraData, Call);
}

struct ExtraWriteCall {
  UINT8 Offset;
  UINT8 Type;
  CONST UINT8 *Data;
  UINT32 Size;
};

UINT32 EFIAPI CallExtraWrite(VOID *Context) {
  ExtraWriteCall *Call = (ExtraWriteCall *)Context;
  return Z4KOemExtraDataWrite(Call->Offset, Call->Type, Call->Data, Call->Size);
}

//
// 4Ch
//
struct OemSecureCall {
  CONST Z4K_OEM_SECURE_FLASH_LIST *List;
  UINT32 Size;
  UINT32 Action;
  UINT8 Flags;
  UINT8 EcxLow;
};

// The library gets a pointer to a local copy of Size, so Call->Size stays the caller's value for
// every retry. Flags and EcxLow are cleared before each try.
UINT32 EFIAPI CallOemSecure(VOID *Context) {
  OemSecureCall *Call = (OemSecureCall *)Context;
  UINT32 Size = Call->Size;
  Call->Flags = 0;
  Call->EcxLow = 0;
  return Z4KOemSecureFlash(Call->List, &Size, Call->Action, &Call->Flags, &Call->EcxLow);
}

UINT32 SendOemSecureList(CONST Z4K_OEM_SECURE_FLASH_LIST *List, UINT32 Size, UINT32 Action, UINT8 *Flags,
                         UINT8 *EcxLow) {
  OemSecureCall Call = {List, Size, Action, 0, 0};
  UINT32 Status = SmiCallWithRetry(CallOemSecure, &Call);
  *Flags = Call.Flags;
  *EcxLow = Call.EcxLow;
  return Status;
}

// Flags and EcxLow are zeroed first, so they read 0 when allocation or list building fails. A list
// that cannot be built gives an invalid-parameter status without calling the firmware.
UINT32 OemSecureFlash(UINT64 Address, UINT32 Size, UINT32 Action, UINT8 *Flags, UINT8 *EcxLow) {
  *Flags = 0;
  *EcxLow = 0;
  Z4K_OEM_SECURE_FLASH_LIST *List = (Z4K_OEM_SECURE_FLASH_LIST *)AllocateZeroPool(sizeof(Z4K_OEM_SECURE_FLASH_LIST));
  if (List == NULL) {
    return QELSA_LIB_OUT_OF_MEMORY;
  }
  UINT32 Status = QELSA_LIB_INVALID_PARAMETER;
  if (Z4KBuildOemSecureFlashList(Address, Size, List)) {
    Status = SendOemSecureList(List, Size, Action, Flags, EcxLow);
  }
  FreePool(List);
  return Status;
}

//
// 45h
//
//
// 32h
//
struct Update32hCall {
  UINT8 Header[QELSA_32H_HEADER_SIZE];
  CONST UINT8 *Chunk;
  UINT32 Length;
};

UINT32 EFIAPI CallUpdate32h(VOID *Context) {
  Update32hCall *Call = (Update32hCall *)Context;
  return UpdateViaQelsa32h(Call->Header, Call->Chunk, Call->Length);
}

} // namespace

// Decodes the 13h reply into runs of equal blocks and expands them into Table from the ROM base.
// E.g. one run of 4096 blocks of 4 KiB from 0xFF000000 gives entries 0xFF000000, 0xFF001000 and so
// on up to 0xFFFFF000.
BOOLEAN EFIAPI SMI_GetFlashPartInfo(OUT UINT32 *RomSize, OUT UINT32 *BlockSize, OUT FlashBlockTable *Table) {
  // Part info and block map travel in one pool context, which is freed before any check of the
  // decoded layout.
  PartInfoCall *Call = (PartInfoCall *)AllocateZeroPool(sizeof(PartInfoCall));
  if (Call == NULL) {
    return FALSE;
  }
  UINT32 Status = SmiCallWithRetry(CallPartInfo, Call);
  if (Status != QELSA_SUCCESS) {
    Print(u"SMI_GetFlashPartInfo (QELSA fail) Status = %x\n", Status);
    FreePool(Call);
    return FALSE;
  }
  Z4K_ROM_LAYOUT Layout;
  ZeroMem(&Layout, sizeof(Layout));
  Z4KDecodeBiosRomInfo(Call->PartInfo, Call->BlockMap, sizeof(Call->BlockMap), &Layout);
  FreePool(Call);

  // The blocks follow one another from the ROM base: they must end exactly at 4 GiB,
  // or later writes would go to wrapped addresses or read past the image buffer.
  if (Layout.RomSize == 0 || Layout.MappedBytes != Layout.RomSize) {
    Print(u"SMI_GetFlashPartInfo (Flash block map does not match the ROM size)\n");
    return FALSE;
  }
  // Blocks are counted in 64 bits over all runs first, so the table limit is checked before any
  // entry is written.
  UINT64 Blocks = 0;
  for (UINT32 Run = 0; Run < Layout.RunCount; Run++) {
    Blocks += Layout.Runs[Run].Count;
  }
  if (Blocks > ROM_MAP_MAX_BLOCKS) {
    Print(u"SMI_GetFlashPartInfo (Flash table size not enough)\n");
    return FALSE;
  }

  *RomSize = (UINT32)Layout.RomSize;
  *BlockSize = Layout.BlockSize;
  // Each address is the previous one plus its run's block size, starting from RomBase.
  Table->Count = 0;
  UINT32 Address = (UINT32)Layout.RomBase;
  for (UINT32 Run = 0; Run < Layout.RunCount; Run++) {
    for (UINT32 Index = 0; Index < Layout.Runs[Run].Count; Index++) {
      FlashBlock *Block = &Table->Blocks[Table->Count++];
      Block->Address = Address;
      Block->Size = Layout.Runs[Run].Size;
      Block->Reserved = 0;
      Address += Layout.Runs[Run].Size;
    }
  }
  return TRUE;
}

// EC-only updates are never judged here. The EC part goes first, from flash address 0, in whole 4
// KiB chunks only, so an EcSize of 10000 gives two chunks. A yes or a refusal from any chunk ends
// the whole check, while next-chunk answers through the EC part fall through to the BIOS part.
BOOLEAN EFIAPI SMI_SkipModelCheckVerify(IN UINT32 RomSize, IN UINT32 EcSize, IN CONST UINT8 *Image,
                                        IN CONST UINT8 *EcImage) {
  if (gFlash.Settings.EcOnly) {
    return FALSE;
  }
  if (gFlash.Settings.EcRequest && EcImage != NULL) {
    for (UINT32 Chunk = 0; Chunk < EcSize / SMI_MODEL_CHECK_CHUNK; Chunk++) {
      INT32 Answer = SendModelCheckChunk(Chunk * SMI_MODEL_CHECK_CHUNK, EcImage + Chunk * SMI_MODEL_CHECK_CHUNK);
      if (Answer != 0) {
        return Answer > 0;
      }
    }
  }
  CONST FlashBlockTable *Table = &gRom.Blocks;
  if (Table->Count == 0 || Image == NULL) {
    return FALSE;
  }
  // Each chunk carries the flash address of its own bytes, counted from the
  // first block, so that parts with blocks larger than a chunk stay right.
  UINT32 Base = Table->Blocks[0].Address;
  // E.g. with the first block at 0xFF000000, chunk 3 goes as address 0xFF003000 with the image
  // bytes from offset 0x3000. If every chunk answers next-chunk, the firmware never decided and
  // the check fails.
  for (UINT32 Chunk = 0; Chunk < RomSize / SMI_MODEL_CHECK_CHUNK; Chunk++) {
    UINT32 Offset = Chunk * SMI_MODEL_CHECK_CHUNK;
    INT32 Answer = SendModelCheckChunk(Base + Offset, Image + Offset);
    if (Answer != 0) {
      return Answer > 0;
    }
  }
  return FALSE;
}

// Any status other than unsupported counts as support, failures included.
BOOLEAN EFIAPI IsPfatSupport(VOID) {
  ExtraDataCall Call;
  return ExchangeExtraData(&Call, SMI_41H_TYPE_PFAT, SMI_41H_ACTION_QUERY, 0) != QELSA_FUN_NOT_SUPPORTED;
}

// Accepts the reply only when the firmware reports room for RequestSize bytes and sets no flag
// except the value-valid one.
BOOLEAN EFIAPI SMI_PfatDataComm(IN UINT8 Type, IN UINT8 Action, IN UINT32 RequestSize, OUT UINT64 *Value OPTIONAL) {
  ExtraDataCall Call;
  if (ExchangeExtraData(&Call, Type, Action, RequestSize) != QELSA_SUCCESS) {
    Print(u"\nError: QELSA 41h failed.\r\n");
    return FALSE;
  }
  CONST UINT8 *Reply = Call.Reply;
  UINT8 BlockSize = Reply[k41hBlockSizeOffset];
  UINT8 SizeCode = Reply[k41hSizeCodeOffset];
  // When both a block size and a size code are given, this path rejects the reply; one of them
  // must be 0xFF.
  if (BlockSize != kNoValue && SizeCode != kNoValue) {
    Print(u"BIOS report block size = 0x%X\nData size index = 0x%X\r\n", BlockSize, SizeCode);
    return FALSE;
  }
  UINT64 Reported = 0;
  // A size code up to the maximum means 64 KiB shifted by the code, e.g. code 4 gives 0x100000.
  // Code 0xFF uses the 32-bit size at offset 10. Any other code leaves 0, which passes only a
  // RequestSize of 0.
  if (SizeCode <= QELSA_ROM_SIZE_CODE_MAX) {
    Reported = (UINT64)k64K << SizeCode;
  } else if (SizeCode == kNoValue) {
    Reported = Read32(Reply + k41hSizeOffset);
  }
  if (Reported < RequestSize) {
    Print(u"BIOS report physical size = 0x%lX\nData size for write request = 0x%lX\r\n", Reported, (UINT64)RequestSize);
    return FALSE;
  }
  UINT16 Flags = (UINT16)(Reply[k41hFlagsOffset] | (Reply[k41hFlagsOffset + 1] << 8));
  // The 64-bit value at 16 is taken only when the value-valid flag is set and the reply size at
  // offset 4 reaches past 16. Its flag is then cleared so it does not fail the check below; with a
  // shorter reply the flag stays set and the call fails.
  if ((Flags & k41hValueValid) != 0 && Read32(Reply + k41hReplySizeOffset) > k41hValueOffset) {
    if (Value != NULL) {
      *Value = (UINT64)Read32(Reply + k41hValueOffset) | ((UINT64)Read32(Reply + k41hValueOffset + 4) << 32);
    }
    Flags &= (UINT16)~k41hValueValid;
  }
  if (Flags != 0) {
    if ((Flags & k41hTypeUnsupported) != 0) {
      Print(u"Type not support.\r\n");
    } else {
      Print(u"BIOS return data incorrect!");
    }
    return FALSE;
  }
  return TRUE;
}

BOOLEAN EFIAPI SMI_OemExtraDataComm(IN UINT8 Type, IN UINT8 Action, IN UINT32 Argument,
                                    OUT UINT8 Reply[QELSA_41H_REPLY_SIZE]) {
  ExtraDataCall Call;
  if (ExchangeExtraData(&Call, Type, Action, Argument) != QELSA_SUCCESS) {
    Print(u"\nError: QELSA 41h failed.\r\n");
    return FALSE;
  }
  CopyMem(Reply, Call.Reply, QELSA_41H_REPLY_SIZE);
  return TRUE;
}

// Retries resend the same piece; a failure prints Offset.
BOOLEAN EFIAPI SMI_OemExtraDataWrite(IN UINT8 Offset, IN UINT8 Type, IN CONST UINT8 *Data, IN UINT32 Size) {
  ExtraWriteCall Call = {Offset, Type, Data, Size};
  if (SmiCallWithRetry(CallExtraWrite, &Call) != QELSA_SUCCESS) {
    Print(u"\nError: QELSA 42h failed. Offset:%08X\r\n", Offset);
    return FALSE;
  }
  return TRUE;
}

UINT32 EFIAPI FuncOemSecureFlashNoErrorOutput(IN UINT64 Address, IN UINT32 Size, IN UINT32 Action, OUT UINT8 *Flags,
                                              OUT UINT8 *EcxLow) {
  return OemSecureFlash(Address, Size, Action, Flags, EcxLow);
}

UINT32 EFIAPI FuncOemSecureFlash(IN UINT64 Address, IN UINT32 Size, IN UINT32 Action, OUT UINT8 *Flags,
                                 OUT UINT8 *EcxLow) {
  UINT32 Status = OemSecureFlash(Address, Size, Action, Flags, EcxLow);
  if (Status != QELSA_SUCCESS) {
    WriteLog(WFLASH_LOG_TRACE, u"FuncOemSecureFlash (QELSA return 0x%x)\n", Status);
  }
  return Status;
}

// Result is cleared first, so on failure every field reads 0. E.g. AH flags 0x05 give ImageValid
// 1, Continue 0 and Completed 1, and the low byte of ECX becomes Action.
BOOLEAN EFIAPI SMI_OemSecureFlash(IN CONST UINT8 *Image, IN UINT32 Size, IN UINT32 Action,
                                  OUT SMI_OEM_SECURE_RESULT *Result) {
  ZeroMem(Result, sizeof(*Result));
  UINT8 Flags = 0;
  UINT8 EcxLow = 0;
  if (FuncOemSecureFlash((UINT64)(UINTN)Image, Size, Action, &Flags, &EcxLow) != QELSA_SUCCESS) {
    return FALSE;
  }
  Result->Action = EcxLow;
  Result->ImageValid = (Flags & k4chValid) != 0;
  Result->Continue = (Flags & k4chContinue) != 0;
  Result->Completed = (Flags & k4chCompleted) != 0;
  Result->FeatureFail = (Flags & QELSA_4CH_FLAG_PERMISSION) != 0;
  return TRUE;
}

// Probes with a one-slot list that carries only Size, using action 1. An answered probe marks gRom
// as OEM-secure, and nothing here clears that mark.
BOOLEAN EFIAPI IsOemSecurePlatformCheck(IN UINT32 Size) {
  WFLASH_TRACE_ENTER("IsOemSecurePlatformCheck");
  Z4K_OEM_SECURE_FLASH_LIST *List = (Z4K_OEM_SECURE_FLASH_LIST *)AllocateZeroPool(sizeof(Z4K_OEM_SECURE_FLASH_LIST));
  if (List == NULL) {
    WFLASH_TRACE_LEAVE("IsOemSecurePlatformCheck (Allocate memory failed)");
    return FALSE;
  }
  List->Count = 1;
  List->Slots[0].Size = Size;
  UINT8 Flags = 0;
  UINT8 EcxLow = 0;
  UINT32 Status = SendOemSecureList(List, Size, k4chActionProbe, &Flags, &EcxLow);
  FreePool(List);
  if (Status != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("IsOemSecurePlatformCheck (BIOS not support 4Ch)");
    return FALSE;
  }
  gRom.OemSecureFlash = TRUE;
  WFLASH_TRACE_LEAVE("IsOemSecurePlatformCheck");
  return TRUE;
}

// Type must be below 10, and Chunk may be NULL only for a call with no data, such as the
// percentage query. The header holds "$MEI", its own size at 4, Type at 8, TotalSize, and the
// optional 16-byte fields at 16 and 32.
BOOLEAN EFIAPI FuncUpdateQelsa32h(IN UINT32 Type, IN UINT32 TotalSize, IN UINT32 Length, IN CONST UINT8 *Chunk OPTIONAL,
                                  IN CONST UINT8 *Field1 OPTIONAL, IN CONST UINT8 *Field2 OPTIONAL,
                                  OUT UINT8 *Reply OPTIONAL) {
  WFLASH_TRACE_ENTER("FuncUpdateQelsa32h");
  if (Type >= SMI_32H_TYPE_LIMIT || (Chunk == NULL && (Length != 0 || TotalSize != 0))) {
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h (Invalid parameter)");
    return FALSE;
  }
  Update32hCall *Call = (Update32hCall *)AllocateZeroPool(sizeof(Update32hCall));
  if (Call == NULL) {
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h (Allocate memory failed)");
    return FALSE;
  }
  CopyMem(Call->Header, "$MEI", 4);
  Write32(Call->Header + k32hHeaderSizeOffset, QELSA_32H_HEADER_SIZE);
  Write32(Call->Header + k32hTypeOffset, Type);
  Write32(Call->Header + QELSA_32H_TOTAL_SIZE_OFFSET, TotalSize);
  if (Field1 != NULL) {
    CopyMem(Call->Header + k32hField1Offset, Field1, SMI_32H_FIELD_BYTES);
  }
  if (Field2 != NULL) {
    CopyMem(Call->Header + k32hField2Offset, Field2, SMI_32H_FIELD_BYTES);
  }
  Call->Chunk = Chunk;
  Call->Length = Length;
  // The firmware's answer comes back in Header, so success also needs the "$MEO" signature there.
  // Reply then receives the first QELSA_32H_REPLY_SIZE bytes of the header.
  UINT32 Status = SmiCallWithRetry(CallUpdate32h, Call);
  BOOLEAN Done = FALSE;
  if (Status == QELSA_LIB_OUT_OF_MEMORY) {
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h (Allocate memory failed)");
  } else if (Status == QELSA_FUN_NOT_SUPPORTED) {
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h (Function type not support )");
  } else if (Status != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h (Update Native me failed)");
  } else if (CompareMem(Call->Header, "$MEO", 4) != 0) {
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h (Output structure signature incorrect)");
  } else {
    Done = TRUE;
    if (Reply != NULL) {
      CopyMem(Reply, Call->Header, QELSA_32H_REPLY_SIZE);
    }
    WFLASH_TRACE_LEAVE("FuncUpdateQelsa32h");
  }
  // Any non-zero status is kept as the last 32h error, cut to its low byte. A wrong signature with
  // status 0 fails without recording an error.
  if (Status != QELSA_SUCCESS) {
    SMI_SetLastError(QELSA_FN_UPDATE_32H, (UINT8)Status);
  }
  FreePool(Call);
  return Done;
}

// The chunk is the reported command size rounded down to whole pages, less the header. E.g. with 4
// KiB pages a report of 0x20800 rounds to 0x20000. When the rounded size is no larger than the
// header, 131008 bytes are used.
BOOLEAN EFIAPI FuncSendQelsa32h(IN UINT32 Type, IN CONST UINT8 *Data, IN UINT32 Size) {
  // The call takes whole pages of the command buffer: header and chunk must fit the pages it has.
  UINT32 CommandPages = QelsaGetState()->Reported.CommandSize / QELSA_PAGE_SIZE * QELSA_PAGE_SIZE;
  UINT32 ChunkSize =
      CommandPages > QELSA_32H_HEADER_SIZE ? CommandPages - QELSA_32H_HEADER_SIZE : SMI_32H_DEFAULT_CHUNK;
  // With no data, one call is still made with both sizes 0.
  if (Size == 0) {
    return FuncUpdateQelsa32h(Type, 0, 0, NULL, NULL, NULL, NULL);
  }
  // Every chunk carries the full Size as its total; e.g. 300000 bytes with a chunk of 131008 go as
  // 131008, 131008 and 37984. The first failure stops the loop, and the chunks before it have
  // already been sent.
  for (UINT32 Offset = 0; Offset < Size;) {
    UINT32 Length = Size - Offset < ChunkSize ? Size - Offset : ChunkSize;
    if (!FuncUpdateQelsa32h(Type, Size, Length, Data + Offset, NULL, NULL, NULL)) {
      return FALSE;
    }
    Offset += Length;
  }
  return TRUE;
}

BOOLEAN EFIAPI SMI_WriteIntelNativeMe(IN CONST UINT8 *Data, IN UINT32 Size) {
  return FuncSendQelsa32h(SMI_32H_TYPE_NATIVE_ME, Data, Size);
}

BOOLEAN EFIAPI SMI_WriteQelsa32h(IN UINT32 Type, IN CONST UINT8 *Data, IN UINT32 Size) {
  return FuncSendQelsa32h(Type, Data, Size);
}

// Asks up to three times and stalls 0.5 s after each answer whose state is running (0x2001) or
// busy (0x2214); the third answer is used whatever its state. Percentage reads 0 when a query
// fails.
BOOLEAN EFIAPI SMI_QueryUpdatePercentage(OUT UINT8 *Percentage) {
  UINT8 Reply[QELSA_32H_REPLY_SIZE];
  *Percentage = 0;
  for (UINT32 Try = 1;; Try++) {
    ZeroMem(Reply, sizeof(Reply));
    if (!FuncUpdateQelsa32h(SMI_32H_TYPE_PERCENTAGE, 0, 0, NULL, NULL, NULL, Reply)) {
      return FALSE;
    }
    UINT32 State = Read32(Reply + k32hStateOffset);
    if ((State != k32hStateRunning && State != k32hStateBusy) || Try >= k32hPercentTries) {
      break;
    }
    gBS->Stall(k32hPercentDelay);
  }
  *Percentage = Reply[k32hPercentOffset];
  return TRUE;
}
