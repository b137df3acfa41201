/** @file
  Configuration record: defaults, key reading, settings and the dump.
**/
#include "IniSettings.h"
#include "IniFile.h"
#include "wFlash.h"
#include "wFlashConsole.h"
#include <Library/UefiLib.h>

#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>

namespace {

/// Keys of region types with a name of their own, in reading order.
struct NAMED_FORCE_TYPE {
  // Key name looked up in [ForceFlash] and used in the log.
  CONST CHAR8 *Key;
  // Index into ForceType for that key.
  UINT8 Type;
};
// ReadFlashKeys reads these and DumpFlashKeys logs them, both in this order.
constexpr NAMED_FORCE_TYPE kNamedForceTypes[] = {{"BB_PEI", WFLASH_TYPE_BB_PEI},
                                                 {"CPU_Microcode", WFLASH_TYPE_CPU_MICROCODE},
                                                 {"Variable", WFLASH_TYPE_VARIABLE},
                                                 {"DXE", WFLASH_TYPE_DXE},
                                                 {"EC", WFLASH_TYPE_EC},
                                                 {"Logo", WFLASH_TYPE_LOGO},
                                                 {"Password", WFLASH_TYPE_PASSWORD},
                                                 {"OEM_NVS", WFLASH_TYPE_OEM_NVS}};

/// Key names built from a prefix and a number.
constexpr UINTN kKeyNameSize = 40;

// The field's current value is the default, so an absent key keeps it; a present key gives 1 only
// for the value 1, so "2" or "yes" clears the field.
VOID ReadBool(CONST CHAR8 *Section, CONST CHAR8 *Key, BOOLEAN *Field) {
  *Field = (ReadIniInteger(Section, Key, *Field) == 1) ? 1 : 0;
}

// The field's current value is the default, so values from ResetIniSettings or an earlier text
// survive a missing key.
VOID ReadInt(CONST CHAR8 *Section, CONST CHAR8 *Key, INT32 *Field) {
  *Field = ReadIniInteger(Section, Key, *Field);
}

/// Texts shown to the user may stand in double quotes; the quotes are not part of the text.
VOID StripQuotes(CHAR8 *Text) {
  // Length is bounded by the buffer size. E.g. "\"Hi\"" (4 bytes) moves "Hi" left and ends it at
  // index 2, while a lone '"' is left alone.
  UINTN Length = AsciiStrnLenS(Text, WFLASH_INI_STRING_SIZE);
  if (Length >= 2 && Text[0] == '"' && Text[Length - 1] == '"') {
    CopyMem(Text, Text + 1, Length - 2);
    Text[Length - 2] = '\0';
  }
}

// Returns FALSE, with the field untouched, when the key is absent or empty; quotes are stripped
// only after a successful read.
BOOLEAN ReadMessage(CONST CHAR8 *Section, CONST CHAR8 *Key, CHAR8 *Field) {
  if (!ReadIniString(Section, Key, Field)) {
    return FALSE;
  }
  StripQuotes(Field);
  return TRUE;
}

/// Copies an 8-bit text into a UTF-16 buffer of Size units, cut to fit.
VOID WidenText(CONST CHAR8 *Source, CHAR16 *Destination, UINTN Size) {
  // Each byte is widened by value; Size counts the NUL, so Size 4 and "abcdef" give "abc". Size
  // must be at least 1.
  UINTN Index = 0;
  for (; Index + 1 < Size && Source[Index] != '\0'; Index++) {
    Destination[Index] = (CHAR16)(UINT8)Source[Index];
  }
  Destination[Index] = u'\0';
}

VOID CopyText(CHAR8 *Destination, CONST CHAR8 *Source) {
  // At most WFLASH_INI_STRING_SIZE - 1 characters go into a destination of WFLASH_INI_STRING_SIZE
  // bytes.
  AsciiStrnCpyS(Destination, WFLASH_INI_STRING_SIZE, Source, WFLASH_INI_STRING_SIZE - 1);
}

VOID ReadCommonFlash(WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  // Set from the section's presence alone, whatever keys it holds.
  Config->CommonFlashPresent = HasIniSection("CommonFlash");
  ReadBool("CommonFlash", "AutoAnswerYesOnQuery", &Config->AutoAnswerYesOnQuery);
  ReadIniString("CommonFlash", "SwitchString", Config->SwitchString);
  for (UINTN Index = 0; Index < WFLASH_CONFIG_ERROR_MESSAGES; Index++) {
    // Keys ErrorMsg00, ErrorMsg01, ... in two-digit lower-case hex; the lookup lower-cases names
    // anyway.
    AsciiSPrint(Key, sizeof(Key), "ErrorMsg%02x", (UINT32)Index);
    ReadMessage("CommonFlash", Key, Config->ErrorMsg[Index]);
  }
}

VOID ReadMultiFdAndUi(WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  ReadBool("MULTI_FD", "Flag", &Config->MultiFdFlag);
  for (UINTN Index = 0; Index < WFLASH_CONFIG_FD_ENTRIES; Index++) {
    // Keys FD#00, FD#01, ... in decimal, starting at 0.
    AsciiSPrint(Key, sizeof(Key), "FD#%02d", (UINT32)Index);
    ReadIniString("MULTI_FD", Key, Config->FdEntry[Index]);
  }
  ReadBool("UI", "SummarizeDisplay", &Config->SummarizeDisplay);
  ReadBool("UI", "DisableAccessRightWarningMessage", &Config->DisableAccessRightWarningMessage);
  ReadBool("UI", "Silent", &Config->Silent);
  ReadBool("UI", "DisplayID", &Config->DisplayId);
  ReadBool("UI", "VersionInfo", &Config->VersionInfo);
  ReadBool("UI", "OrvaneInfo", &Config->OrvaneInfo);
  ReadBool("UI", "OnFlashingBeep", &Config->OnFlashingBeep);
}

VOID ReadChecks(WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  ReadInt("AC_Adapter", "Flag", &Config->AcFlag);
  ReadInt("AC_Adapter", "BatteryCheck", &Config->BatteryCheck);
  ReadInt("AC_Adapter", "BatteryBound", &Config->BatteryBound);
  ReadInt("Platform_Check", "Flag", &Config->PlatformCheckFlag);
  for (UINTN Index = 0; Index < WFLASH_CONFIG_PLATFORM_NAMES; Index++) {
    // Platform names and versions are numbered from 1 in the text and stored from index 0.
    AsciiSPrint(Key, sizeof(Key), "PlatformName%d", (UINT32)(Index + 1));
    ReadIniString("Platform_Check", Key, Config->PlatformName[Index]);
  }
  ReadInt("PlatformVersion", "Flag", &Config->PlatformVersionFlag);
  for (UINTN Index = 0; Index < WFLASH_CONFIG_VERSIONS; Index++) {
    AsciiSPrint(Key, sizeof(Key), "Version%d", (UINT32)(Index + 1));
    ReadIniString("PlatformVersion", Key, Config->Version[Index]);
  }
  ReadInt("Bios_Version_Check", "Flag", &Config->BiosVersionCheckFlag);
  ReadBool("Bios_Version_Check", "CheckByBios", &Config->CheckByBios);
  ReadMessage("Bios_Version_Check", "CheckByBiosErrorMessage", Config->CheckByBiosErrorMessage);
  ReadBool("BIOSVersionFormat", "BIOSVFEnable", &Config->BiosVfEnable);
  ReadIniString("BIOSVersionFormat", "VersionFormat", Config->VersionFormat);
}

VOID ReadFlashKeys(WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  ReadInt("FlashComplete", "Action", &Config->FlashCompleteAction);
  ReadBool("FlashComplete", "Pause", &Config->FlashCompletePause);
  ReadBool("FlashSecureBIOSOverride", "EnableFlashSecureBIOSOverride", &Config->EnableFlashSecureBiosOverride);
  // The section is spelled differently from the line above, but BuildPattern lower-cases section
  // names, so both keys come from the same section.
  ReadInt("FlashSecureBiosOverride", "Action", &Config->SecureOverrideAction);
  ReadBool("ForceFlash", "ALL", &Config->ForceAll);
  // Named keys come first; the Type#nn loop below can only add to what they set.
  for (CONST NAMED_FORCE_TYPE &Named : kNamedForceTypes) {
    ReadBool("ForceFlash", Named.Key, &Config->ForceType[Named.Type]);
  }
  // Type#nn only adds a type; a 0 never clears one set by name.
  for (UINTN Type = 0; Type < WFLASH_FORCE_TYPE_COUNT; Type++) {
    // Keys Type#00, Type#01, ... in lower-case hex.
    AsciiSPrint(Key, sizeof(Key), "Type#%02x", (UINT32)Type);
    // The default is 0 here, so an absent key, or any value but 1, leaves the type as the named
    // keys left it.
    if (ReadIniInteger("ForceFlash", Key, 0) == 1) {
      Config->ForceType[Type] = 1;
    }
  }
  ReadBool("ForceFlash", "ALP", &Config->Alp);
  ReadBool("ForceFlash", "UseBvdtRomMap", &Config->UseBvdtRomMap);
  ReadBool("Region", "BIOS", &Config->RegionBios);
  ReadBool("Region", "GbE", &Config->RegionGbe);
  ReadBool("Region", "ME", &Config->RegionMe);
  ReadBool("Region", "DESC", &Config->RegionDesc);
  ReadBool("Region", "Platform_Data", &Config->RegionPlatformData);
  for (UINTN Index = 0; Index < WFLASH_CHIPSET_REGION_COUNT; Index++) {
    // Keys ChipsetRegion#00, ... in decimal; an absent key keeps the current value, which is
    // WFLASH_CHIPSET_REGION_UNUSED after ResetIniSettings.
    AsciiSPrint(Key, sizeof(Key), "ChipsetRegion#%02d", (UINT32)Index);
    ReadInt("Region", Key, &Config->ChipsetRegion[Index]);
  }
  ReadBool("Region", "SkipRegionCheck", &Config->SkipRegionCheck);
  ReadBool("DirectFlash", "Enable", &Config->DirectFlash);
  ReadInt("UpdateEC", "Flag", &Config->EcFlag);
  ReadBool("UpdateEC", "Progress_Bar", &Config->EcProgressBar);
  ReadInt("UpdateEC", "BIOS_Only", &Config->EcBiosOnly);
  ReadInt("UpdateEC", "Action_20h", &Config->EcAction20h);
  ReadInt("UpdateEC", "EC_BlockSize", &Config->EcBlockSize);
  ReadInt("UpdateEC", "Ignore_21h", &Config->EcIgnore21h);
  ReadIniString("UpdateOEMME", "MEFileName", Config->MeFileName);
  ReadIniString("UpdateOEMME", "Command", Config->MeCommand);
}

VOID ReadLogAndCodes(WFLASH_CONFIG *Config) {
  ReadInt("Log_file", "Flag", &Config->LogFlag);
  ReadIniString("Log_file", "FileName", Config->LogFileName);
  ReadInt("Log_file", "Level", &Config->LogLevel);
  // Only the upper end is clamped here; a negative level is brought to 0 in ApplyRemaining.
  if (Config->LogLevel > WFLASH_LOG_LEVEL_MAX) {
    Config->LogLevel = WFLASH_LOG_LEVEL_MAX;
  }
  WFLASH_RETURN_ERROR_CODES *Error = &Config->ReturnErrorCode;
  ReadInt("ReturnErrorCode", "FileNotFound", &Error->FileNotFound);
  ReadInt("ReturnErrorCode", "ErrorBeforeFlash", &Error->ErrorBeforeFlash);
  ReadInt("ReturnErrorCode", "BatteryNotConnect", &Error->BatteryNotConnect);
  ReadInt("ReturnErrorCode", "BatteryCapacityNotEnough", &Error->BatteryCapacityNotEnough);
  ReadInt("ReturnErrorCode", "WriteROMFail", &Error->WriteRomFail);
  ReadInt("ReturnErrorCode", "WriteECFail", &Error->WriteEcFail);
  ReadInt("ReturnErrorCode", "WriteExtraDataFail", &Error->WriteExtraDataFail);
  WFLASH_RETURN_CODE_DEFINITIONS *Code = &Config->ReturnCodeDefinition;
  ReadInt("ReturnCodeDefinition", "RETURN_SUCCESSFUL", &Code->Successful);
  ReadInt("ReturnCodeDefinition", "RETURN_MODEL_CHECK_FAIL", &Code->ModelCheckFail);
  ReadInt("ReturnCodeDefinition", "RETURN_USER_CONFIRM_CANCEL", &Code->UserConfirmCancel);
  ReadInt("ReturnCodeDefinition", "RETURN_AC_NOT_CONNECT", &Code->AcNotConnect);
  ReadInt("ReturnCodeDefinition", "RETURN_LOAD_DRIVER_FAIL", &Code->LoadDriverFail);
  ReadInt("ReturnCodeDefinition", "RETURN_NEED_REBOOT", &Code->NeedReboot);
  ReadInt("ReturnCodeDefinition", "RETURN_USER_EXIT", &Code->UserExit);
  ReadInt("ReturnCodeDefinition", "RETURN_SAME_VERSION_CHECK", &Code->SameVersionCheck);
}

VOID ReadOthersAndMessages(WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  ReadInt("Others", "DisableCompare", &Config->DisableCompare);
  ReadInt("Others", "DisableVerify", &Config->DisableVerify);
  ReadInt("Others", "VerifyErrorRetry", &Config->VerifyErrorRetry);
  ReadInt("Others", "SMIErrorRetryDelay", &Config->SmiErrorRetryDelay);
  ReadInt("Others", "SMIErrorRetry", &Config->SmiErrorRetry);
  ReadBool("Others", "DisableSecureCapsuleFlash", &Config->DisableSecureCapsuleFlash);
  ReadBool("Others", "SkipImageSizeCheck", &Config->SkipImageSizeCheck);
  // Numbered from 1 in hex; the first missing number ends the table.
  for (UINTN Index = 0; Index < WFLASH_CONFIG_MESSAGE_COUNT; Index++) {
    // Keys messagestring1 to messagestring9, then messagestringa and on. An empty value also ends
    // the loop, and entries after the gap keep their earlier contents.
    AsciiSPrint(Key, sizeof(Key), "messagestring%x", (UINT32)(Index + 1));
    if (!ReadMessage("MessageStringTable", Key, Config->Message[Index])) {
      break;
    }
  }
}

VOID ReadRemainingKeys(WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  ReadBool("FactoryCopy", "Restore", &Config->FactoryCopyRestore);
  ReadBool("SecurityFlashFactoryUpdate", "UpdateNvStorage", &Config->UpdateNvStorage);
  ReadBool("SecurityFlashFactoryUpdate", "UpdateFactoryCopy", &Config->UpdateFactoryCopy);
  ReadBool("EngineeringErrorDisable", "SkipSecureBootProtectionCheck", &Config->SkipSecureBootProtectionCheck);
  ReadBool("FlatForceFlash", "Enable", &Config->FlatForceFlash);
  ReadBool("SkipSecureBootProtectNV", "Enable", &Config->SkipSecureBootProtectNv);
  ReadBool("SecureUpdate", "viaESP", &Config->ViaEsp);
  ReadBool("AutoWakeup", "Flag", &Config->AutoWakeupFlag);
  ReadInt("AutoWakeup", "Interval", &Config->AutoWakeupInterval);
  ReadBool("OemCompleteAction", "Enable", &Config->OemCompleteActionEnable);
  // Hex values; the current value is the default, which is 0 after ResetIniSettings.
  Config->OemAction0 = ReadIniHex("OemCompleteAction", "Action0", Config->OemAction0);
  Config->OemAction1 = ReadIniHex("OemCompleteAction", "Action1", Config->OemAction1);
  ReadInt("PreserveDmiData", "Flag", &Config->PreserveDmiFlag);
  for (UINTN Index = 0; Index < WFLASH_CONFIG_PRESERVE_TYPES; Index++) {
    // Keys PreserveType0, PreserveType1, ... are numbered from 0, unlike the platform and version
    // lists.
    AsciiSPrint(Key, sizeof(Key), "PreserveType%d", (UINT32)Index);
    ReadInt("PreserveDmiData", Key, &Config->PreserveType[Index]);
  }
  ReadInt("SecureFlashPlatformIniSetting", "Flag", &Config->SecureFlashIniFlag);
  ReadBool("SelectFlashRom", "Enable", &Config->SelectFlashRomEnable);
  ReadBool("SelectFlashRom", "SelectAll", &Config->SelectAll);
  ReadInt("SelectFlashRom", "SelectNumber", &Config->SelectNumber);
  ReadBool("SelectFlashRom", "KvoDualROM", &Config->KvoDualRom);
  ReadBool("FDMCompare", "Enable", &Config->FdmCompareEnable);
  ReadBool("FDMCompare", "QueryUser", &Config->FdmQueryUser);
  ReadInt("FlashCompleteExtend", "Delay", &Config->ExitDelay);
  ReadMessage("FlashCompleteExtend", "MessageBf", Config->MessageBf);
  ReadMessage("FlashCompleteExtend", "MessageAf", Config->MessageAf);
}

//
// ApplyIniToSettings, one step of the recomputation each.
//

VOID ApplyChecks(WFLASH_SETTINGS *Settings, CONST WFLASH_PLATFORM_SWITCH *Platform, CONST WFLASH_CONFIG *Config) {
  // Verify comes only from the platform switch; the configuration's DisableVerify feeds
  // VerifyAfterWrite instead.
  Settings->Verify = Platform->Verify != 0;
  Settings->DisableSecureCapsuleFlash = Config->DisableSecureCapsuleFlash;
  Settings->SkipImageSizeCheck = Config->SkipImageSizeCheck;
  // Flag 3 (the ResetIniSettings default) follows the platform switch, 1 and 2 force the check on,
  // and any other value turns it off.
  switch (Config->PlatformCheckFlag) {
  case 3:
    Settings->PlatformCheck = Platform->PlatformCheck != 0;
    break;
  case 2:
  case 1:
    Settings->PlatformCheck = TRUE;
    break;
  default:
    Settings->PlatformCheck = FALSE;
    break;
  }
  // Only flag 2 also asks for the check by name.
  Settings->PlatformCheckByName = (Config->PlatformCheckFlag == 2);
  // Flag 2 (the default) follows the platform switch, 1 forces the check on, and any other value
  // turns it off.
  switch (Config->BiosVersionCheckFlag) {
  case 2:
    Settings->VersionCheck = Platform->VersionCheck != 0;
    break;
  case 1:
    Settings->VersionCheck = TRUE;
    break;
  default:
    Settings->VersionCheck = FALSE;
    break;
  }
  // Shown only when both the firmware and the configuration want it.
  Settings->IdDisplay = Platform->IdDisplay != 0 && Config->DisplayId;
  Settings->VersionInfo = Platform->VersionInfo != 0 && Config->VersionInfo;
  Settings->PlatformFlag3 = Platform->PlatformFlag3 != 0;
  Settings->CheckByBios = Config->CheckByBios;
  Settings->BiosVfEnable = Config->BiosVfEnable;
  // Only the value 1 turns the AC check on; the ResetIniSettings default is 1.
  Settings->AcCheck = (Config->AcFlag == 1);
  Settings->BatteryCheck = (Config->BatteryCheck == 1);
  Settings->BatteryBound = Config->BatteryBound;
  // The whole message table is copied, including entries the text left empty.
  CopyMem(Settings->Message, Config->Message, sizeof(Settings->Message));
}

VOID ApplyForceAndRegions(WFLASH_SETTINGS *Settings, CONST WFLASH_PLATFORM_SWITCH *Platform,
                          CONST WFLASH_CONFIG *Config) {
  // Clamped into 0..255: 300 gives 255 and -5 gives 0.
  Settings->SmiRetry =
      (UINT8)((Config->SmiErrorRetry > 0xFF) ? 0xFF : (Config->SmiErrorRetry < 0 ? 0 : Config->SmiErrorRetry));
  Settings->SmiRetryDelay = (UINT32)Config->SmiErrorRetryDelay;
  Settings->VerifyRetry = (UINT32)Config->VerifyErrorRetry;
  // Force flags are only ever set here, never cleared, so a flag set by an earlier application
  // stays until SetDefaultSettings runs again.
  if (Config->ForceAll) {
    Settings->ForceAll = TRUE;
  }
  for (UINTN Type = 0; Type < WFLASH_FORCE_TYPE_COUNT; Type++) {
    if (Config->ForceType[Type]) {
      Settings->ForceType[Type] = TRUE;
    }
  }
  if (Config->Alp) {
    Settings->Alp = TRUE;
  }
  if (Config->UseBvdtRomMap) {
    Settings->UseBvdtRomMap = TRUE;
  }
  Settings->AlpPermitted = Platform->AlpPermitted != 0;
  Settings->Engineering = Platform->Engineering != 0;
  // This runs after ApplyChecks, so it overrides the PlatformCheck and VersionCheck computed
  // there; swapping the two steps would lose that.
  if (Config->FlatForceFlash) {
    Settings->FlatForceFlash = TRUE;
    Settings->SkipModelCheck = TRUE;
    Settings->PlatformCheck = FALSE;
    Settings->VersionCheck = FALSE;
  }
  Settings->RegionBios = Config->RegionBios;
  Settings->RegionGbe = Config->RegionGbe;
  Settings->RegionMe = Config->RegionMe;
  Settings->RegionDesc = Config->RegionDesc;
  Settings->RegionPlatformData = Config->RegionPlatformData;
  for (UINTN Index = 0; Index < WFLASH_CHIPSET_REGION_COUNT; Index++) {
    // Only values from 0 up to WFLASH_CHIPSET_REGION_UNUSED - 1 are taken; anything else leaves
    // the setting as it was, which is WFLASH_CHIPSET_REGION_UNUSED after SetDefaultSettings.
    if (Config->ChipsetRegion[Index] >= 0 && Config->ChipsetRegion[Index] < WFLASH_CHIPSET_REGION_UNUSED) {
      Settings->ChipsetRegion[Index] = (UINT8)Config->ChipsetRegion[Index];
    }
  }
  Settings->SkipRegionCheck = Config->SkipRegionCheck;
  Settings->DirectFlash = Config->DirectFlash;
  // Compare is off when the text says 1 or the platform switch says 0; either one alone turns it
  // off.
  Settings->Compare = !(Config->DisableCompare == 1 || Platform->Compare == 0);
  // Only the documented "off" value turns the read-back off: anything else keeps the safer default.
  Settings->VerifyAfterWrite = (Config->DisableVerify != 1);
}

VOID ApplyEcAndCompletion(WFLASH_SETTINGS *Settings, CONST WFLASH_CONFIG *Config) {
  Settings->EcFlag = Config->EcFlag;
  Settings->EcProgressBar = Config->EcProgressBar;
  // These three take only the value 1 as on.
  Settings->EcBiosOnly = (Config->EcBiosOnly == 1);
  Settings->EcAction20h = (Config->EcAction20h == 1);
  Settings->EcBlockSize = (UINT32)Config->EcBlockSize;
  Settings->EcIgnore21h = (Config->EcIgnore21h == 1);
  // Recomputed both ways, so that a later text (or the firmware's filter) can bring the reboot back.
  Settings->Reboot = (Config->FlashCompleteAction == 2);
  // Action 2 (the default) reboots, 1 shuts down, and any other value does neither.
  Settings->Shutdown = (Config->FlashCompleteAction == 1);
  Settings->Pause = Config->FlashCompletePause;
  // Recomputed both ways too: an override the firmware's filter switched off must not outlive an
  // earlier application of the text.
  BOOLEAN Override = Config->EnableFlashSecureBiosOverride;
  // At most one of the four is set. None is set when the override is off or Action lies outside
  // 0..3.
  Settings->SecureS3 = Override && (Config->SecureOverrideAction == 0);
  Settings->SecureReboot = Override && (Config->SecureOverrideAction == 1);
  Settings->SecureShutdown = Override && (Config->SecureOverrideAction == 2);
  Settings->SecureNoAction = Override && (Config->SecureOverrideAction == 3);
}

VOID ApplyRemaining(WFLASH_SETTINGS *Settings, CONST WFLASH_CONFIG *Config) {
  Settings->FactoryCopyRestore = Config->FactoryCopyRestore;
  Settings->UpdateNvStorage = Config->UpdateNvStorage;
  Settings->UpdateFactoryCopy = Config->UpdateFactoryCopy;
  Settings->SkipSecureBootCheck = Config->SkipSecureBootProtectionCheck;
  Settings->SkipSecureBootNv = Config->SkipSecureBootProtectNv;
  Settings->LogEnable = (Config->LogFlag == 1);
  // Clamped into 0..WFLASH_LOG_LEVEL_MAX.
  Settings->LogLevel =
      (UINT8)((Config->LogLevel > WFLASH_LOG_LEVEL_MAX) ? WFLASH_LOG_LEVEL_MAX
                                                        : (Config->LogLevel < 0 ? 0 : Config->LogLevel));
  // Cut to WFLASH_LOG_FILE_NAME_CHARS UTF-16 units, the NUL included.
  WidenText(Config->LogFileName, Settings->LogFileName, WFLASH_LOG_FILE_NAME_CHARS);
  Settings->MultiFd = Config->MultiFdFlag;
  Settings->SummarizeDisplay = Config->SummarizeDisplay;
  Settings->DisableAccessRightWarning = Config->DisableAccessRightWarningMessage;
  // ApplyIniWithPlatformInfo and LoadOption may replace this value afterwards.
  Settings->Quiet = Config->Silent;
  // Inverted: OrvaneInfo defaults to TRUE, so NoBanner defaults to FALSE.
  Settings->NoBanner = !Config->OrvaneInfo;
  Settings->Beep = Config->OnFlashingBeep;
  Settings->SecureViaEsp = Config->ViaEsp;
  Settings->AutoWakeup = Config->AutoWakeupFlag;
  Settings->AutoWakeupInterval = Config->AutoWakeupInterval;
  // Flag 1 marks every SMBIOS type, 2 only the listed ones, and higher values set SmbiosPreserve
  // without marking types. A flag of 0 or less changes nothing, so earlier marks stay.
  if (Config->PreserveDmiFlag > 0) {
    Settings->SmbiosPreserve = TRUE;
    if (Config->PreserveDmiFlag == 1) {
      SetMem(Settings->SmbiosType, sizeof(Settings->SmbiosType), 1);
    } else if (Config->PreserveDmiFlag == 2) {
      for (UINTN Index = 0; Index < WFLASH_CONFIG_PRESERVE_TYPES; Index++) {
        INT32 Type = Config->PreserveType[Index];
        // Type 0, and types at or past WFLASH_SMBIOS_TYPE_COUNT, are skipped.
        if (Type > 0 && Type < WFLASH_SMBIOS_TYPE_COUNT) {
          Settings->SmbiosType[Type] = TRUE;
        }
      }
    }
  }
  Settings->SelectFlashRom = Config->SelectFlashRomEnable;
  Settings->SelectAll = Config->SelectAll;
  Settings->SelectNumber = (UINT32)Config->SelectNumber;
  Settings->DualImage = Config->KvoDualRom;
  // This runs after DirectFlash, SkipRegionCheck, Compare, VerifyAfterWrite and the check flags
  // were set above, so engineering mode overrides the text for them; the fields set after this
  // line are not touched by it.
  ApplyEngineeringOverrides(Settings);
  Settings->FdmCompare = Config->FdmCompareEnable;
  Settings->FdmQueryUser = Config->FdmQueryUser;
  Settings->AutoYes = Config->AutoAnswerYesOnQuery;
  // Negative delays read as 0.
  Settings->ExitDelay = (Config->ExitDelay > 0) ? (UINT32)Config->ExitDelay : 0;
  // An empty message falls back to the built-in default text.
  CopyText(Settings->MessageBf, (Config->MessageBf[0] != '\0') ? Config->MessageBf : WFLASH_DEFAULT_MESSAGE_BF);
  CopyText(Settings->MessageAf, (Config->MessageAf[0] != '\0') ? Config->MessageAf : WFLASH_DEFAULT_MESSAGE_AF);
}

//
// Settings dump.
//

VOID DumpLine(CONST CHAR8 *Key, INT32 Value) {
  // Every line of the dump is written at level 4.
  WriteLog(4, u"%a=%d\r\n", Key, Value);
}

VOID DumpHeadAndChecks(CONST WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  WriteLog(4, u"\r\n========== Platform.ini Settings Start ==========\r\n");
  WriteLog(4, u"\r\n[CommonFlash]\r\n");
  // Logs whether the section exists, under a key name that ReadCommonFlash does not read.
  WriteLog(4, u"EnableCommonFlash=%d\r\n", Config->CommonFlashPresent);
  WriteLog(4, u"SwitchString=%a\r\n", Config->SwitchString);
  for (UINTN Index = 0; Index < WFLASH_CONFIG_ERROR_MESSAGES; Index++) {
    if (Config->ErrorMsg[Index][0] != '\0') {
      // Upper-case hex here, while the keys are read in lower case; the reader's lookup
      // lower-cases key names, so the case makes no difference there.
      AsciiSPrint(Key, sizeof(Key), "ErrorMsg%02X", (UINT32)Index);
      WriteLog(4, u"%a=%a\r\n", Key, Config->ErrorMsg[Index]);
    }
  }
  WriteLog(4, u"\r\n[MULTI_FD]\r\n");
  WriteLog(4, u"Flag=%d\r\n", Config->MultiFdFlag);
  // These lines are written with ';' as comment lines in the configuration's own syntax.
  WriteLog(4, u";FD# support 00~99 (dec), empty string doesn't log in this file\r\n");
  for (UINTN Index = 0; Index < WFLASH_CONFIG_FD_ENTRIES; Index++) {
    if (Config->FdEntry[Index][0] != '\0') {
      WriteLog(4, u"FD#%02d=%a\r\n", (UINT32)Index, Config->FdEntry[Index]);
    }
  }
  WriteLog(4, u"\r\n[AC_Adapter]\r\n");
  DumpLine("Flag", Config->AcFlag);
  WriteLog(4, u"BatteryCheck=%d\r\n", Config->BatteryCheck);
  WriteLog(4, u"BatteryBound=%d\r\n", Config->BatteryBound);
  WriteLog(4, u"\r\n[Platform_Check]\r\n");
  DumpLine("Flag", Config->PlatformCheckFlag);
  WriteLog(4, u";PlatformName support 0~20, empty string doesn't log in this file\r\n");
  for (UINTN Index = 0; Index < WFLASH_CONFIG_PLATFORM_NAMES; Index++) {
    if (Config->PlatformName[Index][0] != '\0') {
      WriteLog(4, u"PlatformName%d=%a\r\n", (UINT32)(Index + 1), Config->PlatformName[Index]);
    }
  }
  WriteLog(4, u"\r\n[PlatformVersion]\r\n");
  DumpLine("Flag", Config->PlatformVersionFlag);
  WriteLog(4, u";Version support 0~20, empty string doesn't log in this file\r\n");
  for (UINTN Index = 0; Index < WFLASH_CONFIG_VERSIONS; Index++) {
    if (Config->Version[Index][0] != '\0') {
      WriteLog(4, u"Version%d=%a\r\n", (UINT32)(Index + 1), Config->Version[Index]);
    }
  }
  WriteLog(4, u"\r\n[Bios_Version_Check]\r\n");
  DumpLine("Flag", Config->BiosVersionCheckFlag);
  WriteLog(4, u"CheckByBios=%d\r\n", Config->CheckByBios);
  WriteLog(4, u"CheckByBiosErrorMessage=\"%a\"\r\n", Config->CheckByBiosErrorMessage);
  WriteLog(4, u"\r\n[BIOSVersionFormat]\r\n");
  WriteLog(4, u"BIOSVFEnable=%d\r\n", Config->BiosVfEnable);
  WriteLog(4, u"VersionFormat=%a\r\n", Config->VersionFormat);
}

VOID DumpFlashKeys(CONST WFLASH_CONFIG *Config) {
  CHAR8 Key[kKeyNameSize];
  WriteLog(4, u"\r\n[FlashComplete]\r\n");
  WriteLog(4, u"Action=%d\r\n", Config->FlashCompleteAction);
  WriteLog(4, u"\r\n[FlashSecureBIOSOverride]\r\n");
  WriteLog(4, u"EnableFlashSecureBIOSOverride=%d\r\n", Config->EnableFlashSecureBiosOverride);
  WriteLog(4, u"Action=%d\r\n", Config->SecureOverrideAction);
  WriteLog(4, u"\r\n[ForceFlash]\r\n");
  WriteLog(4, u"ALL=%d\r\n", Config->ForceAll);
  for (CONST NAMED_FORCE_TYPE &Named : kNamedForceTypes) {
    // Named types are logged by name with their value, 0 included.
    DumpLine(Named.Key, Config->ForceType[Named.Type]);
  }
  WriteLog(4, u";Type# support 01~FE (hex), the item of value is 0 doesn't log in this file\r\n");
  for (UINTN Type = 0; Type < WFLASH_FORCE_TYPE_COUNT; Type++) {
    // Only types equal to 1 are logged, so a type set by name appears again under its number.
    if (Config->ForceType[Type] == 1) {
      AsciiSPrint(Key, sizeof(Key), "Type#%02X", (UINT32)Type);
      WriteLog(4, u"%a=%d\r\n", Key, 1);
    }
  }
  WriteLog(4, u"\r\n[Region]\r\n");
  DumpLine("BIOS", Config->RegionBios);
  DumpLine("GbE", Config->RegionGbe);
  DumpLine("ME", Config->RegionMe);
  DumpLine("DESC", Config->RegionDesc);
  DumpLine("Platform_Data", Config->RegionPlatformData);
  WriteLog(4, u"\r\n[UpdateEC]\r\n");
  DumpLine("Progress_Bar", Config->EcProgressBar);
  DumpLine("BIOS_Only", Config->EcBiosOnly);
  DumpLine("Action_20h", Config->EcAction20h);
  WriteLog(4, u"\r\n[Log_file]\r\n");
  DumpLine("Flag", Config->LogFlag);
  WriteLog(4, u"FileName=%a\r\n", Config->LogFileName);
  WriteLog(4, u"Level=%d\r\n", Config->LogLevel);
}

VOID DumpCodesAndOthers(CONST WFLASH_CONFIG *Config) {
  CONST WFLASH_RETURN_ERROR_CODES *Error = &Config->ReturnErrorCode;
  WriteLog(4, u"\r\n[ReturnErrorCode]\r\n");
  DumpLine("FileNotFound", Error->FileNotFound);
  DumpLine("ErrorBeforeFlash", Error->ErrorBeforeFlash);
  DumpLine("BatteryNotConnect", Error->BatteryNotConnect);
  DumpLine("BatteryCapacityNotEnough", Error->BatteryCapacityNotEnough);
  DumpLine("WriteROMFail", Error->WriteRomFail);
  DumpLine("WriteECFail", Error->WriteEcFail);
  DumpLine("WriteExtraDataFail", Error->WriteExtraDataFail);
  CONST WFLASH_RETURN_CODE_DEFINITIONS *Code = &Config->ReturnCodeDefinition;
  WriteLog(4, u"\r\n[ReturnCodeDefinition]\r\n");
  DumpLine("RETURN_SUCCESSFUL", Code->Successful);
  DumpLine("RETURN_MODEL_CHECK_FAIL", Code->ModelCheckFail);
  DumpLine("RETURN_USER_CONFIRM_CANCEL", Code->UserConfirmCancel);
  DumpLine("RETURN_AC_NOT_CONNECT", Code->AcNotConnect);
  DumpLine("RETURN_LOAD_DRIVER_FAIL", Code->LoadDriverFail);
  DumpLine("RETURN_NEED_REBOOT", Code->NeedReboot);
  DumpLine("RETURN_USER_EXIT", Code->UserExit);
  DumpLine("RETURN_SAME_VERSION_CHECK", Code->SameVersionCheck);
  WriteLog(4, u"\r\n[Others]\r\n");
  DumpLine("DisableCompare", Config->DisableCompare);
  DumpLine("DisableVerify", Config->DisableVerify);
  DumpLine("VerifyErrorRetry", Config->VerifyErrorRetry);
  DumpLine("SMIErrorRetryDelay", Config->SmiErrorRetryDelay);
  DumpLine("SMIErrorRetry", Config->SmiErrorRetry);
  DumpLine("DisableSecureCapsuleFlash", Config->DisableSecureCapsuleFlash);
  WriteLog(4, u"\r\n[FactoryCopy]\r\n");
  DumpLine("Restore", Config->FactoryCopyRestore);
  // The section is logged only when one of its keys is set, and each key only when that key is
  // set.
  if (Config->UpdateNvStorage || Config->UpdateFactoryCopy) {
    WriteLog(4, u"\r\n[SecurityFlashFactoryUpdate]\r\n");
    if (Config->UpdateNvStorage) {
      DumpLine("UpdateNvStorage", Config->UpdateNvStorage);
    }
    if (Config->UpdateFactoryCopy) {
      DumpLine("UpdateFactoryCopy", Config->UpdateFactoryCopy);
    }
  }
  if (Config->SkipSecureBootProtectionCheck) {
    WriteLog(4, u"\r\n[EngineeringErrorDisable]\r\n");
    DumpLine("SkipSecureBootProtectionCheck", Config->SkipSecureBootProtectionCheck);
  }
  WriteLog(4, u"\r\n[SecureUpdate]\r\n");
  WriteLog(4, u"viaESP=%d\r\n", Config->ViaEsp);
  WriteLog(4, u"\r\n[AutoWakeup]\r\n");
  DumpLine("Flag", Config->AutoWakeupFlag);
  // Interval is logged only when the wakeup is on.
  if (Config->AutoWakeupFlag) {
    WriteLog(4, u"Interval=%d\r\n", Config->AutoWakeupInterval);
  }
  WriteLog(4, u"\r\n=========== Platform.ini Settings End ===========\r\n");
}

/// Normalise and keep; FALSE when there is nothing to read.
BOOLEAN NormalizeAndKeep(CHAR8 *Text, UINT32 *Length) {
  // NormalizeIniText returns at once on NULL, so the NULL checks can follow it; nothing is kept
  // for an empty text.
  NormalizeIniText(Text, Length);
  if (Text == NULL || Length == NULL || *Length == 0) {
    return FALSE;
  }
  // This is logged only when no buffer exists yet, that is, the first time or after FreeIniText.
  if (gFlash.IniText == NULL) {
    WriteLog(4, u"Allocate memory\n");
  }
  EFI_STATUS Status = KeepIniText(Text, *Length);
  if (EFI_ERROR(Status)) {
    // The text kept before stays, and the caller reads no keys.
    WriteLog(0, u"<=== LoadOption (AllocatePool g_pbyIniBuffer fail: %r)\n", Status);
    return FALSE;
  }
  return TRUE;
}

} // namespace

