/** @file
  Records of the engine's options and configuration: the command-line options
  record, the configuration record read from the configuration text, the
  effective settings of a run, and the platform switch record that the
  firmware's platform query fills.

  The instances live in the engine's global state (FlashEngineGlobal.h).
**/
#ifndef FLASHPKG_FLASH_OPTION_RECORDS_H_
#define FLASHPKG_FLASH_OPTION_RECORDS_H_

#include <Uefi.h>

//
// Region types 0x00 to 0xFE can be forced; 0xFF is never a type.
//
#define WFLASH_FORCE_TYPE_COUNT 255
#define WFLASH_SMBIOS_TYPE_COUNT 256
#define WFLASH_SPECIAL_TYPE_COUNT 255
#define WFLASH_CHIPSET_REGION_COUNT 10
#define WFLASH_CHIPSET_REGION_UNUSED 0xFF
#define WFLASH_EXTRA_DATA_COUNT 9
#define WFLASH_EXTRA_DATA_VALUE_CHARS 128
#define WFLASH_PASSWORD_CHARS 64
#define WFLASH_CUSTOM_TEXT_CHARS 64

//
// Region types with a switch or a key of their own.
//
#define WFLASH_TYPE_BB_PEI 0x00
#define WFLASH_TYPE_CPU_MICROCODE 0x01
#define WFLASH_TYPE_VARIABLE 0x02
#define WFLASH_TYPE_DXE 0x03
#define WFLASH_TYPE_EC 0x04
#define WFLASH_TYPE_LOGO 0x05
#define WFLASH_TYPE_PASSWORD 0x0F
#define WFLASH_TYPE_OEM_NVS 0x10

//
// Flash part selector passed to the flash-part query.
//
#define WFLASH_FLASH_PART_SPI 1
#define WFLASH_FLASH_PART_NON_SPI 2

//
// Value kinds of an extra-data entry (-edt).
//
#define WFLASH_EXTRA_DATA_FILE 1
#define WFLASH_EXTRA_DATA_STRING 2
#define WFLASH_EXTRA_DATA_WORD 3
#define WFLASH_EXTRA_DATA_DWORD 4

#define WFLASH_DEFAULT_SMI_RETRY 5
#define WFLASH_DEFAULT_SMI_RETRY_DELAY 100
#define WFLASH_DEFAULT_VERIFY_RETRY 3
#define WFLASH_DEFAULT_BEEP_FREQUENCY 440
#define WFLASH_DEFAULT_EC_BLOCK_SIZE 64

/// One -edt entry.
typedef struct {
  UINT8 Type; ///< data type 4 to 12
  UINT8 Kind; ///< WFLASH_EXTRA_DATA_*
  CHAR16 Value[WFLASH_EXTRA_DATA_VALUE_CHARS];
} WFLASH_EXTRA_DATA;

