/** @file
  Tool-level firmware wrappers: identify with the power status and the
  command filter, the AT-p decision, platform information and the OEM text,
  OEM/ODM words, the ROM index and the last-error record.
**/
#include "SMIWrappers.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include "IniSettings.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

// Wraps the firmware calls the tool needs at start and around a flash. Each call goes through
// SmiCallWithRetry with a small context struct and an EFIAPI callback that redoes the per-try
// setup. SMI_IsSupport runs the identify call (10h). It copies the reply into the caller's record
// and into the file-wide mSmi state, keeps the command filter, and for new enough interfaces asks
// for the AT-p decision (1Ch). SMI_GetPlatformInfo (11h) and the optional OEM text (46h) fill one
// platform record, which the getters hand out by pointer; InitGetPlatformInfo runs them in that
// order, then reapplies the configuration. mSmi also holds the last 32h error until
// SMI_GetLastErrorText reads it, and SMI_ResetState clears all of it.
CONST UINT8 kStatusSuccess = 0;
CONST UINT8 kStatusUnsupported = 0xEF;
CONST UINT8 kOldestCh = 21;
CONST UINT8 kOldestCl = 3;
CONST UINT32 kOemBufferSize = 4096;
CONST UINT8 kWordsEnd = 0xFF;

// AT-p flags of 1Ch.
CONST UINT32 kAtpValid = 0x80;
CONST UINT32 kAtpEnrolled = 0x01;
CONST UINT32 kAtpNotStolen = 0x02;
CONST UINT32 kAtpTimerEnough = 0x04;
CONST UINT32 kAtpUnenrolled = 0x40;

// State kept between calls for the whole run. It starts zeroed as a global and SMI_ResetState
// zeroes it again, so each getter reports zeros or FALSE until the call that produces its value
// has succeeded.
struct SmiState {
  // CH in the high byte and CL in the low one, e.g. CH 0x18 with CL 0x05 gives 0x1805.
  UINT16 Version;
  UINT8 Ah;
  SMI_POWER_RECORD Power;
  // The filter lives here, not in pool: its address stays valid for every holder
  // across later identify calls and nothing is left allocated after the run.
  UINT8 Filter[QELSA_IDENTIFY_BUFFER_SIZE - QELSA_CMDFILT_HEAD_SIZE];
  // Bytes of Filter in use; 0 means the last identify reply carried no usable filter block.
  UINT32 FilterLength;
  // Set only when SMI_IsATpSupport allows flashing with the valid bit set; only SMI_ResetState
  // clears it.
  BOOLEAN AtpInForce;
  BOOLEAN PlatformKnown;
  Z4K_PLATFORM_INFO_RECORD Platform;
  Z4K_PLATFORM_SWITCHES Switches; ///< what 11h allowed or asked for
  // Written by SMI_SetLastError. A LastStatus of 0 means no error is recorded, so a status of 0
  // cannot be kept.
  UINT8 LastFunction;
  UINT8 LastStatus;
};

SmiState mSmi;

struct IdentifyCall {
  UINT8 *Buffer;
  UINT8 Ah;
  UINT8 Ch;
  UINT8 Cl;
};

// Zeroes the whole buffer and writes the tool information again on every try, so a failed try's
// reply never mixes into the next request.
UINT32 EFIAPI CallIdentify(VOID *Context) {
  IdentifyCall *Call = (IdentifyCall *)Context;
  ZeroMem(Call->Buffer, QELSA_IDENTIFY_BUFFER_SIZE);
  InputToolInformation(Call->Buffer);
  return Z4KIsSupportQelsa(Call->Buffer, QELSA_IDENTIFY_BUFFER_SIZE, &Call->Ah, &Call->Ch, &Call->Cl);
}

UINT32 EFIAPI CallAtp(VOID *Context) {
  return Z4KGetATpInfo((UINT32 *)Context);
}

struct PlatformCall {
  UINT8 *Area;
  UINT8 *Ext;
  UINT8 ModelFlags;
  UINT32 ExtraFlags;
};

UINT32 EFIAPI CallPlatform(VOID *Context) {
  PlatformCall *Call = (PlatformCall *)Context;
  return Z4KGetPlatformInfoFFT(Call->Area, Call->Ext, &Call->ModelFlags, &Call->ExtraFlags);
}

struct Oem1Call {
  UINT32 Value;
  UINT8 Area1[QELSA_46H_AREA_SIZE];
  UINT8 Area2[QELSA_46H_AREA_SIZE];
};