VOID EFIAPI SetDefaultSettings(OUT WFLASH_SETTINGS *Settings) {
  // Zeroing first makes every field not set below FALSE or 0.
  ZeroMem(Settings, sizeof(*Settings));
  Settings->Mode = WFLASH_SETTINGS_DEFAULT_MODE;
  Settings->CustomerId = WFLASH_DEFAULT_CUSTOMER_ID;
  Settings->FirmwareId2 = WFLASH_DEFAULT_FIRMWARE_ID2;
  Settings->PlatformCheck = TRUE;
  Settings->VersionCheck = TRUE;
  Settings->IdDisplay = TRUE;
  Settings->VersionInfo = TRUE;
  Settings->PlatformFlag3 = TRUE;
  Settings->AcCheck = TRUE;
  Settings->SmiRetry = WFLASH_DEFAULT_SMI_RETRY;
  Settings->SmiRetryDelay = WFLASH_DEFAULT_SMI_RETRY_DELAY;
  Settings->VerifyRetry = WFLASH_DEFAULT_VERIFY_RETRY;
  Settings->Compare = TRUE;
  Settings->VerifyAfterWrite = TRUE;
  Settings->Reboot = TRUE;
  // Byte fill: each ChipsetRegion byte becomes WFLASH_CHIPSET_REGION_UNUSED, which
  // ApplyForceAndRegions leaves in place for regions the text does not set.
  SetMem(Settings->ChipsetRegion, sizeof(Settings->ChipsetRegion), WFLASH_CHIPSET_REGION_UNUSED);
  Settings->EcBlockSize = WFLASH_DEFAULT_EC_BLOCK_SIZE;
}