/// Command-line options of one run; reset before every parse. Flags are 0 or 1.
typedef struct {
  CHAR16 *ImageFile; ///< image file name, NULL when none; must stay the first member
  UINT8 EcRequest;
  UINT8 Help;
  UINT8 SaveCurrent;
  // Power check
  UINT8 PowerGiven;
  UINT8 AcCheck; ///< default 1
  UINT8 BatteryCheck;
  UINT8 Confirm; ///< -u
  UINT8 Verify;  ///< -v
  UINT8 SkipModelCheck;
  UINT8 NoIdDisplay;
  // Queries
  UINT8 QueryProtectMap;   ///< -pq
  UINT8 QueryPrivate;      ///< -priv
  UINT8 QueryPlatformInfo; ///< -pi
  UINT8 QueryRegionMap;    ///< -pr
  UINT8 QueryRomMap;       ///< -rmp
  // Retries
  UINT8 SmiRetryGiven;
  UINT8 SmiRetry;       ///< default 5
  UINT32 SmiRetryDelay; ///< default 100
  UINT8 VerifyRetryGiven;
  UINT32 VerifyRetry; ///< default 3
  UINT8 ForceAll;
  UINT8 Alp;  ///< -alp or -alp2
  UINT8 Alp2; ///< -alp2: advanced flash permitted
  UINT8 ForceType[WFLASH_FORCE_TYPE_COUNT];
  // Regions
  UINT8 RegionBios;
  UINT8 RegionGbe;
  UINT8 RegionMe;
  UINT8 RegionPlatformData;
  UINT8 RegionDesc;
  UINT8 ChipsetRegion[WFLASH_CHIPSET_REGION_COUNT]; ///< WFLASH_CHIPSET_REGION_UNUSED when unused
  UINT8 SkipRegionCheck;
  UINT8 Compare; ///< default 1; cleared by -dc
  UINT8 FlashPartGiven;
  UINT8 FlashPart; ///< WFLASH_FLASH_PART_*
  UINT8 PbiGiven;
  UINT32 Pbi;
  // Fixed update (-e:)
  UINT8 FixedGiven;
  UINT32 FixedOffset;
  UINT32 FixedSize;
  UINT32 FixedAddress;
  // EC
  UINT8 EcBiosPercent; ///< -ecbp
  UINT8 EcBios;        ///< -ecb, -e
  UINT8 EcPercent;     ///< -ecp
  UINT8 EcOnly;        ///< -ec
  // Completion
  UINT8 CompleteGiven;
  UINT8 Reboot;
  UINT8 Shutdown;
  UINT8 NoAction;
  UINT8 ClearCmos;
  UINT8 UpdateFactoryCopy;
  UINT8 UpdateNvStorage;
  UINT8 SkipSecureBootCheck; ///< -skipsbp
  UINT8 SkipSecureBootNv;    ///< -ssb
  UINT32 ExtraDataCount;
  WFLASH_EXTRA_DATA ExtraData[WFLASH_EXTRA_DATA_COUNT];
  UINT8 ShowNewId;     ///< -sb
  UINT8 ShowCurrentId; ///< -sc
  UINT8 Quiet;
  UINT8 SummarizeDisplay;
  UINT8 SmbiosGiven;
  UINT8 SmbiosType[WFLASH_SMBIOS_TYPE_COUNT];
  // Special areas
  UINT8 SpecialNvStorage; ///< -spn
  UINT8 SpecialOemData;   ///< -spo
  UINT8 SpecialVariable;  ///< -spv
  UINT8 SpecialTypeGiven; ///< -sp:
  UINT8 SpecialType[WFLASH_SPECIAL_TYPE_COUNT];
  CHAR8 Password[WFLASH_PASSWORD_CHARS];
  UINT8 DirectFlash;
  UINT8 PreserveVariable;                     ///< -rva
  UINT8 ShowBuildDate;                        ///< -sdt
  UINT8 FlatForceFlash;                       ///< -ff
  UINT8 PauseOnError;                         ///< -ep
  UINT8 Manufacturing;                        ///< -mfg
  UINT8 OemCustomization;                     ///< -oemcus
  CHAR8 CustomText[WFLASH_CUSTOM_TEXT_CHARS]; ///< upper-cased
  UINT8 EndOfBlock;                           ///< -eob
  UINT8 SecureViaEsp;                         ///< -esp
  UINT8 Debug;                                ///< -debug, -d
  UINT8 ChipSelectGiven;
  UINT32 ChipSelect;
  UINT8 DualImage; ///< -kvodual
  UINT8 Beep;
  UINT16 BeepFrequency; ///< 0 = default
  UINT8 FdmCompare;
  UINT8 FdmQueryUser;
  UINT8 AutoYes;
  UINT32 ExitDelay; ///< seconds
} WFLASH_OPTIONS;

//
// Configuration record.
//
#define WFLASH_INI_STRING_SIZE 256
#define WFLASH_CONFIG_MESSAGE_COUNT 16
#define WFLASH_CONFIG_MESSAGE_CHARS WFLASH_INI_STRING_SIZE
#define WFLASH_CONFIG_ERROR_MESSAGES 20
#define WFLASH_CONFIG_FD_ENTRIES 100
#define WFLASH_CONFIG_PLATFORM_NAMES 20
#define WFLASH_CONFIG_VERSIONS 20
#define WFLASH_CONFIG_PRESERVE_TYPES 20
#define WFLASH_LOG_LEVEL_MAX 4

/// [ReturnErrorCode] values; read and dumped only.
typedef struct {
  INT32 FileNotFound;
  INT32 ErrorBeforeFlash;
  INT32 BatteryNotConnect;
  INT32 BatteryCapacityNotEnough;
  INT32 WriteRomFail;
  INT32 WriteEcFail;
  INT32 WriteExtraDataFail;
} WFLASH_RETURN_ERROR_CODES;

/// [ReturnCodeDefinition] values; read and dumped only.
typedef struct {
  INT32 Successful;
  INT32 ModelCheckFail;
  INT32 UserConfirmCancel;
  INT32 AcNotConnect;
  INT32 LoadDriverFail;
  INT32 NeedReboot;
  INT32 UserExit;
  INT32 SameVersionCheck;
} WFLASH_RETURN_CODE_DEFINITIONS;