// Value is reset on each try; afterwards only Area1 is decoded into the platform record.
UINT32 EFIAPI CallOem1(VOID *Context) {
  Oem1Call *Call = (Oem1Call *)Context;
  Call->Value = 0;
  return Z4KGetOem1InfoExt(&Call->Value, Call->Area1, sizeof(Call->Area1), Call->Area2, sizeof(Call->Area2));
}

UINT32 EFIAPI CallOemOdm(VOID *Context) {
  return Z4KFlashOemOdmCustom1((UINT8 *)Context, kOemBufferSize);
}

// Little-endian 32-bit read from a byte pointer of any alignment.
UINT32 ReadUint32(CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

/** "$CMDFILT" is kept as "#CMDFILT" so that a search never finds this copy. **/
VOID KeepCommandFilter(CONST UINT8 *Buffer) {
  CHAR8 Tag[] = "#CMDFILT";
  Tag[0] = '$';
  UINTN TagLength = sizeof(Tag) - 1;
  // Tries every offset at which a whole head still fits in the reply. Only the first tag found is
  // used, and a bad size ends the search with no filter kept.
  for (UINTN Offset = 0; Offset + QELSA_CMDFILT_HEAD_SIZE <= QELSA_IDENTIFY_BUFFER_SIZE; Offset++) {
    if (CompareMem(Buffer + Offset, Tag, TagLength) != 0) {
      continue;
    }
    // The size follows the eight tag bytes and counts the head as well, so the filter itself is
    // Size minus the head size.
    UINT32 Size = ReadUint32(Buffer + Offset + TagLength);
    // The block must lie inside the reply it came in.
    if (Size <= QELSA_CMDFILT_HEAD_SIZE || Size > QELSA_IDENTIFY_BUFFER_SIZE - Offset) {
      return;
    }
    // Size is at most the buffer size minus Offset, so Size minus the head never exceeds Filter,
    // which is the buffer size minus the head.
    mSmi.FilterLength = Size - QELSA_CMDFILT_HEAD_SIZE;
    CopyMem(mSmi.Filter, Buffer + Offset + QELSA_CMDFILT_HEAD_SIZE, mSmi.FilterLength);
    return;
  }
}

// Copies Word while two bytes stay free below kOemBufferSize, then ends it with a zero. E.g. "MFG"
// then "ECCMD" give MFG\0ECCMD\0 with Used 10, which leaves byte 10 for the end mark. A word too
// long for the space is cut short.
VOID AppendWord(UINT8 *Buffer, UINTN *Used, CONST CHAR8 *Word) {
  while (*Word != 0 && *Used + 2 < kOemBufferSize) {
    Buffer[(*Used)++] = (UINT8)*Word++;
  }
  Buffer[(*Used)++] = 0;
}

} // namespace

VOID EFIAPI SMI_ResetState(VOID) {
  ZeroMem(&mSmi, sizeof(mSmi));
}

// Reads the AT-p flags (1Ch) with retries. A failed call refuses, and a clear valid bit (0x80)
// allows without marking AT-p in force. Otherwise an enrolled system (0x01) must be not stolen
// (0x02), un-enrolled (0x40) and have enough timer (0x04), tested in that order, so only the first
// unmet condition is printed.
BOOLEAN EFIAPI SMI_IsATpSupport(VOID) {
  UINT32 Flags = 0;
  UINT32 Status = SmiCallWithRetry(CallAtp, &Flags);
  if (Status != kStatusSuccess) {
    Print(u"SMI_IsATpSupport (QELSA return 0x%x)\n", Status);
    return FALSE;
  }
  if ((Flags & kAtpValid) == 0) {
    return TRUE;
  }
  // Worked cases: 0x81 stops at the stolen check, 0x83 at the un-enroll check and 0xC3 at the
  // timer check; 0xC7 and 0x80 are allowed and set AtpInForce.
  if ((Flags & kAtpEnrolled) != 0) {
    BOOLEAN Allowed = FALSE;
    if ((Flags & kAtpNotStolen) == 0) {
      Print(u"The system is in stolen mode. BIOS update is aborted!\r\n");
    } else if ((Flags & kAtpUnenrolled) == 0) {
      Print(u"The system is currently under Intel Anti-Theft Technology 4.0 protection.\r\nPlease un-enroll the client "
            u"(Intel AT Service, Computrace LoJack, or PC Theft \nDefense Service) before perform BIOS update.\r\n");
    } else if ((Flags & kAtpTimerEnough) != 0) {
      Allowed = TRUE;
    } else {
      Print(u"The timer is not enough to program image!\nClient must rendezvous server then update image later.\r\n");
    }
    if (!Allowed) {
      Print(u"SMI_IsATpSupport (AT is enrolled, not allow flash.)\n");
      return FALSE;
    }
  }
  mSmi.AtpInForce = TRUE;
  return TRUE;
}

