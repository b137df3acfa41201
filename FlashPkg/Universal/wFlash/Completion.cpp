/** @file
  Completion of a flash run: the OEM/ODM notification (1Ah), the flash
  complete call (16h) with the action the firmware takes next, the RTC wake
  alarm for a shutdown, and the finalizing messages.
**/
#include "Completion.h"
#include "EcUpdate.h"
#include <Acpi.h>
#include <FlashEngineGlobal.h>
#include <QelsaFunctions.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Z4KStdLib.h>
#include "FlashVariables.h"
#include "NewRomCheck.h"
#include "NormalFlash.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "wFlashConsole.h"

WFLASH_COMPLETION gCompletion;

namespace {

CONST UINT8 kStatusSuccess = 0x00;
CONST UINT8 kStatusUnsupported = 0xEF;
CONST UINT32 kHostedResetStall = 5000000;
CONST UINT32 kMicrosecondsPerSecond = 1000000;

// RTC through CMOS ports 70h/71h.
CONST UINT16 kCmosIndex = 0x70;
CONST UINT16 kCmosData = 0x71;
CONST UINT8 kRtcSeconds = 0x00;
CONST UINT8 kRtcAlarmSeconds = 0x01;
CONST UINT8 kRtcMinutes = 0x02;
CONST UINT8 kRtcAlarmMinutes = 0x03;
CONST UINT8 kRtcHours = 0x04;
CONST UINT8 kRtcAlarmHours = 0x05;
CONST UINT8 kRtcRegisterB = 0x0B;
CONST UINT8 kRtcHaltUpdates = 0x80;
CONST UINT8 kRtcAlarmInterrupt = 0x20;
CONST UINT16 kPm1RtcBit = 0x0400;
// FADT fields.
CONST UINT32 kFadtPm1aEventBlock = 56;
CONST UINT32 kFadtPm1EventLength = 88;

// The index must go to port 70h before the data port reads or writes the selected register.
UINT8 CmosRead(UINT8 Index) {
  IoWrite8(kCmosIndex, Index);
  return IoRead8(kCmosData);
}

VOID CmosWrite(UINT8 Index, UINT8 Value) {
  IoWrite8(kCmosIndex, Index);
  IoWrite8(kCmosData, Value);
}

// Reads two BCD digits: 0x59 gives 5*10+9 = 59; ToBcd reverses it, 47 giving 0x47.
UINT32 FromBcd(UINT8 Value) {
  return (UINT32)(Value >> 4) * 10 + (Value & 0x0F);
}

UINT8 ToBcd(UINT32 Value) {
  return (UINT8)(((Value / 10) << 4) | (Value % 10));
}

struct CompleteCall {
  UINT8 ClearCmos;
  UINT8 Action;
  FlashCompleteRecord *Record;
};

// Unpacks the context structure so SmiCallWithRetry can make the firmware call through a single
// callback signature.
UINT32 EFIAPI CallFlashComplete(VOID *Context) {
  CompleteCall *Call = (CompleteCall *)Context;
  return Z4KFlashComplete(Call->ClearCmos, Call->Action, (UINT8 *)Call->Record);
}

struct OemOdm2Call {
  UINT8 Phase;
  UINT8 Result;
};

UINT32 EFIAPI CallOemOdm2(VOID *Context) {
  OemOdm2Call *Call = (OemOdm2Call *)Context;
  return Z4KFlashOemOdmCustom2(Call->Phase, Call->Result);
}

BOOLEAN EcSwitchSet() {
  return gFlash.Settings.EcBios || gFlash.Settings.EcBiosPercent;
}

// An empty message prints nothing, not an empty line.
VOID PrintAscii(CONST CHAR8 *Text) {
  if (Text[0] != 0) {
    ShowMessage(u"%a\n", Text);
  }
}

} // namespace