/// Values read from the configuration text. Booleans are 1 only for a value of exactly 1.
typedef struct {
  // [CommonFlash]
  BOOLEAN CommonFlashPresent;
  BOOLEAN AutoAnswerYesOnQuery;
  CHAR8 SwitchString[WFLASH_INI_STRING_SIZE];
  CHAR8 ErrorMsg[WFLASH_CONFIG_ERROR_MESSAGES][WFLASH_INI_STRING_SIZE];
  // [MULTI_FD]
  BOOLEAN MultiFdFlag;
  CHAR8 FdEntry[WFLASH_CONFIG_FD_ENTRIES][WFLASH_INI_STRING_SIZE];
  // [UI]
  BOOLEAN SummarizeDisplay;
  BOOLEAN DisableAccessRightWarningMessage;
  BOOLEAN Silent;
  BOOLEAN DisplayId;
  BOOLEAN VersionInfo;
  BOOLEAN OrvaneInfo;
  BOOLEAN OnFlashingBeep;
  // [AC_Adapter]
  INT32 AcFlag;
  INT32 BatteryCheck;
  INT32 BatteryBound;
  // [Platform_Check]
  INT32 PlatformCheckFlag;
  CHAR8 PlatformName[WFLASH_CONFIG_PLATFORM_NAMES][WFLASH_INI_STRING_SIZE];
  // [PlatformVersion]
  INT32 PlatformVersionFlag;
  CHAR8 Version[WFLASH_CONFIG_VERSIONS][WFLASH_INI_STRING_SIZE];
  // [Bios_Version_Check]
  INT32 BiosVersionCheckFlag;
  BOOLEAN CheckByBios;
  CHAR8 CheckByBiosErrorMessage[WFLASH_INI_STRING_SIZE];
  // [BIOSVersionFormat]
  BOOLEAN BiosVfEnable;
  CHAR8 VersionFormat[WFLASH_INI_STRING_SIZE];
  // [FlashComplete]
  INT32 FlashCompleteAction;
  BOOLEAN FlashCompletePause;
  // [FlashSecureBIOSOverride]
  BOOLEAN EnableFlashSecureBiosOverride;
  INT32 SecureOverrideAction;
  // [ForceFlash]
  BOOLEAN ForceAll;
  BOOLEAN ForceType[WFLASH_FORCE_TYPE_COUNT];
  BOOLEAN Alp;
  BOOLEAN UseBvdtRomMap;
  // [Region]
  BOOLEAN RegionBios;
  BOOLEAN RegionGbe;
  BOOLEAN RegionMe;
  BOOLEAN RegionDesc;
  BOOLEAN RegionPlatformData;
  INT32 ChipsetRegion[WFLASH_CHIPSET_REGION_COUNT];
  BOOLEAN SkipRegionCheck;
  // [DirectFlash]
  BOOLEAN DirectFlash;
  // [UpdateEC]
  INT32 EcFlag;
  BOOLEAN EcProgressBar;
  INT32 EcBiosOnly;
  INT32 EcAction20h;
  INT32 EcBlockSize;
  INT32 EcIgnore21h;
  // [UpdateOEMME]
  CHAR8 MeFileName[WFLASH_INI_STRING_SIZE];
  CHAR8 MeCommand[WFLASH_INI_STRING_SIZE];
  // [Log_file]
  INT32 LogFlag;
  CHAR8 LogFileName[WFLASH_INI_STRING_SIZE];
  INT32 LogLevel;
  WFLASH_RETURN_ERROR_CODES ReturnErrorCode;
  WFLASH_RETURN_CODE_DEFINITIONS ReturnCodeDefinition;
  // [Others]
  INT32 DisableCompare;
  INT32 DisableVerify;
  INT32 VerifyErrorRetry;
  INT32 SmiErrorRetryDelay;
  INT32 SmiErrorRetry;
  BOOLEAN DisableSecureCapsuleFlash;
  BOOLEAN SkipImageSizeCheck;
  // [MessageStringTable]: Message[n - 1] holds messagestring<n>
  CHAR8 Message[WFLASH_CONFIG_MESSAGE_COUNT][WFLASH_CONFIG_MESSAGE_CHARS];
  // [FactoryCopy], [SecurityFlashFactoryUpdate], [EngineeringErrorDisable]
  BOOLEAN FactoryCopyRestore;
  BOOLEAN UpdateNvStorage;
  BOOLEAN UpdateFactoryCopy;
  BOOLEAN SkipSecureBootProtectionCheck;
  // [FlatForceFlash], [SkipSecureBootProtectNV], [SecureUpdate]
  BOOLEAN FlatForceFlash;
  BOOLEAN SkipSecureBootProtectNv;
  BOOLEAN ViaEsp;
  // [AutoWakeup]
  BOOLEAN AutoWakeupFlag;
  INT32 AutoWakeupInterval;
  // [OemCompleteAction]
  BOOLEAN OemCompleteActionEnable;
  INT32 OemAction0;
  INT32 OemAction1;
  // [PreserveDmiData]
  INT32 PreserveDmiFlag;
  INT32 PreserveType[WFLASH_CONFIG_PRESERVE_TYPES];
  // [SecureFlashPlatformIniSetting]
  INT32 SecureFlashIniFlag;
  // [SelectFlashRom]
  BOOLEAN SelectFlashRomEnable;
  BOOLEAN SelectAll;
  INT32 SelectNumber;
  BOOLEAN KvoDualRom;
  // [FDMCompare]
  BOOLEAN FdmCompareEnable;
  BOOLEAN FdmQueryUser;
  // [FlashCompleteExtend]
  INT32 ExitDelay;
  CHAR8 MessageBf[WFLASH_INI_STRING_SIZE];
  CHAR8 MessageAf[WFLASH_INI_STRING_SIZE];
} WFLASH_CONFIG;