BOOLEAN EFIAPI SMI_IsATpInForce(VOID) {
  return mSmi.AtpInForce;
}

// Record is filled even when the version or AT-p checks refuse later, so the caller still sees
// what the firmware answered. mSmi changes only once the call itself has succeeded.
INT32 EFIAPI SMI_IsSupport(OUT SMI_IDENTIFY_RECORD *Record) {
  IdentifyCall Call;
  ZeroMem(&Call, sizeof(Call));
  // Everything after the reserved first byte, which belongs to the caller.
  ZeroMem(&Record->Ah, sizeof(*Record) - OFFSET_OF(SMI_IDENTIFY_RECORD, Ah));
  // Pool buffer for the reply, freed on every path once its bytes have been copied out.
  Call.Buffer = (UINT8 *)AllocateZeroPool(QELSA_IDENTIFY_BUFFER_SIZE);
  if (Call.Buffer == NULL) {
    return SMI_NOT_SUPPORTED;
  }
  UINT32 Status = SmiCallWithRetry(CallIdentify, &Call);
  if (Status != kStatusSuccess) {
    Print(u"SMI_IsSupport (BIOS return not suppport) Status = %x\n", Status);
    FreePool(Call.Buffer);
    return SMI_NOT_SUPPORTED;
  }
  mSmi.Ah = Call.Ah;
  mSmi.Version = (UINT16)((Call.Ch << 8) | Call.Cl);
  // Cleared before the scan so that an older filter is not reported for a reply without one.
  mSmi.FilterLength = 0;
  KeepCommandFilter(Call.Buffer);

  CONST UINT8 *Data = Call.Buffer;
  UINT8 Charge = Data[QELSA_IDENTIFY_BATTERY_OFFSET];
  mSmi.Power.AcPresent = Data[QELSA_IDENTIFY_AC_OFFSET];
  // Only a charge of 1 to 100 counts as a battery; e.g. 0 or 0xFF gives BatteryPresent 0.
  mSmi.Power.BatteryPresent = (Charge >= 1 && Charge <= 100) ? 1 : 0;
  mSmi.Power.BatteryLimit = Data[QELSA_IDENTIFY_BATTERY_LIMIT_OFFSET];
  mSmi.Power.BatteryCharge = Charge;
  Record->Ah = Call.Ah;
  Record->Ch = Call.Ch;
  Record->Cl = Call.Cl;
  CopyMem(Record->Data, Data, sizeof(Record->Data));
  Record->Value1 = ReadUint32(Data + QELSA_IDENTIFY_VALUE1_OFFSET);
  Record->Value2 = ReadUint32(Data + QELSA_IDENTIFY_VALUE2_OFFSET);
  Record->CustomerId = (UINT16)(Data[QELSA_IDENTIFY_CUSTOMER_OFFSET] | (Data[QELSA_IDENTIFY_CUSTOMER_OFFSET + 1] << 8));
  Record->FilterLength = mSmi.FilterLength;
  // Points at the filter copy in mSmi, not at the reply buffer freed below, so the address stays
  // usable after this call returns.
  Record->Filter = mSmi.FilterLength == 0 ? 0 : (UINT64)(UINTN)mSmi.Filter;
  WriteLog(WFLASH_LOG_DETAIL, u"10h AC:%d, DC:%d, BatLife:%d, BatBound:%d\n", mSmi.Power.AcPresent,
           mSmi.Power.BatteryPresent, mSmi.Power.BatteryCharge, mSmi.Power.BatteryLimit);
  FreePool(Call.Buffer);

  // Refused only when both parts are at or below the limits. CH 21 with CL 3 is refused, while CH
  // 21 with CL 4, or CH 22 with CL 0, passes.
  if (Call.Ch <= kOldestCh && Call.Cl <= kOldestCl) {
    Print(u"SMI_IsSupport (BIOS QELSA version too old)\n");
    return SMI_NOT_SUPPORTED;
  }
  // Interfaces from 0x1805 on must also pass the AT-p decision; e.g. CH 0x18 with CL 0x04 gives
  // 0x1804 and skips it.
  if (mSmi.Version >= SMI_ATP_MIN_VERSION && !SMI_IsATpSupport()) {
    Print(u"SMI_IsSupport (AT-p check fail)\n");
    return SMI_NOT_SUPPORTED;
  }
  return SMI_SUPPORTED;
}