// Returns FALSE only when the EC update step itself fails.
BOOLEAN EFIAPI FunctionsAfterFlash(VOID) {
  WFLASH_TRACE_ENTER("FunctionsAfterFlash");
  // An EC switch asks for the EC step itself; without one, [UpdateEC] Flag decides.
  if (gFlash.Settings.EcFlag != 1 && !EcSwitchSet()) {
    WFLASH_TRACE_LEAVE("FunctionsAfterFlash");
    return TRUE;
  }
  if (!EcUpdateAfterFlash()) {
    WFLASH_TRACE_LEAVE("FunctionsAfterFlash (Update EC fail)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("FunctionsAfterFlash");
  return TRUE;
}

BOOLEAN EFIAPI SMI_OemOdmCustom2(IN UINT8 Phase, IN UINT8 Result) {
  WFLASH_TRACE_ENTER("SMI_OemOdmCustom2");
  // Repeated at once; a retry count of 0 makes no call and the notification fails.
  CONST SMI_RETRY_RULE Rule = {TRUE, TRUE, {kStatusUnsupported, kStatusSuccess}};
  OemOdm2Call Call = {Phase, Result};
  UINT32 Status = SmiCallWithRule(CallOemOdm2, &Call, &Rule);
  // Unsupported (EFh) is accepted like success, so firmware without this hook does not fail the
  // run.
  if (Status == kStatusSuccess || Status == kStatusUnsupported) {
    WFLASH_TRACE_LEAVE("SMI_OemOdmCustom2");
    return TRUE;
  }
  WFLASH_TRACE_LEAVE("SMI_OemOdmCustom2 1A failed.");
  return FALSE;
}

// Later checks override earlier ones. With Reboot set and no abort the action is reboot, but a
// common flash action of 2 or 3 turns it into shutdown, and a status report turns any result into
// none. Abort 1 or an EC switch gives none before Shutdown and Reboot are looked at.
UINT8 EFIAPI CompletionAction(IN UINT8 Abort) {
  CONST WFLASH_SETTINGS *S = &gFlash.Settings;
  UINT8 Action;
  if (Abort == 1 || EcSwitchSet()) {
    Action = COMPLETE_ACTION_NONE;
  } else {
    Action = COMPLETE_ACTION_REBOOT;
    if (S->Shutdown) {
      Action = COMPLETE_ACTION_SHUTDOWN;
    } else if (!S->Reboot) {
      Action = COMPLETE_ACTION_NONE;
    }
    if (gRom.CommonFlashRan) {
      if (gRom.CommonFlashAction == 1) {
        Action = COMPLETE_ACTION_NONE;
      } else if (gRom.CommonFlashAction == 2 || gRom.CommonFlashAction == 3) {
        Action = COMPLETE_ACTION_SHUTDOWN;
      }
    }
  }
  if (S->CustomerId == WFLASH_CUSTOMER_ID_1E4A && Abort == 0 && gRom.OemSecureFlash) {
    Action = COMPLETE_ACTION_NONE;
  }
  if (gFlash.StatusReport != NULL) {
    Action = COMPLETE_ACTION_NONE;
  }
  return Action;
}

BOOLEAN EFIAPI SMI_FlashComplete(IN UINT8 Abort) {
  WFLASH_TRACE_ENTER("SMI_FlashComplete");
  SMI_ApHookPoint(HOOK_PROGRAM_END);
  CONST WFLASH_SETTINGS *S = &gFlash.Settings;
  UINT8 Action = CompletionAction(Abort);
  if (Action == COMPLETE_ACTION_REBOOT && S->SummarizeDisplay) {
    ShowMessage(u"\n\nUpdate complete.  Resetting ...\n");
  }
  if (Action == COMPLETE_ACTION_REBOOT && gFlash.Hosted) {
    // Stall takes microseconds, so a hosted run waits 5 seconds before the firmware resets.
    gBS->Stall(kHostedResetStall);
  }
  // CMOS is cleared only for a run that was not aborted and asked for it.
  UINT8 ClearCmos = (Abort == 0 && S->ClearCmos) ? 1 : 0;
  if (Action == COMPLETE_ACTION_SHUTDOWN && S->AutoWakeup) {
    ArmWakeAlarm((UINT32)S->AutoWakeupInterval);
  }
  FlashCompleteRecord *Record = &gCompletion.Record;
  // The constant holds '#'; only this stack copy gets '$', giving the record signature "$FINISHI".
  CHAR8 Signature[8] = {'#', 'F', 'I', 'N', 'I', 'S', 'H', 'I'};
  Signature[0] = '$';
  CopyMem(Record->Signature, Signature, sizeof(Signature));
  Record->Size = COMPLETE_RECORD_SIZE;
  UINT8 Hint = COMPLETE_HINT_NONE;
  if (gRom.Written && (S->ForceAll || S->RegionBios)) {
    Hint = COMPLETE_HINT_ALL;
  }
  if (gRom.PfatCompleted) {
    Hint = COMPLETE_HINT_ALL;
  }
  if (SpecialAreaMode() || gRom.PfrPlatform) {
    Hint = COMPLETE_HINT_SPECIAL;
  }
  // Hint checks run in rising priority; preserving variables comes last and forces no hint even
  // after a PFAT or special-area result.
  if (S->PreserveVariable) {
    Hint = COMPLETE_HINT_NONE;
  }
  Record->Hint = Hint;
  // Stored before the firmware call, so callers can report the action and CMOS flag even when that
  // call fails.
  gCompletion.Action = Action;
  gCompletion.ClearCmos = ClearCmos;
  if (Hint == COMPLETE_HINT_ALL) {
    WriteOemCompleteActionToVariable();
  }
  CompleteCall Call = {ClearCmos, Action, Record};
  // Any status other than success or unsupported (EFh) fails the completion.
  UINT32 Status = SmiCallWithRetry(CallFlashComplete, &Call);
  if (Status != kStatusSuccess && Status != kStatusUnsupported) {
    WFLASH_TRACE_LEAVE("SMI_FlashComplete (BIOS return error code)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("SMI_FlashComplete");
  return TRUE;
}

// Sets the RTC alarm Seconds from now and enables it as an ACPI wake event. The FADT gives the
// PM1a event block, whose first half is the status register and second half the enable register.
BOOLEAN EFIAPI ArmWakeAlarm(IN UINT32 Seconds) {
  UINT64 Rsdp = 0;
  if (ScanAcpiRSDP(&Rsdp) != EFI_SUCCESS) {
    WriteLog(WFLASH_LOG_ERROR, u"Get ACPI RSDP Failed.\n");
    return FALSE;
  }
  UINT64 FadtAddress = 0;
  INT32 Walk = AcpiFindFadtByRsdt(Rsdp, &FadtAddress);
  if (Walk == ACPI_WALK_NO_RSDT || Walk == ACPI_WALK_NO_RSDP) {
    WriteLog(WFLASH_LOG_ERROR, u"Get ACPI RSDT Failed.\n");
    return FALSE;
  }
  UINT8 *Fadt = Walk == ACPI_WALK_FOUND ? (UINT8 *)GetTableByAddr(FadtAddress) : NULL;
  if (Fadt == NULL) {
    WriteLog(WFLASH_LOG_ERROR, u"Get ACPI FACP Failed.\n");
    return FALSE;
  }
  UINT32 EventBlock = 0;
  CopyMem(&EventBlock, Fadt + kFadtPm1aEventBlock, sizeof(EventBlock));
  UINT8 EventLength = Fadt[kFadtPm1EventLength];
  Z4KFree(Fadt);
  UINT16 Port = (UINT16)EventBlock;
  // Writing 1 to the RTC status bit clears a stale alarm status before the new alarm is set.
  IoWrite16(Port, (UINT16)(IoRead16(Port) | kPm1RtcBit));
  // Bit 7 of register B halts RTC updates so the time read and alarm written stay consistent.
  CmosWrite(kRtcRegisterB, (UINT8)(CmosRead(kRtcRegisterB) | kRtcHaltUpdates));
  UINT32 Second = FromBcd(CmosRead(kRtcSeconds));
  UINT32 Minute = FromBcd(CmosRead(kRtcMinutes));
  UINT32 Hour = FromBcd(CmosRead(kRtcHours));
  // Carries are worked by hand: at 23:59:50 with Seconds 30, T is 80, so the alarm is seconds 20,
  // minutes (1+59)%60 = 0 and hours (60/60+23)%24 = 0.
  UINT32 T = Second + Seconds;
  CmosWrite(kRtcAlarmSeconds, ToBcd(T % 60));
  CmosWrite(kRtcAlarmMinutes, ToBcd((T / 60 + Minute) % 60));
  CmosWrite(kRtcAlarmHours, ToBcd(((T / 60 + Minute) / 60 + Hour) % 24));
  // The enable register sits half the event block length past the status register, e.g. 2 bytes
  // for a length of 4.
  UINT16 Enable = (UINT16)(Port + EventLength / 2);
  IoWrite16(Enable, (UINT16)(IoRead16(Enable) | kPm1RtcBit));
  CmosWrite(kRtcRegisterB, (UINT8)((CmosRead(kRtcRegisterB) & ~kRtcHaltUpdates) | kRtcAlarmInterrupt));
  return TRUE;
}

VOID EFIAPI ShowFinalizingMessages(VOID) {
  // ExitDelay is in seconds; 0 skips both messages and the wait, while 3 stalls 3,000,000
  // microseconds between the two messages.
  UINT32 Delay = gFlash.Settings.ExitDelay;
  if (Delay == 0) {
    return;
  }
  PrintAscii(gFlash.Settings.MessageBf);
  gBS->Stall(Delay * kMicrosecondsPerSecond);
  PrintAscii(gFlash.Settings.MessageAf);
}