VOID EFIAPI SetDefaultPlatformSwitch(OUT WFLASH_PLATFORM_SWITCH *PlatformSwitch) {
  ZeroMem(PlatformSwitch, sizeof(*PlatformSwitch));
  PlatformSwitch->Mode = WFLASH_PLATFORM_SWITCH_DEFAULT_MODE;
  PlatformSwitch->PlatformCheck = 1;
  PlatformSwitch->VersionCheck = 1;
  PlatformSwitch->IdDisplay = 1;
  PlatformSwitch->VersionInfo = 1;
  PlatformSwitch->PlatformFlag3 = 1;
  PlatformSwitch->Compare = 1;
  PlatformSwitch->Verify = 1;
}

VOID EFIAPI InitialFunctionalSwitch(IN BOOLEAN Force) {
  WFLASH_TRACE_ENTER("InitialFunctionalSwitch");
  // Repeated calls do nothing unless Force is set; a forced call restores Settings but keeps the
  // platform switch already reported.
  if (gFlash.SettingsInitialized && !Force) {
    WFLASH_TRACE_LEAVE("InitialFunctionalSwitch (Already initialed)");
    return;
  }
  // The platform's own defaults until the firmware reports them: a configuration
  // loaded before the platform query must not read zeros where they belong.
  if (!gFlash.SettingsInitialized) {
    SetDefaultPlatformSwitch(&gFlash.PlatformSwitch);
  }
  SetDefaultSettings(&gFlash.Settings);
  gFlash.SettingsInitialized = TRUE;
  WFLASH_TRACE_LEAVE("InitialFunctionalSwitch");
}