// Returns a copy, so a configured BatteryBound replaces the firmware's limit only in the result; a
// bound of 0 keeps the firmware's value.
SMI_POWER_RECORD EFIAPI GetPowerStatus(VOID) {
  SMI_POWER_RECORD Power = mSmi.Power;
  if (gFlash.Settings.BatteryBound > 0) {
    Power.BatteryLimit = (UINT8)gFlash.Settings.BatteryBound;
  }
  return Power;
}

// Length is always written. The pointer refers to mSmi and keeps its meaning until the next
// identify call overwrites the copy.
CONST UINT8 *EFIAPI SMI_GetCommandFilter(OUT UINT32 *Length) {
  *Length = mSmi.FilterLength;
  return mSmi.FilterLength == 0 ? NULL : mSmi.Filter;
}

UINT16 EFIAPI SMI_GetQelsaVersion(VOID) {
  return mSmi.Version;
}

// Both pool areas must exist before the call is made. The switches are decoded into a local, so
// mSmi.Switches and the global switches change only when decoding succeeds. The decoder writes the
// platform record itself. PlatformKnown mirrors the result, failure included.
BOOLEAN EFIAPI SMI_GetPlatformInfo(VOID) {
  PlatformCall Call;
  ZeroMem(&Call, sizeof(Call));
  Call.Area = (UINT8 *)AllocateZeroPool(QELSA_PLATFORM_AREA_SIZE);
  Call.Ext = (UINT8 *)AllocateZeroPool(QELSA_EXTINFO_AREA_SIZE);
  BOOLEAN Done = FALSE;
  if (Call.Area != NULL && Call.Ext != NULL && SmiCallWithRetry(CallPlatform, &Call) == kStatusSuccess) {
    Z4K_PLATFORM_SWITCHES Switches;
    Done = Z4KDecodePlatformInfo(Call.Area, Call.Ext, Call.ModelFlags, Call.ExtraFlags, &mSmi.Platform, &Switches);
    if (Done) {
      mSmi.Switches = Switches;
      gFlash.PlatformSwitch.PlatformCheck = Switches.PlatformCheck;
      gFlash.PlatformSwitch.VersionCheck = Switches.VersionCheck;
      gFlash.PlatformSwitch.IdDisplay = Switches.ShowModelName;
      gFlash.PlatformSwitch.VersionInfo = Switches.ShowVersion;
      gFlash.PlatformSwitch.PlatformFlag3 = Switches.Switch3;
      gFlash.PlatformSwitch.AlpPermitted = Switches.AllowAlp;
      // AllowAlp goes both to the platform switches and to the settings.
      gFlash.Settings.AlpPermitted = Switches.AllowAlp;
    }
  }
  if (Call.Area != NULL) {
    FreePool(Call.Area);
  }
  if (Call.Ext != NULL) {
    FreePool(Call.Ext);
  }
  mSmi.PlatformKnown = Done;
  return Done;
}

CONST Z4K_PLATFORM_SWITCHES *EFIAPI SMI_GetPlatformSwitches(VOID) {
  return &mSmi.Switches;
}

CONST Z4K_PLATFORM_INFO_RECORD *EFIAPI SMI_GetCurrentPlatformRecord(VOID) {
  return &mSmi.Platform;
}

BOOLEAN EFIAPI SMI_GetOem1InformationExtending(VOID) {
  Oem1Call *Call = (Oem1Call *)AllocateZeroPool(sizeof(Oem1Call));
  if (Call == NULL) {
    return FALSE;
  }
  BOOLEAN Done = SmiCallWithRetry(CallOem1, Call) == kStatusSuccess;
  if (Done) {
    Z4KDecodeOem1Info(Call->Area1, sizeof(Call->Area1), &mSmi.Platform);
  } else {
    WFLASH_TRACE_LEAVE("SMI_GetOem1InformationExtending (BIOS return not suppport)");
  }
  FreePool(Call);
  return Done;
}