/// Switches the firmware's platform query reports; the first bytes of the record are a mode value.
#pragma pack(push, 1)
typedef struct {
  UINT32 Mode;         ///< 2 until the firmware reports
  UINT8 PlatformCheck; ///< byte 4
  UINT8 VersionCheck;  ///< byte 5
  UINT8 IdDisplay;     ///< byte 6
  UINT8 VersionInfo;   ///< byte 7
  UINT8 PlatformFlag3; ///< byte 8
  UINT8 Compare;       ///< byte 9
  UINT8 Verify;        ///< byte 10
  UINT8 AlpPermitted;  ///< byte 11
  UINT8 Engineering;   ///< byte 12
} WFLASH_PLATFORM_SWITCH;
#pragma pack(pop)
static_assert(OFFSET_OF(WFLASH_PLATFORM_SWITCH, PlatformCheck) == 4, "platform check is byte 4");
static_assert(OFFSET_OF(WFLASH_PLATFORM_SWITCH, Engineering) == 12, "engineering flag is byte 12");

#define WFLASH_SETTINGS_DEFAULT_MODE 3
#define WFLASH_PLATFORM_SWITCH_DEFAULT_MODE 2
#define WFLASH_DEFAULT_FIRMWARE_ID2 0x1808
#define WFLASH_LOG_FILE_NAME_CHARS 256
/// A selected Multi-FD file name: 63 characters and the terminator.
#define WFLASH_MULTI_FD_NAME_CHARS 64

