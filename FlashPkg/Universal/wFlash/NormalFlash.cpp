/** @file
  Writing a new image: the ROM read (14h) and hook point (1Fh) primitives,
  the block writer (15h) with compare and verify, the normal write loop
  that leaves the BVDT block to the end, and the direct flash (50h, 51h).
**/
#include "NormalFlash.h"
#include <FlashEngineGlobal.h>
#include <QelsaFunctions.h>
#include <Qelsa.h>
#include <Z4KStdLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include "RomMap.h"
#include "SMIWrappers.h"
#include "wFlashConsole.h"

namespace {

// Status bytes compared with what the firmware calls return; 0xC2 is the locked answer both write
// paths treat as a skipped block, and 0xEF is made up by SMI_ReadRom when it has no buffer.
CONST UINT8 kStatusSuccess = 0x00;
CONST UINT8 kStatusUnchanged = 0x29;
CONST UINT8 kStatusLocked = 0xC2;
CONST UINT8 kStatusNoBuffer = 0xEF;
CONST UINT8 kStatusSignatureFailed = 0x01;
// The tone is switched on only for block indexes 0, 16, 32 and so on.
CONST UINT32 kToneEvery = 16;
// Cap on the normal write loop: with Index running up to and including this value, it makes at
// most 0x8000 passes.
CONST UINT32 kMaxBlocks = 0x7FFF;
// SMI_NewWriteRom never allocates less than this, even for smaller blocks.
CONST UINT32 kNewWriteMinBuffer = 4096;
// The all-ones address that tells SMI_PassImageToBios to send no buffer of its own, because the
// image already sits in the reserved buffer.
CONST UINT32 kNoData = 0xFFFFFFFFu;

CONST CHAR16 *kSignatureMessage = u"ROM file digital signature failed authentication.\r\n";

// TRUE only for that one customer ID; it decides whether a 01h status is shown with the signature
// message.
BOOLEAN VarnCustomer() {
  return gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1E4A;
}

/// 15h repeats at once while it fails; 29h (unchanged) is an answer. A retry count of 0 still writes once.
CONST SMI_RETRY_RULE kWriteRomRetry = {FALSE, TRUE, {kStatusUnchanged, kStatusSuccess}};

// Arguments of one 15h call, bundled so SmiCallWithRule can repeat CallWriteRom with the same
// context.
struct WriteRomCall {
  UINT32 Address;
  UINT32 Size;
  UINT8 *Buffer;
  BOOLEAN Force;
};

UINT32 EFIAPI CallWriteRom(VOID *Context) {
  WriteRomCall *Call = (WriteRomCall *)Context;
  return Z4KWriteBiosRomToAddrForceWrite(Call->Address, Call->Size, Call->Buffer, Call->Force);
}

/** Calls of a write or verify loop: N, at least one. **/
UINT32 AtLeastOnce(UINT32 Count) {
  // Turns a retry count of 0 into one call, so a zero setting still writes once.
  return Count == 0 ? 1 : Count;
}

/** Write one block with SMI_WriteRom up to the verify retry count; sets the written flag. **/
BOOLEAN WriteBlockWithRetries(UINT32 Index, UINT32 Address, CONST UINT8 *Data, UINT32 Size) {
  // When the tone is on, it is switched off after every block, even on indexes that did not switch
  // it on.
  BOOLEAN Tone = gFlash.Settings.Beep;
  if (Tone && Index % kToneEvery == 0) {
    FlashTone(TRUE);
  }
  BOOLEAN Done = FALSE;
  // SMI_WriteRom runs its own verify passes with the same count, so a VerifyRetry of 3 can mean up
  // to 3 calls of 3 passes each, 9 writes in all.
  UINT32 Calls = AtLeastOnce(gFlash.Settings.VerifyRetry);
  for (UINT32 Call = 0; Call < Calls && !Done; Call++) {
    Done = SMI_WriteRom(Address, Data, Size);
  }
  // Set even when every call failed, so later steps treat the ROM as touched.
  gRom.Written = TRUE;
  if (Tone) {
    FlashTone(FALSE);
  }
  return Done;
}

/** Address of the first BIOS entry (type 1) of the platform external map; FALSE when none. **/
BOOLEAN BiosRegion(UINT32 *Offset, UINT32 *Size) {
  // Entries are 10 bytes: a type byte, a 4-byte offset at byte 1 and a 4-byte size at byte 5. The
  // walk stops at the end marker or at the last whole entry of the map.
  for (UINT32 At = 0; At + 10 <= ROM_MAP_EXTERNAL_MAP_SIZE; At += 10) {
    CONST UINT8 *Entry = gRom.PlatformExternal.Map + At;
    if (Entry[0] == ROM_MAP_END_TYPE) {
      return FALSE;
    }
    if (Entry[0] == ROM_MAP_EXTERNAL_TYPE_BIOS) {
      // CopyMem reads the fields byte by byte, so their position inside the map need not be
      // aligned.
      CopyMem(Offset, Entry + 1, sizeof(UINT32));
      CopyMem(Size, Entry + 5, sizeof(UINT32));
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN StartsWithBvdt(CONST UINT8 *Data, UINT32 Size) {
  // The array holds the five bytes "$BVDT" once its first byte is replaced; there is no
  // terminator, and sizeof is 5.
  CHAR8 Signature[5] = {'#', 'B', 'V', 'D', 'T'};
  Signature[0] = '$';
  return Size >= sizeof(Signature) && CompareMem(Data, Signature, sizeof(Signature)) == 0;
}

/** A block of the direct flash needs no write: count it and move on. **/
INT32 NewWriteBlockDone(UINT32 *BytesDone, UINT32 Size) {
  // The direct flash keeps its position in gRom.BytesDone. The image is done once it reaches the
  // ROM size; the block index is not advanced in that case.
  gRom.BytesDone += Size;
  *BytesDone = gRom.BytesDone;
  if (gRom.BytesDone >= gRom.RomSize) {
    return NEW_WRITE_IMAGE_DONE;
  }
  gRom.BlockIndex++;
  return NEW_WRITE_BLOCK_DONE;
}

/**
  The firmware writes each block from the handed-over file, not from the image
  buffer: a writable block with protected bytes (a partly protected block whose
  protected bytes were merged into the buffer) would get the file's bytes there.
**/
BOOLEAN OverwritesProtectedBytes(CONST UINT8 *Image, UINT32 Size, CONST UINT8 *Merged, UINT32 *BlockAddress) {
  // For every usable protected range, each non-reserved block that overlaps it is checked over the
  // overlap only.
  for (UINT32 Slot = 0; Slot < ROM_MAP_PROTECTED_SLOTS; Slot++) {
    UINT32 Start = gRom.Protected.Start[Slot];
    UINT32 End = gRom.Protected.End[Slot];
    // Slots with a zero start, a start below the ROM base or an end before the start are not
    // ranges and are skipped.
    if (Start == 0 || Start < gRom.RomBase || End < Start) {
      continue;
    }
    for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
      CONST FlashBlock *Block = &gRom.Blocks.Blocks[Index];
      // Kept in 64 bits: for a block at 0xFFFF0000 of size 0x10000, Address plus Size would wrap
      // to 0 in 32 bits. The inclusive end 0xFFFFFFFF still fits.
      UINT64 BlockEnd = (UINT64)Block->Address + Block->Size - 1;
      if (Block->Reserved == 1 || BlockEnd < Start || Block->Address > End) {
        continue;
      }
      // Overlap of block and range, both inclusive. For block 0x1000..0x1FFF and range
      // 0x1800..0x27FF this gives From 0x1800, To 0x1FFF and Length 0x800.
      UINT32 From = Block->Address > Start ? Block->Address : Start;
      UINT32 To = BlockEnd < End ? (UINT32)BlockEnd : End;
      UINT32 Offset = From - gRom.RomBase;
      UINT32 Length = To - From + 1;
      // Bytes the file does not cover are never written by the firmware (its 51h refuses the block).
      if (Offset < gRom.Bias || (UINT64)Offset - gRom.Bias + Length > Size) {
        continue;
      }
      // The file starts Bias bytes into the ROM, while the merged buffer is laid out at ROM
      // offsets. Where they differ, the firmware would write the file's bytes over the merged
      // protected bytes.
      if (CompareMem(Image + (Offset - gRom.Bias), Merged + Offset, Length) != 0) {
        *BlockAddress = Block->Address;
        return TRUE;
      }
    }
  }
  return FALSE;
}

} // namespace

VOID EFIAPI FlashTone(IN BOOLEAN On) {
  if (On) {
    SpeakerOn(gFlash.Settings.BeepFrequency);
  } else {
    SpeakerOff();
  }
}

UINT8 EFIAPI SMI_ReadRom(IN UINT32 Address, IN UINT32 Size, OUT UINT8 *Buffer) {
  // The call's own zeroed block below 4 GiB carries the data, which lands in
  // the caller's buffer in one copy and only on success.
  UINT32 Status = Buffer == NULL ? QELSA_LIB_OUT_OF_MEMORY : Z4KDumpBiosRomFromAddr(Address, Size, Buffer);
  if (Status == QELSA_LIB_OUT_OF_MEMORY) {
    WFLASH_TRACE_LEAVE("SMI_ReadRom (Address is NULL)");
    ShowMessage(u"SMI_ReadRom (Address is NULL)");
    return kStatusNoBuffer;
  }
  return (UINT8)Status;
}

BOOLEAN EFIAPI SMI_WriteRom(IN UINT32 Address, IN CONST UINT8 *Data, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("SMI_WriteRom");
  // At least one byte is allocated, so a zero size still gets a buffer to free.
  UINT8 *Buffer = (UINT8 *)AllocatePool(Size == 0 ? 1 : Size);
  if (Buffer == NULL) {
    WFLASH_TRACE_LEAVE("SMI_WriteRom (Allocate physical memory failed. Buffer is NULL.)");
    return FALSE;
  }
  // The compare read decides three cases: a locked region counts as done without writing, a failed
  // read fails the block, and identical contents skip the write.
  if (gFlash.Settings.Compare) {
    ZeroMem(Buffer, Size);
    UINT8 Status = SMI_ReadRom(Address, Size, Buffer);
    if (Status == kStatusLocked) {
      FreePool(Buffer);
      ShowMessage(u"SMI_WriteRom (ME lock, skip write.)");
      WFLASH_TRACE_LEAVE("SMI_WriteRom (ME lock, skip write.)");
      return TRUE;
    }
    if (Status != kStatusSuccess) {
      FreePool(Buffer);
      ShowMessage(u"SMI_WriteRom (Compare, read rom failed )");
      WFLASH_TRACE_LEAVE("SMI_WriteRom (Compare, read rom failed )");
      return FALSE;
    }
    if (CompareMem(Buffer, Data, Size) == 0) {
      FreePool(Buffer);
      WFLASH_TRACE_LEAVE("SMI_WriteRom (Data the same, skip write.)");
      return TRUE;
    }
  }
  BOOLEAN Force = SpecialAreaMode();
  gRom.Written = TRUE;
  BOOLEAN Verify = gFlash.Settings.VerifyAfterWrite;
  // Without verify there is one pass. With verify there are up to VerifyRetry passes, at least
  // one, each a write followed by a read-back.
  UINT32 Passes = Verify ? AtLeastOnce(gFlash.Settings.VerifyRetry) : 1;
  for (UINT32 Pass = 0; Pass < Passes; Pass++) {
    ZeroMem(Buffer, Size);
    // The buffer is refilled on each pass because the previous pass's verify read overwrote it.
    CopyMem(Buffer, Data, Size);
    WriteRomCall Call = {Address, Size, Buffer, Force};
    UINT32 Status = SmiCallWithRule(CallWriteRom, &Call, &kWriteRomRetry);
    // 29h means the firmware found the block unchanged, so it counts as written and no verify
    // follows.
    if (Status == kStatusUnchanged) {
      FreePool(Buffer);
      WFLASH_TRACE_LEAVE("SMI_WriteRom (Data the same, skip write.)");
      return TRUE;
    }
    if (Status != kStatusSuccess) {
      FreePool(Buffer);
      ShowMessage(u"SMI_WriteRom. (Write rom failed)");
      WFLASH_TRACE_LEAVE("SMI_WriteRom. (Write rom failed)");
      return FALSE;
    }
    if (!Verify) {
      FreePool(Buffer);
      WFLASH_TRACE_LEAVE("SMI_WriteRom (Verify skip)");
      return TRUE;
    }
    ZeroMem(Buffer, Size);
    // A failed read and a mismatch both lead to another pass; only a matching read-back ends the
    // loop early.
    if (SMI_ReadRom(Address, Size, Buffer) == kStatusSuccess && CompareMem(Buffer, Data, Size) == 0) {
      FreePool(Buffer);
      WFLASH_TRACE_LEAVE("SMI_WriteRom (Verify success)");
      return TRUE;
    }
  }
  FreePool(Buffer);
  // An error: shown in every mode, hosted too.
  Print(u"SMI_WriteRom (Verify failed)");
  WFLASH_TRACE_LEAVE("SMI_WriteRom (Verify failed)");
  return FALSE;
}

BOOLEAN EFIAPI RunNormalFlash(IN CONST UINT8 *Data, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("RunNormalFlash");
  CONST WFLASH_SETTINGS *S = &gFlash.Settings;
  // On this processor kind the BIOS region is not looked up, and the first "$BVDT" block anywhere
  // is deferred.
  BOOLEAN Kvo = gFlash.KvoProcessor;
  // The region may end at 4 GiB: its end, the first byte past it, is kept in 64 bits.
  UINT64 BiosStart = 0, BiosEnd = 0;
  BOOLEAN HaveBios = FALSE;
  if (!Kvo) {
    UINT32 Offset = 0, Length = 0;
    HaveBios = BiosRegion(&Offset, &Length);
    BiosStart = (UINT64)gRom.RomBase + Offset;
    BiosEnd = BiosStart + Length;
  }
  // With a fixed address, fixed-size blocks are written from the file at consecutive addresses.
  // Otherwise the block table is walked over the whole ROM.
  BOOLEAN Specific = S->FixedGiven;
  // Only the image buffer holds the image at its ROM offsets with the protected bytes merged in:
  // the caller's file is read only for a specific area, which starts at its first byte.
  CONST UINT8 *Source = Specific ? Data : gFlash.m_pbyNewBiosImage;
  UINT32 Cover = Specific ? Size : gRom.RomSize;
  if (Source == NULL) {
    WFLASH_TRACE_LEAVE("RunNormalFlash (Write failed)");
    return FALSE;
  }
  SMI_ApHookPoint(HOOK_WRITE_LOOP);
  StartBlockProgress(gRom.RomBase, gRom.RomSize);
  BOOLEAN Deferred = FALSE;
  UINT32 DeferredAddress = 0, DeferredSize = 0, DeferredIndex = 0;
  CONST UINT8 *DeferredData = NULL;
  UINT32 Covered = 0;
  // Covered grows by every block, including skipped and deferred ones, so the loop ends once Cover
  // bytes are accounted for.
  for (UINT32 Index = 0; Covered < Cover && Index <= kMaxBlocks; Index++) {
    UINT32 Address, BlockSize;
    CONST UINT8 *BlockData;
    BOOLEAN Reserved = FALSE;
    if (Specific) {
      Address = S->FixedAddress + Covered;
      BlockSize = gRom.BlockSize;
      BlockData = Source + Covered;
    } else {
      // The table ends before the ROM when the part reports fewer blocks: stop rather than read past it.
      if (Index >= gRom.Blocks.Count) {
        break;
      }
      Address = gRom.Blocks.Blocks[Index].Address;
      BlockSize = gRom.Blocks.Blocks[Index].Size;
      // The image buffer is indexed by the block's offset from the ROM base.
      BlockData = Source + (Address - gRom.RomBase);
      Reserved = gRom.Blocks.Blocks[Index].Reserved == 1;
    }
    ShowBlockProgress(Address, BlockSize);
    if (Reserved) {
      WriteLog(WFLASH_LOG_DETAIL, u"[%a:%d] %a() Address 0x%08X is reserved (Skip)\n", __FILE__, __LINE__, __func__,
               Address);
      Covered += BlockSize;
      continue;
    }
    // Without a BIOS region found, no block is a candidate, so nothing is deferred. At most one
    // block is deferred, the first candidate starting with "$BVDT".
    BOOLEAN Candidate = Kvo ? !Deferred : (HaveBios && Address >= BiosStart && Address < BiosEnd);
    if (Candidate && !Deferred && StartsWithBvdt(BlockData, BlockSize)) {
      Deferred = TRUE;
      DeferredAddress = Address;
      DeferredSize = BlockSize;
      DeferredData = BlockData;
      DeferredIndex = Index;
      Covered += BlockSize;
      continue;
    }
    if (!WriteBlockWithRetries(Index, Address, BlockData, BlockSize)) {
      WFLASH_TRACE_LEAVE("RunNormalFlash (Write failed)");
      return FALSE;
    }
    Covered += BlockSize;
  }
  // The walk already counted the deferred block and took the display to its end: showing it again
  // would take the figure back to where the block lies.
  if (Deferred) {
    // Writing the block that holds "$BVDT" last means it is written only after every other block
    // succeeded.
    if (!WriteBlockWithRetries(DeferredIndex, DeferredAddress, DeferredData, DeferredSize)) {
      WFLASH_TRACE_LEAVE("RunNormalFlash (Write BVDT block failed)");
      return FALSE;
    }
  }
  WFLASH_TRACE_LEAVE("RunNormalFlash");
  return TRUE;
}

BOOLEAN EFIAPI SMI_PassImageToBios(IN CONST UINT8 *Address OPTIONAL, IN UINT32 Size, OUT BOOLEAN *SignatureFailed,
                                   OUT UINT32 *Start, OUT UINT32 *Length) {
  WFLASH_TRACE_ENTER("SMI_PassImageToBios");
  UINT8 *Buffer = NULL;
  // Only a real address is copied into pool memory. NULL announces the transfer, and the all-ones
  // address makes the firmware read the reserved buffer; both send a NULL buffer.
  BOOLEAN Data = Address != NULL && (UINTN)Address != kNoData;
  if (Data) {
    Buffer = (UINT8 *)AllocateCopyPool(Size, Address);
    if (Buffer == NULL) {
      WFLASH_TRACE_LEAVE("SMI_PassImageToBios (Allocate physical memory failed. Buffer is NULL.)");
      return FALSE;
    }
  }
  // Goes in as the size or chunk count and comes back with the firmware's verdict.
  UINT32 Verdict = Size;
  UINT32 Edi = 0, Esi = 0;
  UINT8 Status = (UINT8)Z4KToolMasterPassImage(Buffer, &Verdict, &Edi, &Esi);
  if (Status != kStatusSuccess) {
    // After a failed call it waits the configured SMI retry delay before returning.
    gBS->Stall(gFlash.Settings.SmiRetryDelay);
  }
  // The verdict travels in CL, the range to write in EDI (start) and ESI (length).
  *SignatureFailed = (Status == kStatusSuccess) && ((UINT8)Verdict == kStatusSignatureFailed);
  *Start = Edi;
  *Length = Esi;
  if (Buffer != NULL) {
    FreePool(Buffer);
  }
  if (Status != kStatusSuccess) {
    // For that customer a 01h status shows the signature message instead of the generic 50h error.
    if (VarnCustomer() && Status == kStatusSignatureFailed) {
      ShowMessage(kSignatureMessage);
    } else {
      ShowMessage(u"QELSA 50h fail (0x%02x).\r\n", Status);
    }
    WFLASH_TRACE_LEAVE("SMI_PassImageToBios (QELSA 50h fail)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("SMI_PassImageToBios");
  return TRUE;
}

INT32 EFIAPI SMI_NewWriteRom(IN OUT UINT32 *BytesDone, IN CONST UINT8 *Data, IN BOOLEAN Compare, IN BOOLEAN Verify,
                             IN UINT32 RetryCount) {
  // The block index past the table is reported as a write error.
  if (gRom.BlockIndex >= gRom.Blocks.Count) {
    ShowMessage(u"SMI_NewWriteRom (Address is NULL)");
    return NEW_WRITE_WRITE_ERROR;
  }
  FlashBlock *Block = &gRom.Blocks.Blocks[gRom.BlockIndex];
  if (Block->Reserved == 1) {
    return NewWriteBlockDone(BytesDone, Block->Size);
  }
  WriteLog(3, u"[%a:%d] %a() Address: %X, Size: %X", __FILE__, __LINE__, __func__, Block->Address, Block->Size);
  // The buffer is zeroed, so bytes past a short read stay zero.
  UINT8 *Buffer = (UINT8 *)AllocateZeroPool(Block->Size > kNewWriteMinBuffer ? Block->Size : kNewWriteMinBuffer);
  if (Buffer == NULL) {
    ShowMessage(u"SMI_NewWriteRom (Address is NULL)");
    return NEW_WRITE_WRITE_ERROR;
  }
  gRom.Written = TRUE;
  // No compare read in special area mode or while the firmware has a continuation pending for this
  // block.
  if (Compare && !SpecialAreaMode() && gRom.Continuation == 0) {
    UINT8 Status = SMI_ReadRom(Block->Address, Block->Size, Buffer);
    if (Status == kStatusLocked) {
      FreePool(Buffer);
      WriteLog(WFLASH_LOG_TRACE, u"Me Lock skip write rom!\n");
      return NewWriteBlockDone(BytesDone, Block->Size);
    }
    if (Status != kStatusSuccess) {
      WriteLog(WFLASH_LOG_ERROR, u"Read ROM failed!\n");
      ShowMessage(u"Read ROM failed!\n");
      gRom.Written = FALSE;
      FreePool(Buffer);
      return NEW_WRITE_READ_ERROR;
    }
    if (CompareMem(Buffer, Data, Block->Size) == 0) {
      FreePool(Buffer);
      return NewWriteBlockDone(BytesDone, Block->Size);
    }
  }
  // Offset into the handed-over file: with a Bias of 0x200000 and 0x200000 bytes done, the
  // firmware reads from file offset 0.
  UINT32 Offset = gRom.BytesDone - gRom.Bias;
  WriteLog(WFLASH_LOG_TRACE, u"\r\n AsmNewFlashWrite, Image Offset=0x%x Size=0x%x Address=0x%x", Offset, Block->Size,
           Block->Address);
  UINT8 Continuation = 0;
  UINT8 Status = (UINT8)Z4KInformBiosWriteImage(Offset, Block->Size, Block->Address, &Continuation);
  // A nonzero continuation after success keeps the block index where it is, so the next call
  // repeats the same block.
  gRom.Continuation = Status == kStatusSuccess ? Continuation : 0;
  if (Status != kStatusSuccess && Status != kStatusUnchanged) {
    if (VarnCustomer() && Status == kStatusSignatureFailed) {
      ShowMessage(kSignatureMessage);
    }
    WriteLog(WFLASH_LOG_ERROR, u"QELSA return not success! (0x%02x)\n", Status);
    ShowMessage(u"QELSA 51h fail (0x%02x).\r\n", Status);
    FreePool(Buffer);
    return NEW_WRITE_WRITE_ERROR;
  }
  // Verify is skipped for an unchanged block and while a continuation is pending. A mismatch gets
  // one more 51h call and a second read-back.
  if (Verify && Status != kStatusUnchanged && gRom.Continuation == 0) {
    if (SMI_ReadRom(Block->Address, Block->Size, Buffer) != kStatusSuccess) {
      ShowMessage(u"Read ROM failed!\n");
      FreePool(Buffer);
      return NEW_WRITE_READ_ERROR;
    }
    if (CompareMem(Buffer, Data, Block->Size) != 0) {
      WriteLog(WFLASH_LOG_TRACE, u"\r\n AsmNewFlashWrite2, Image Offset=0x%x Size=0x%x Address=0x%x", Offset,
               Block->Size, Block->Address);
      Status = (UINT8)Z4KInformBiosWriteImage(Offset, Block->Size, Block->Address, &Continuation);
      if (Status != kStatusSuccess && Status != kStatusUnchanged) {
        if (VarnCustomer() && Status == kStatusSignatureFailed) {
          ShowMessage(kSignatureMessage);
        } else {
          WriteLog(WFLASH_LOG_ERROR, u"QELSA return not success on write retry! (0x%02x)\n", Status);
          ShowMessage(u"QELSA 51h retry fail (0x%02x).\r\n", Status);
        }
        FreePool(Buffer);
        return NEW_WRITE_WRITE_ERROR;
      }
      if (SMI_ReadRom(Block->Address, Block->Size, Buffer) != kStatusSuccess) {
        ShowMessage(u"Read ROM failed!\n");
        FreePool(Buffer);
        return NEW_WRITE_READ_ERROR;
      }
      if (CompareMem(Buffer, Data, Block->Size) != 0) {
        WriteLog(WFLASH_LOG_ERROR, u"Verify after write failed!\n");
        ShowMessage(u"Verify after write failed!\n");
        FreePool(Buffer);
        // With retries configured, a second mismatch asks the caller to call again instead of
        // failing outright.
        return RetryCount != 0 ? NEW_WRITE_VERIFY_RETRY : NEW_WRITE_VERIFY_FAILED;
      }
    }
  }
  FreePool(Buffer);
  // A pending continuation reports the block as done without counting its bytes or moving to the
  // next block.
  if (gRom.Continuation != 0) {
    *BytesDone = gRom.BytesDone;
    return NEW_WRITE_BLOCK_DONE;
  }
  return NewWriteBlockDone(BytesDone, Block->Size);
}

BOOLEAN EFIAPI RunNewNormalFlash(IN CONST UINT8 *Image, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("RunNewNormalFlash");
  BOOLEAN Compare = gFlash.Settings.Compare;
  BOOLEAN Verify = gFlash.Settings.VerifyAfterWrite;
  UINT32 N = gFlash.Settings.VerifyRetry;
  if (Image == NULL || Size == 0 || gRom.Blocks.Count == 0) {
    WFLASH_TRACE_LEAVE("RunNewNormalFlash (Write failed)");
    return FALSE;
  }
  UINT32 Reserved = 0, ReservedSize = 0;
  // The reserved buffer must hold what is copied into it, which may be more than the ROM (a secure image).
  BOOLEAN OneChunk = Z4KGetImageBuffer(0, &Reserved, &ReservedSize) && Reserved != 0 && ReservedSize >= gRom.RomSize &&
                     ReservedSize >= Size;
  // Otherwise the file goes in 64 KiB chunks, rounded up: 0x28000 bytes need 3 chunks.
  UINT32 Chunks = OneChunk ? 1 : (Size + PASS_IMAGE_CHUNK_SIZE - 1) / PASS_IMAGE_CHUNK_SIZE;
  if (OneChunk) {
    Z4KWritePhyMem(Reserved, Image, Size);
  }
  gRom.Bias = 0;
  // A file smaller than the ROM is placed at the BIOS region's offset, so its byte 0 matches that
  // region's first byte.
  if (Size < gRom.RomSize) {
    UINT32 Offset = 0, Length = 0;
    if (BiosRegion(&Offset, &Length)) {
      gRom.Bias = Offset;
    }
  }
  if (gRom.PfrPlatform) {
    ShowMessage(u"         Platform Firmware Resilience update >>> \r\n\n");
  }
  BOOLEAN Failed = FALSE;
  UINT32 Start = 0, Length = 0;
  // The first call sends no buffer and carries the chunk count.
  if (!SMI_PassImageToBios(NULL, Chunks, &Failed, &Start, &Length)) {
    WFLASH_TRACE_LEAVE("RunNewNormalFlash (Pass image failed)");
    return FALSE;
  }
  if (OneChunk) {
    if (!SMI_PassImageToBios((CONST UINT8 *)(UINTN)kNoData, Size, &Failed, &Start, &Length)) {
      WFLASH_TRACE_LEAVE("RunNewNormalFlash (Pass image failed)");
      return FALSE;
    }
  } else {
    for (UINT32 Done = 0; Done < Size; Done += PASS_IMAGE_CHUNK_SIZE) {
      // The last piece is what is left: 0x28000 bytes go as 0x10000, 0x10000 and 0x8000.
      UINT32 Piece = Size - Done < PASS_IMAGE_CHUNK_SIZE ? Size - Done : PASS_IMAGE_CHUNK_SIZE;
      // Each call rewrites Failed, Start and Length, so the values tested below come from the last
      // call.
      if (!SMI_PassImageToBios(Image + Done, Piece, &Failed, &Start, &Length)) {
        WFLASH_TRACE_LEAVE("RunNewNormalFlash (Pass image failed)");
        return FALSE;
      }
    }
  }
  if (Failed) {
    ShowMessage(u"\r\nError: ROM file digital signature failed authentication.\n");
    WFLASH_TRACE_LEAVE("RunNewNormalFlash (Signature failed)");
    return FALSE;
  }
  // On this platform compare and verify are turned off for the rest of the run. Only the range the
  // firmware returned stays writable, from Start to Start plus Length minus 1, inclusive.
  if (gRom.PfrPlatform) {
    Compare = FALSE;
    Verify = FALSE;
    gFlash.Settings.Compare = FALSE;
    gFlash.Settings.VerifyAfterWrite = FALSE;
    MarkAllBlocks(1);
    if (Length != 0) {
      MarkBlockRange(Start, Start + Length - 1, 0);
    }
    // A smaller file that fits at the firmware's start address is copied into the image buffer
    // there, and the bias is moved to match.
    if (Size < gRom.RomSize && Start >= gRom.RomBase && Start - gRom.RomBase + Size <= gRom.RomSize &&
        gFlash.m_pbyNewBiosImage != NULL) {
      gRom.Bias = Start - gRom.RomBase;
      CopyMem(gFlash.m_pbyNewBiosImage + gRom.Bias, Image, Size);
    }
    ShowMessage(u"\r\n  Platform Firmware Resilience update >> ");
  }
  // Blocks are read from the image buffer at ROM offsets, or from the file when there is no image
  // buffer.
  CONST UINT8 *Buffer = gFlash.m_pbyNewBiosImage != NULL ? gFlash.m_pbyNewBiosImage : Image;
  UINT32 Overwritten = 0;
  if (OverwritesProtectedBytes(Image, Size, Buffer, &Overwritten)) {
    ShowMessage(u"Direct flash would overwrite protected bytes in the block at 0x%08X.\r\n", Overwritten);
    WFLASH_TRACE_LEAVE("RunNewNormalFlash (Protected bytes in a written block)");
    return FALSE;
  }
  StartBlockProgress(gRom.RomBase, gRom.RomSize);
  // Resumes from the byte count the direct flash state already holds.
  UINT32 BytesDone = gRom.BytesDone;
  UINT32 SameBlock = 0;
  UINT32 LastIndex = gRom.BlockIndex;
  for (;;) {
    ShowBlockProgress(gRom.RomBase + BytesDone, gRom.BlockSize);
    if (gFlash.Settings.Beep) {
      FlashTone(TRUE);
    }
    INT32 Result = NEW_WRITE_VERIFY_RETRY;
    // A block is retried only while it asks for a verify retry, up to VerifyRetry calls and at
    // least one; a retry still pending after the last call ends the run as a failure.
    for (UINT32 Call = 0; Call < AtLeastOnce(N) && Result == NEW_WRITE_VERIFY_RETRY; Call++) {
      Result = SMI_NewWriteRom(&BytesDone, Buffer + BytesDone, Compare, Verify, N);
    }
    if (gFlash.Settings.Beep) {
      FlashTone(FALSE);
    }
    gRom.Written = TRUE;
    if (Result == NEW_WRITE_IMAGE_DONE) {
      WFLASH_TRACE_LEAVE("RunNewNormalFlash");
      return TRUE;
    }
    if (Result == NEW_WRITE_BLOCK_DONE) {
      // A firmware that keeps asking for the same block must not hold the run forever.
      SameBlock = gRom.BlockIndex == LastIndex ? SameBlock + 1 : 0;
      LastIndex = gRom.BlockIndex;
      if (SameBlock < NEW_WRITE_CONTINUATION_LIMIT) {
        continue;
      }
      ShowMessage(u"QELSA 51h keeps asking for block 0x%08X.\r\n", gRom.Blocks.Blocks[gRom.BlockIndex].Address);
      Result = NEW_WRITE_WRITE_ERROR;
    }
    WriteLog(WFLASH_LOG_ERROR, u"Function return %d\n", Result);
    WFLASH_TRACE_LEAVE("RunNewNormalFlash (Write failed)");
    return FALSE;
  }
}