// Runs 11h first. The OEM text then decodes into the same platform record, is asked only for this
// customer identifier, and its result is ignored.
BOOLEAN EFIAPI InitGetPlatformInfo(VOID) {
  WFLASH_TRACE_ENTER("InitGetPlatformInfo");
  if (!SMI_GetPlatformInfo()) {
    // The run ends here: its buffers go now.
    FreeResource();
    WFLASH_TRACE_LEAVE("Initialize (Get platform info fail)");
    return FALSE;
  }
  if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1E4A) {
    // The OEM text is optional: the platform information stands without it.
    SMI_GetOem1InformationExtending();
  }
  // A configuration loaded before the query saw only the platform's defaults.
  ApplyIniWithPlatformInfo();
  WFLASH_TRACE_LEAVE("InitGetPlatformInfo");
  return TRUE;
}

// Builds a list of zero-terminated words, in the order MFG, custom text, ECCMD, ends it with 0xFF
// and sends it with 19h. Status 0xEF counts as success, like 0.
BOOLEAN EFIAPI SMI_OEMODMCustomization(VOID) {
  UINT8 *Buffer = (UINT8 *)AllocateZeroPool(kOemBufferSize);
  if (Buffer == NULL) {
    return FALSE;
  }
  UINTN Used = 0;
  if (gFlash.Settings.Manufacturing) {
    AppendWord(Buffer, &Used, "MFG");
  }
  if (gFlash.Settings.CustomText[0] != 0) {
    AppendWord(Buffer, &Used, gFlash.Settings.CustomText);
  }
  if (gFlash.Settings.EcRequest) {
    AppendWord(Buffer, &Used, "ECCMD");
  }
  // With no words the list is an empty word followed by the end mark.
  Buffer[Used == 0 ? 1 : Used] = kWordsEnd;
  UINT32 Status = SmiCallWithRetry(CallOemOdm, Buffer);
  FreePool(Buffer);
  if (Status != kStatusSuccess && Status != kStatusUnsupported) {
    WFLASH_TRACE_LEAVE("SMI_FlashBeforeConfirm (BIOS return error code)");
    return FALSE;
  }
  return TRUE;
}

// Both outputs are zeroed before the single call, which has no retry.
BOOLEAN EFIAPI SMI_Z4KGetBiosRomIdx(OUT UINT8 *Count, OUT UINT8 *Current) {
  *Count = 0;
  *Current = 0;
  UINT32 Status = Z4KGetBiosRomIdx(Count, Current);
  if (Status != kStatusSuccess) {
    Print(u"\r\n SMI_Z4KGetBiosRomIdx Ret=%r, NumOfROMs=%x, CurrROM=%x", (EFI_STATUS)Status, *Count, *Current);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN EFIAPI SMI_Z4KSetBiosRomIdx(IN UINT8 Index) {
  UINT32 Status = Z4KSetBiosRomIdx(Index);
  if (Status != kStatusSuccess) {
    UINT8 Count = 0;
    UINT8 Current = 0;
    // Reads the current index only for the message; the status of this read is ignored.
    Z4KGetBiosRomIdx(&Count, &Current);
    Print(u"\r\n SMI_Z4KSetBiosRomIdx Ret=%r, ROMIdx=%x, CurrROM=%x", (EFI_STATUS)Status, Index, Current);
    return FALSE;
  }
  return TRUE;
}

VOID EFIAPI SMI_SetLastError(IN UINT8 Function, IN UINT8 Status) {
  mSmi.LastFunction = Function;
  mSmi.LastStatus = Status;
}

// TextChars counts CHAR16 characters and is turned into bytes for UnicodeSPrint. E.g. function
// 0x32 with status 5 gives "Error: QELSA 32h failed. (Ret: 0x05)". Clear drops only the status,
// which is enough to make the record read as empty.
BOOLEAN EFIAPI SMI_GetLastErrorText(OUT CHAR16 *Text, IN UINTN TextChars, IN BOOLEAN Clear) {
  if (mSmi.LastStatus == 0) {
    return FALSE;
  }
  UnicodeSPrint(Text, TextChars * sizeof(CHAR16), u"Error: QELSA %02Xh failed. (Ret: 0x%02X)", mSmi.LastFunction,
                mSmi.LastStatus);
  if (Clear) {
    mSmi.LastStatus = 0;
  }
  return TRUE;
}