VOID EFIAPI ApplyIniWithPlatformInfo(VOID) {
  // The output mode chosen when the text was loaded stays for the run.
  BOOLEAN Quiet = gFlash.Settings.Quiet;
  // Recomputed against the current PlatformSwitch. Without the save and restore, ApplyRemaining
  // would set Quiet from [UI] Silent and drop the TRUE that LoadOption sets when Hosted.
  ApplyIniToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Config);
  gFlash.Settings.Quiet = Quiet;
}

VOID EFIAPI ResetIniSettings(VOID) {
  WFLASH_CONFIG *Config = &gFlash.Config;
  // Sets defaults for every key; ReadIniKeys then overwrites only the keys the text holds. E.g.
  // PlatformCheckFlag 3 and BiosVersionCheckFlag 2 make both checks follow the platform switch,
  // and FlashCompleteAction 2 asks for a reboot.
  ZeroMem(Config, sizeof(*Config));
  Config->DisplayId = TRUE;
  Config->VersionInfo = TRUE;
  Config->OrvaneInfo = TRUE;
  Config->AcFlag = 1;
  Config->PlatformCheckFlag = 3;
  Config->BiosVersionCheckFlag = 2;
  Config->FlashCompleteAction = 2;
  // This action applies only when the override is enabled, and EnableFlashSecureBiosOverride stays
  // FALSE here, so by default no override action is taken.
  Config->SecureOverrideAction = 1;
  for (UINTN Index = 0; Index < WFLASH_CHIPSET_REGION_COUNT; Index++) {
    Config->ChipsetRegion[Index] = WFLASH_CHIPSET_REGION_UNUSED;
  }
  Config->EcProgressBar = TRUE;
  Config->EcBlockSize = WFLASH_DEFAULT_EC_BLOCK_SIZE;
  CopyText(Config->LogFileName, WFLASH_DEFAULT_LOG_FILE_NAME);
  // Brace lists fill the fields in their declaration order.
  Config->ReturnErrorCode = {3, 4, 4, 4, 5, 6, 7};
  Config->ReturnCodeDefinition = {0, 259, 1602, 1602, 259, 3010, 1602, 1602};
  Config->VerifyErrorRetry = WFLASH_DEFAULT_VERIFY_RETRY;
  Config->SmiErrorRetryDelay = WFLASH_DEFAULT_SMI_RETRY_DELAY;
  Config->SmiErrorRetry = WFLASH_DEFAULT_SMI_RETRY;
  Config->AutoWakeupInterval = 120;
}