/// Effective settings of the run; initialised once per driver instance.
typedef struct {
  UINT32 Mode;        ///< default 3
  UINT16 CustomerId;  ///< default 0x1F19, replaced by the support query
  UINT16 FirmwareId2; ///< default 0x1808, replaced by the support query
  // Checks
  BOOLEAN PlatformCheck;
  BOOLEAN PlatformCheckByName;
  BOOLEAN VersionCheck;
  BOOLEAN IdDisplay;
  BOOLEAN VersionInfo;
  BOOLEAN PlatformFlag3;
  BOOLEAN CheckByBios;
  BOOLEAN BiosVfEnable;
  BOOLEAN SkipModelCheck;
  BOOLEAN FlatForceFlash;
  BOOLEAN Engineering;
  // Power
  BOOLEAN AcCheck;
  BOOLEAN BatteryCheck;
  INT32 BatteryBound;
  // Prompts, verification, comparison
  BOOLEAN Confirm;          ///< -u
  BOOLEAN Verify;           ///< image verification (-v, platform)
  BOOLEAN VerifyAfterWrite; ///< [Others] DisableVerify = 0
  BOOLEAN Compare;
  BOOLEAN DisableSecureCapsuleFlash;
  BOOLEAN SkipImageSizeCheck;
  UINT8 SmiRetry;
  UINT32 SmiRetryDelay;
  UINT32 VerifyRetry;
  // Force flash and regions
  BOOLEAN ForceAll;
  BOOLEAN ForceType[WFLASH_FORCE_TYPE_COUNT];
  BOOLEAN Alp;
  BOOLEAN AlpPermitted;
  BOOLEAN UseBvdtRomMap;
  BOOLEAN RegionBios;
  BOOLEAN RegionGbe;
  BOOLEAN RegionMe;
  BOOLEAN RegionDesc;
  BOOLEAN RegionPlatformData;
  UINT8 ChipsetRegion[WFLASH_CHIPSET_REGION_COUNT];
  BOOLEAN SkipRegionCheck;
  BOOLEAN DirectFlash;
  // EC
  INT32 EcFlag;
  BOOLEAN EcProgressBar;
  BOOLEAN EcBiosOnly;
  BOOLEAN EcAction20h;
  UINT32 EcBlockSize; ///< default 64
  BOOLEAN EcIgnore21h;
  BOOLEAN EcRequest;
  BOOLEAN EcBiosPercent;
  BOOLEAN EcBios;
  BOOLEAN EcPercent;
  BOOLEAN EcOnly;
  // Completion
  BOOLEAN Reboot; ///< default 1
  BOOLEAN Shutdown;
  BOOLEAN NoAction;
  BOOLEAN Pause;
  BOOLEAN SecureS3;
  BOOLEAN SecureReboot;
  BOOLEAN SecureShutdown;
  BOOLEAN SecureNoAction;
  BOOLEAN ClearCmos;
  // Secure flash and factory copy
  BOOLEAN FactoryCopyRestore;
  BOOLEAN UpdateNvStorage;
  BOOLEAN UpdateFactoryCopy;
  BOOLEAN SkipSecureBootCheck;
  BOOLEAN SkipSecureBootNv;
  BOOLEAN SecureViaEsp;
  // Log
  BOOLEAN LogEnable;
  UINT8 LogLevel;
  CHAR16 LogFileName[WFLASH_LOG_FILE_NAME_CHARS];
  // UI
  BOOLEAN MultiFd;
  BOOLEAN SummarizeDisplay;
  BOOLEAN DisableAccessRightWarning;
  BOOLEAN Quiet;
  BOOLEAN NoBanner;
  BOOLEAN Beep;
  UINT32 BeepFrequency; ///< Hz
  BOOLEAN Debug;
  BOOLEAN AutoWakeup;
  INT32 AutoWakeupInterval;
  // SMBIOS preservation
  BOOLEAN SmbiosPreserve;
  BOOLEAN SmbiosType[WFLASH_SMBIOS_TYPE_COUNT];
  // Flash device selection
  BOOLEAN SelectFlashRom;
  BOOLEAN SelectAll;
  UINT32 SelectNumber;
  BOOLEAN DualImage;
  BOOLEAN FlashPartGiven;
  UINT8 FlashPart;
  BOOLEAN PbiGiven;
  UINT32 Pbi;
  BOOLEAN FixedGiven;
  UINT32 FixedOffset;
  UINT32 FixedSize;
  UINT32 FixedAddress;
  // Queries and displays (copied from the options as they are)
  BOOLEAN QueryProtectMap;
  BOOLEAN QueryPrivate;
  BOOLEAN QueryPlatformInfo;
  BOOLEAN QueryRegionMap;
  BOOLEAN QueryRomMap;
  BOOLEAN ShowNewId;
  BOOLEAN ShowCurrentId;
  BOOLEAN ShowBuildDate;
  BOOLEAN PreserveVariable;
  BOOLEAN PauseOnError;
  BOOLEAN Manufacturing;
  CHAR8 CustomText[WFLASH_CUSTOM_TEXT_CHARS];
  BOOLEAN FdmCompare;
  BOOLEAN FdmQueryUser;
  BOOLEAN AutoYes;
  UINT32 ExitDelay;
  // Texts; Message[n - 1] holds messagestring<n>
  CHAR8 Message[WFLASH_CONFIG_MESSAGE_COUNT][WFLASH_CONFIG_MESSAGE_CHARS];
  CHAR8 MessageBf[WFLASH_INI_STRING_SIZE];
  CHAR8 MessageAf[WFLASH_INI_STRING_SIZE];
  // Files the Multi-FD selection chose: image, ME image, configuration
  CHAR16 MultiFdFile[WFLASH_MULTI_FD_NAME_CHARS];
  CHAR16 MultiFdMeFile[WFLASH_MULTI_FD_NAME_CHARS];
  CHAR16 MultiFdIniFile[WFLASH_MULTI_FD_NAME_CHARS];
} WFLASH_SETTINGS;

#endif
