/** @file
  The firmware calls the image checks share with the rest of the engine: the
  one retry loop of every tool-level wrapper, and conditional data (45h).
**/
#include "SMIWrappers.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "wFlashConsole.h"

namespace {

// 45h.
CONST UINT32 k45hSizeOffset = 8;
// In the reply, offset 12 holds the result byte; in the request the same byte holds Type.
CONST UINT32 k45hResultOffset = 12;

// Success always ends the tries, and so does any status listed in the rule's answers. Answers
// equal to QELSA_SUCCESS never match, so they act as empty slots.
BOOLEAN EndsTheTries(CONST SMI_RETRY_RULE *Rule, UINT32 Status) {
  if (Status == QELSA_SUCCESS) {
    return TRUE;
  }
  for (UINTN Index = 0; Index < SMI_RETRY_MAX_ANSWERS; Index++) {
    if (Rule->Answers[Index] != QELSA_SUCCESS && Rule->Answers[Index] == Status) {
      return TRUE;
    }
  }
  return FALSE;
}

struct CondDataCall {
  UINT8 *Block;
  CONST UINT8 *Request;
  UINT32 Size;
};

UINT32 EFIAPI CallCondData(VOID *Context) {
  CondDataCall *Call = (CondDataCall *)Context;
  // The reply replaces the request: every try starts from the request again.
  CopyMem(Call->Block, Call->Request, Call->Size);
  return Z4KCheckConditionalData(Call->Block, Call->Size);
}

// Prints sixteen bytes per line; the last byte of each row, and of the buffer, ends its line.
VOID TraceHex(CONST CHAR16 *Title, CONST UINT8 *Bytes, UINT32 Size) {
  WriteLog(WFLASH_LOG_TRACE, u"\n====== %s ======\n", Title);
  for (UINT32 Index = 0; Index < Size; Index++) {
    WriteLog(WFLASH_LOG_TRACE, (Index % 16 == 15 || Index + 1 == Size) ? u"%02X\n" : u"%02X ", Bytes[Index]);
  }
  WriteLog(WFLASH_LOG_TRACE, u"====== %s ======\n\n", Title);
}

} // namespace

// The try count comes from the SmiRetry setting. A setting of 0 becomes one try unless
// ZeroMakesNoCall is set; with that flag, Call never runs and SMI_STATUS_NOT_CALLED is returned.
// For example, with SmiRetry 3 and a status that is neither success nor an answer, Call runs three
// times, with a stall of SmiRetryDelay microseconds between tries but none after the last.
UINT32 EFIAPI SmiCallWithRule(IN SMI_RAW_CALL Call, IN VOID *Context, IN CONST SMI_RETRY_RULE *Rule) {
  UINT32 Tries = gFlash.Settings.SmiRetry;
  if (Tries == 0 && !Rule->ZeroMakesNoCall) {
    Tries = 1;
  }
  UINT32 Status = SMI_STATUS_NOT_CALLED;
  for (UINT32 Try = 1; Try <= Tries; Try++) {
    Status = Call(Context);
    if (EndsTheTries(Rule, Status) || Try == Tries) {
      break;
    }
    if (!Rule->NoStall) {
      gBS->Stall(gFlash.Settings.SmiRetryDelay);
    }
  }
  return Status;
}

UINT32 EFIAPI SmiCallWithRetry(IN SMI_RAW_CALL Call, IN VOID *Context) {
  // Both answers are QELSA_SUCCESS, so only success stops early, and tries are stalled apart.
  CONST SMI_RETRY_RULE Rule = {FALSE, FALSE, {QELSA_SUCCESS, QELSA_SUCCESS}};
  return SmiCallWithRule(Call, Context, &Rule);
}

// A bad format, bad length, wrong signature or short reply gives FALSE. A failed firmware call
// gives TRUE with Answered FALSE and Result untouched, so callers must check Answered.
BOOLEAN EFIAPI SMI_CheckCondData(IN UINT8 Type, IN UINT8 Format, IN UINT16 Length, IN CONST UINT8 *Data,
                                 OUT UINT8 *Result, OUT BOOLEAN *Answered OPTIONAL) {
  WFLASH_TRACE_ENTER("SMI_CheckCondData");
  if (Answered != NULL) {
    *Answered = FALSE;
  }
  if (Format > 3) {
    WFLASH_TRACE_LEAVE("SMI_CheckCondData (unsupport data format)");
    return FALSE;
  }
  // The request has room for 256 data bytes; longer data is refused rather than cut.
  if (Length > SMI_45H_MAX_DATA || (Length != 0 && Data == NULL)) {
    WFLASH_TRACE_LEAVE("SMI_CheckCondData (data length error)");
    return FALSE;
  }
  UINT32 Size = QELSA_45H_HEAD_SIZE + Length;
  UINT8 Request[QELSA_45H_HEAD_SIZE + SMI_45H_MAX_DATA];
  UINT8 Block[QELSA_45H_HEAD_SIZE + SMI_45H_MAX_DATA];
  ZeroMem(Request, sizeof(Request));
  CopyMem(Request, "$CHKCNDI", 8);
  WriteUnaligned32((UINT32 *)(Request + k45hSizeOffset), Size);
  Request[12] = Type;
  Request[13] = Format;
  // The data length is stored little-endian in bytes 14 and 15.
  Request[14] = (UINT8)Length;
  Request[15] = (UINT8)(Length >> 8);
  if (Length != 0) {
    CopyMem(Request + QELSA_45H_HEAD_SIZE, Data, Length);
  }
  TraceHex(u"45h input", Request, Size);
  CondDataCall Call = {Block, Request, Size};
  if (SmiCallWithRetry(CallCondData, &Call) != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("SMI_CheckCondData");
    return TRUE;
  }
  // Only the sent size is traced, whatever size the reply claims.
  TraceHex(u"45h output", Block, Size);
  if (CompareMem(Block, "$CHKCNDO", 8) != 0) {
    WFLASH_TRACE_LEAVE("SMI_CheckCondData (Signature not match)");
    return FALSE;
  }
  // A size of 12 or less leaves no room for the result byte at offset 12.
  if (ReadUnaligned32((CONST UINT32 *)(Block + k45hSizeOffset)) <= k45hResultOffset) {
    WFLASH_TRACE_LEAVE("SMI_CheckCondData (Structure size error)");
    return FALSE;
  }
  *Result = Block[k45hResultOffset];
  if (Answered != NULL) {
    *Answered = TRUE;
  }
  WFLASH_TRACE_LEAVE("SMI_CheckCondData");
  return TRUE;
}