VOID EFIAPI ReadIniKeys(IN OUT WFLASH_CONFIG *Config) {
  // Each step uses Config's current values as defaults, so reading a second text layers it over
  // the first unless ResetIniSettings runs in between.
  ReadCommonFlash(Config);
  ReadMultiFdAndUi(Config);
  ReadChecks(Config);
  ReadFlashKeys(Config);
  ReadLogAndCodes(Config);
  ReadOthersAndMessages(Config);
  ReadRemainingKeys(Config);
}

VOID EFIAPI ApplyIniToSettings(IN OUT WFLASH_SETTINGS *Settings, IN CONST WFLASH_PLATFORM_SWITCH *PlatformSwitch,
                               IN CONST WFLASH_CONFIG *Config) {
  // The order matters: ApplyForceAndRegions overrides checks set by ApplyChecks, and
  // ApplyRemaining's engineering overrides come after both.
  ApplyChecks(Settings, PlatformSwitch, Config);
  ApplyForceAndRegions(Settings, PlatformSwitch, Config);
  ApplyEcAndCompletion(Settings, Config);
  ApplyRemaining(Settings, Config);
}

VOID EFIAPI DumpIniSettings(VOID) {
  DumpHeadAndChecks(&gFlash.Config);
  DumpFlashKeys(&gFlash.Config);
  DumpCodesAndOthers(&gFlash.Config);
}

VOID EFIAPI LoadOption(IN OUT CHAR8 *Text, IN OUT UINT32 *Length) {
  WFLASH_TRACE_ENTER("LoadOption");
  // Nothing is read or applied when the text is empty or cannot be kept.
  if (!NormalizeAndKeep(Text, Length)) {
    WFLASH_TRACE_LEAVE("LoadOption");
    return;
  }
  WriteLog(4, u"Start to process ini\n");
  ReadIniKeys(&gFlash.Config);
  // Settings are recomputed from the whole Config, not only from the keys this text held.
  ApplyIniToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Config);
  if (gFlash.Hosted) {
    // Set after ApplyIniToSettings, which would otherwise take Quiet from [UI] Silent.
    gFlash.Settings.Quiet = TRUE;
  }
  OpenLogFile();
  // The dump logs the Config as read, not the Settings derived from it.
  DumpIniSettings();
  WFLASH_TRACE_LEAVE("LoadOption");
}

VOID EFIAPI CheckLoadOption(IN OUT CHAR8 *Text, IN OUT UINT32 *Length) {
  WFLASH_TRACE_ENTER("CheckLoadOption");
  // Reads keys into Config only; Settings, the log file and the dump are left alone.
  if (NormalizeAndKeep(Text, Length)) {
    ReadIniKeys(&gFlash.Config);
  }
  WFLASH_TRACE_LEAVE("CheckLoadOption");
}

VOID EFIAPI ApplyEngineeringOverrides(IN OUT WFLASH_SETTINGS *Settings) {
  // Without engineering mode the settings stay as computed.
  if (!Settings->Engineering) {
    return;
  }
  Settings->DirectFlash = TRUE;
  Settings->SkipRegionCheck = TRUE;
  Settings->SkipModelCheck = TRUE;
  Settings->VerifyAfterWrite = FALSE;
  Settings->Compare = FALSE;
  Settings->PlatformCheck = FALSE;
  Settings->VersionCheck = FALSE;
  Settings->VersionInfo = FALSE;
  Settings->IdDisplay = FALSE;
}
