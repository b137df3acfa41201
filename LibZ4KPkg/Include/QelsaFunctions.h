/** @file
  The Qelsa function catalogue: one raw call per firmware function, the
  layouts of the data blocks that belong to the call interface and the
  decoders of the replies the tool reads.

  A raw function checks its arguments (0xCA null pointer, 0xB3 zero size or
  out of range), places its data in a zeroed physical block, issues the call,
  copies results back (as a rule only on status 0), frees the block on every
  path and returns the library result. It never retries and never prints to
  the console.
**/
#ifndef LIBZ4K_QELSA_FUNCTIONS_H_
#define LIBZ4K_QELSA_FUNCTIONS_H_

#include <Qelsa.h>

//
// 10h: identify the interface.
//
#define QELSA_IDENTIFY_BUFFER_SIZE 512u
#define QELSA_IDENTIFY_INPUT_SIZE 19u
#define QELSA_IDENTIFY_FORCED_BYTE 4u ///< byte 4 of the input is always 4
#define QELSA_IDENTIFY_AC_OFFSET 0u
#define QELSA_IDENTIFY_BATTERY_OFFSET 1u
#define QELSA_IDENTIFY_BATTERY_LIMIT_OFFSET 2u
#define QELSA_IDENTIFY_VALUE1_OFFSET 3u
#define QELSA_IDENTIFY_VALUE2_OFFSET 7u
#define QELSA_IDENTIFY_CUSTOMER_OFFSET 11u
#define QELSA_CMDFILT_SIGNATURE "$CMDFILT"
#define QELSA_CMDFILT_HEAD_SIZE 12u

//
// 11h: platform information.
//
#define QELSA_PLATFORM_AREA_SIZE 320u
#define QELSA_PLATFORM_MODEL_BYTES 64u
#define QELSA_PLATFORM_VERSION_OFFSET 64u
#define QELSA_PLATFORM_VERSION_BYTES 256u
#define QELSA_EXTINFO_AREA_SIZE 256u
#define QELSA_EXTINFO_REQUEST_SIGNATURE "$BUFFER_"
#define QELSA_EXTINFO_SIGNATURE "$EXTINFO"
#define QELSA_EXTINFO_HEAD_SIZE 12u
#define QELSA_EXTINFO_ENTRY_HEAD_SIZE 5u
#define QELSA_EXTINFO_TYPE_VERSION_SUFFIX 2u
#define QELSA_EXTINFO_TYPE_TWO_TEXTS 5u
#define QELSA_EXTINFO_SUFFIX_BYTES 64u
#define QELSA_EXTINFO_TEXT_BYTES 32u

/// Model-check flags (AH of 11h).
#define QELSA_MODEL_PLATFORM_CHECK 0x01u
#define QELSA_MODEL_VERSION_CHECK 0x02u
#define QELSA_MODEL_SAME_VERSION 0x04u
#define QELSA_MODEL_SWITCH3 0x08u
#define QELSA_MODEL_HIDE_NAME 0x10u
#define QELSA_MODEL_HIDE_VERSION 0x20u
#define QELSA_MODEL_SWITCH6 0x40u
#define QELSA_MODEL_ECX_VALID 0x80u
#define QELSA_MODEL_ECX_ALLOW_ALP 0x01u
#define QELSA_MODEL_ECX_SKIP_MODEL 0x02u

/// The platform-information record 11h and 46h fill: UTF-16 texts at fixed offsets.
typedef struct {
  CHAR16 ModelName[256];       ///< offset 0
  CHAR16 BiosVersion[256];     ///< offset 512
  CHAR16 VersionSuffix[32];    ///< offset 1024 (type 2)
  CHAR16 OemExtendedText[256]; ///< offset 1088 (46h)
  CHAR16 ExtraText1[16];       ///< offset 1600 (type 5, first)
  CHAR16 ExtraText2[16];       ///< offset 1632 (type 5, second)
} Z4K_PLATFORM_INFO_RECORD;
STATIC_ASSERT(sizeof(Z4K_PLATFORM_INFO_RECORD) == 1664, "platform-information record");
STATIC_ASSERT(OFFSET_OF(Z4K_PLATFORM_INFO_RECORD, VersionSuffix) == 1024, "platform-information record");
STATIC_ASSERT(OFFSET_OF(Z4K_PLATFORM_INFO_RECORD, OemExtendedText) == 1088, "platform-information record");
STATIC_ASSERT(OFFSET_OF(Z4K_PLATFORM_INFO_RECORD, ExtraText1) == 1600, "platform-information record");

/// The platform switches that AH and ECX of 11h carry.
typedef struct {
  UINT8 ModelCheckFlags;
  BOOLEAN PlatformCheck;
  BOOLEAN VersionCheck;
  BOOLEAN SameVersionAllowed;
  BOOLEAN Switch3;
  BOOLEAN ShowModelName;
  BOOLEAN ShowVersion;
  BOOLEAN Switch6;
  BOOLEAN AllowAlp;
  BOOLEAN SkipModelCheck;
} Z4K_PLATFORM_SWITCHES;

//
// 13h: flash part information and block map.
//
#define QELSA_ROM_PART_INFO_SIZE 72u
#define QELSA_ROM_SIZE_CODE_LARGE 0xFFu ///< the size is the 32-bit value at offset 68
#define QELSA_ROM_SIZE_LARGE_OFFSET 68u
#define QELSA_ROM_SIZE_CODE_MAX 11u
#define QELSA_ROM_SIZE_DEFAULT 0x400000u
#define QELSA_ROM_BLOCK_MAP_MIN_SIZE 120u
#define QELSA_ROM_BLOCK_MAP_SIZE 256u
#define QELSA_ROM_BLOCK_MAP_READ_LIMIT 255u
#define QELSA_ROM_BLOCK_UNIT 256u
#define QELSA_ROM_BLOCK_64K_UNITS 256u
#define QELSA_ROM_MAX_BLOCK_RUNS (QELSA_ROM_BLOCK_MAP_READ_LIMIT / 4u)

/// One run of the block map: Count blocks of Size bytes.
typedef struct {
  UINT32 Size;
  UINT32 Count;
} Z4K_ROM_BLOCK_RUN;

/// What 13h says about the flash part.
typedef struct {
  UINT64 RomSize;
  UINT64 RomBase;   ///< 2^32 - RomSize (0 when the size is 4 GiB or more)
  UINT32 BlockSize; ///< the flash block size
  UINT32 RunCount;
  Z4K_ROM_BLOCK_RUN Runs[QELSA_ROM_MAX_BLOCK_RUNS];
  UINT64 MappedBytes; ///< sum of the runs
} Z4K_ROM_LAYOUT;

//
// 16h: completion record.
//
#define QELSA_COMPLETE_RECORD_SIZE 13u
#define QELSA_COMPLETE_FLAG_MAX 1u
#define QELSA_COMPLETE_ACTION_MAX 2u

//
// 32h: region update header.
//
#define QELSA_32H_HEADER_SIZE 64u
#define QELSA_32H_REPLY_SIZE 13u
#define QELSA_32H_TOTAL_SIZE_OFFSET 12u

//
// 41h, 45h, 46h, 49h.
//
#define QELSA_41H_REQUEST_SIZE 14u
#define QELSA_41H_REPLY_SIZE 52u
#define QELSA_45H_HEAD_SIZE 16u
#define QELSA_45H_REPLY_SIZE 13u
#define QELSA_46H_AREA_SIZE 280u
#define QELSA_46H_SIGNATURE "$BBO"
#define QELSA_46H_TEXT_OFFSET 8u
#define QELSA_46H_TEXT_MAX 255u
#define QELSA_49H_REQUEST_SIZE 16u

//
// 4Ch: descriptor list.
//
#define QELSA_4CH_SLOT_COUNT 2048u
#define QELSA_4CH_PIECE_SIZE 0x10000u
#define QELSA_4CH_FLAG_PERMISSION 0x08u ///< reported when the firmware answers 20h

#pragma pack(push, 1)
typedef struct {
  UINT64 Size;
  UINT64 Address;
} Z4K_OEM_SECURE_FLASH_SLOT;

typedef struct {
  UINT32 Count;
  UINT32 Zero;
  Z4K_OEM_SECURE_FLASH_SLOT Slots[QELSA_4CH_SLOT_COUNT];
} Z4K_OEM_SECURE_FLASH_LIST;
#pragma pack(pop)
STATIC_ASSERT(sizeof(Z4K_OEM_SECURE_FLASH_LIST) == 32776, "4Ch descriptor list");

//
// 4Dh.
//
#define QELSA_4DH_MAX_BLOCK 0x10000u

//
// 50h: no data.
//
#define QELSA_50H_NO_DATA 0xFFFFFFFFu

//
// 54h: ROM index.
//
#define QELSA_ROM_INDEX_SET 0x80u
#define QELSA_ROM_INDEX_MASK 0x07u
#define QELSA_ROM_COUNT_SHIFT 4u

/** Fill the first 19 bytes of the 10h input (the rest is left alone). **/
VOID EFIAPI InputToolInformation(OUT UINT8 *Buffer);

/** 10h. Buffer (Size bytes, the tool passes 512) is copied in with byte 4 forced to 4 and back on success. **/
UINT32 EFIAPI Z4KIsSupportQelsa(IN OUT UINT8 *Buffer, IN UINT32 Size, OUT UINT8 *Ah OPTIONAL, OUT UINT8 *Ch OPTIONAL,
                                OUT UINT8 *Cl OPTIONAL);

/**
  11h. PlatformArea receives 320 bytes and ExtArea 256 bytes on success;
  ModelFlags the AH byte and ExtraFlags ECX.
**/
UINT32 EFIAPI Z4KGetPlatformInfoFFT(OUT UINT8 *PlatformArea, OUT UINT8 *ExtArea, OUT UINT8 *ModelFlags OPTIONAL,
                                    OUT UINT32 *ExtraFlags OPTIONAL);

/** 12h. Two zeroed areas: the private list (Length1) and the protected list (Length2). **/
UINT32 EFIAPI Z4KGetPlatformRomMap(OUT UINT8 *Area1, IN UINT32 Length1, OUT UINT8 *Area2, IN UINT32 Length2);

/** 13h. PartInfo receives 72 bytes and BlockMap BlockMapSize (at least 120) bytes on success. **/
UINT32 EFIAPI Z4KGetBiosRomInfo(IN UINT8 Selector, OUT UINT8 *PartInfo, OUT UINT8 *BlockMap, IN UINT32 BlockMapSize);

/** 14h. Read Size bytes of ROM at RomAddress; 2Ah becomes 0xC2, other failures 0xB1. **/
UINT32 EFIAPI Z4KDumpBiosRomFromAddr(IN UINT32 RomAddress, IN UINT32 Size, OUT UINT8 *Buffer);

/** 15h. Write Size bytes at RomAddress; Force sets EDX bits 16-31 to 1. **/
UINT32 EFIAPI Z4KWriteBiosRomToAddrForceWrite(IN UINT32 RomAddress, IN UINT32 Size, IN CONST UINT8 *Buffer,
                                              IN BOOLEAN Force);

/** 16h. Flag 0 or 1, Action 0 to 2; the 13-byte record is copied in and back on success. **/
UINT32 EFIAPI Z4KFlashComplete(IN UINT8 Flag, IN UINT8 Action, IN OUT UINT8 *Record);

/** 17h. Request copied in, reply area zeroed and copied out on success. **/
UINT32 EFIAPI Z4KGetRomRegionTable(IN CONST UINT8 *Request, IN UINT32 RequestSize, OUT UINT8 *Reply,
                                   IN UINT32 ReplySize);

/** 19h. Buffer copied in and back on success. **/
UINT32 EFIAPI Z4KFlashOemOdmCustom1(IN OUT UINT8 *Buffer, IN UINT32 Size);

/** 1Ah. CL = First, CH = Second. **/
UINT32 EFIAPI Z4KFlashOemOdmCustom2(IN UINT8 First, IN UINT8 Second);

/** 1Bh. One chunk of the image at RomAddress (28h asks for the next). **/
UINT32 EFIAPI Z4KSkipModelCheckVerify(IN UINT32 RomAddress, IN CONST UINT8 *Chunk, IN UINT32 Size);

/** 1Ch. ECX → AT-p flags. **/
UINT32 EFIAPI Z4KGetATpInfo(OUT UINT32 *Flags);

/** 1Eh. Buffer copied in and back on success. **/
UINT32 EFIAPI Z4KGetWholeRomMap(IN OUT UINT8 *Buffer, IN UINT32 Size);

/** 1Fh. Result 0, 0xEF or 0xB1. **/
UINT32 EFIAPI Z4KNotifyHookPoint(IN UINT32 HookPoint);

/** 20h. CL = First, CH = Second, EC data in the block, EDI = size. **/
UINT32 EFIAPI Z4KEcWrite(IN UINT8 First, IN UINT8 Second, IN CONST UINT8 *Data, IN UINT32 Size);

/** 21h. CH = *Request; on success the buffer comes back and CL is stored in *Request. **/
UINT32 EFIAPI Z4KGetEcPartInfo(IN OUT UINT8 *Request, IN OUT UINT8 *Buffer, IN UINT32 Size);

/**
  32h. Header (64 bytes) then the chunk (ChunkLength bytes, or the header's
  total size when ChunkLength is 0); on success the first 13 bytes of the
  block (the reply) are copied into Header.
**/
UINT32 EFIAPI UpdateViaQelsa32h(IN OUT UINT8 *Header, IN CONST UINT8 *Data OPTIONAL, IN UINT32 ChunkLength);

/** 41h. Block sized for the larger of request and reply. **/
UINT32 EFIAPI Z4KExtraDataCommunication(IN CONST UINT8 *Request, IN UINT32 RequestSize, OUT UINT8 *Reply,
                                        IN UINT32 ReplySize);

/** 42h. CH = Offset, CL = DataType. **/
UINT32 EFIAPI Z4KOemExtraDataWrite(IN UINT8 Offset, IN UINT8 DataType, IN CONST UINT8 *Data, IN UINT32 Size);

/** 44h. Both areas copied in; Length3 (at most Length2) bytes of the second area come back on success. **/
UINT32 EFIAPI Z4KPassFlashSettings(IN CONST UINT8 *Settings, IN UINT32 Length1, IN OUT UINT8 *Second, IN UINT32 Length2,
                                   IN UINT32 Length3);

/** 45h. The "$CHKCNDI" structure (Size bytes) is replaced by the reply on success, never past Size. **/
UINT32 EFIAPI Z4KCheckConditionalData(IN OUT UINT8 *Structure, IN UINT32 Size);

/** 46h. ECX in and out; both areas come back on success. **/
UINT32 EFIAPI Z4KGetOem1InfoExt(IN OUT UINT32 *Value, OUT UINT8 *Area1, IN UINT32 Length1, OUT UINT8 *Area2,
                                IN UINT32 Length2);

/** 48h. ECX and the second area come back whatever the status. **/
UINT32 EFIAPI Z4KSecureCapsuleFlash(IN OUT UINT32 *Action, IN CONST UINT8 *Area1, IN UINT32 Length1,
                                    IN OUT UINT8 *Area2, IN UINT32 Length2);

/** 49h. 16-byte request. **/
UINT32 EFIAPI Z4KCommonRegionDataCommun(IN CONST UINT8 *Request);

/**
  Split an image of Size bytes at Address into 64 KiB slots.

  @return FALSE when the image needs more than 2048 slots or List is NULL.
**/
BOOLEAN EFIAPI Z4KBuildOemSecureFlashList(IN UINT64 Address, IN UINT64 Size, OUT Z4K_OEM_SECURE_FLASH_LIST *List);

/**
  4Ch. On success ECX comes back in *Size, its low byte in *EcxLow, AH bits
  0-2 in *Flags; status 20h is reported as success with
  QELSA_4CH_FLAG_PERMISSION set.
**/
UINT32 EFIAPI Z4KOemSecureFlash(IN CONST Z4K_OEM_SECURE_FLASH_LIST *List, IN OUT UINT32 *Size, IN UINT32 Action,
                                OUT UINT8 *Flags OPTIONAL, OUT UINT8 *EcxLow OPTIONAL);

/**
  4Dh. *Length bytes of Block go to the firmware (at most 64 KiB); ECX, EDI
  and ESI come back in *Length, *NextAddress and *Permission.
**/
UINT32 EFIAPI Z4KPassingImageSpecificCheck(IN CONST UINT8 *Block, IN OUT UINT32 *Length, OUT UINT32 *NextAddress,
                                           OUT UINT32 *Permission);

/** 50h. Image may be NULL (EDI = 0xFFFFFFFF, no data); ECX, EDI, ESI come back. **/
UINT32 EFIAPI Z4KToolMasterPassImage(IN CONST UINT8 *Image OPTIONAL, IN OUT UINT32 *Size, OUT UINT32 *Edi,
                                     OUT UINT32 *Esi);

/** 51h. ESI = First, ECX = Second, EDI = Third; CL comes back on success. **/
UINT32 EFIAPI Z4KInformBiosWriteImage(IN UINT32 First, IN UINT32 Second, IN UINT32 Third, OUT UINT8 *Cl OPTIONAL);

/** 54h with ECX = 0: number of ROMs and the current one. **/
UINT32 EFIAPI Z4KGetBiosRomIdx(OUT UINT8 *Count, OUT UINT8 *Current);

/** 54h with ECX = Index | 80h. **/
UINT32 EFIAPI Z4KSetBiosRomIdx(IN UINT8 Index);

/** 80h with EBX = Token; ECX → Levels. **/
UINT32 EFIAPI Z4KGetAuthStatus(IN UINT32 Token, OUT UINT32 *Levels OPTIONAL);

/** 81h with the signature; the new token unless 0xEF. 0xEF without a call when Token is NULL. **/
UINT32 EFIAPI Z4KAuthLock(OUT UINT32 *Token);

/** 82h with the signature; the token on status 0. **/
UINT32 EFIAPI Z4KAuthUnlock(OUT UINT32 *Token);

/** 83h; the four values on status 0. **/
UINT32 EFIAPI Z4KGetReservedMemQELSA(OUT UINT32 *CommandAddress, OUT UINT32 *CommandSize, OUT UINT32 *ImageAddress,
                                     OUT UINT32 *ImageSize);

/**
  84h with EBX = *Token and ECX = Level; *Token takes the returned EBX
  always. A credential (32-bit length, then the bytes) goes in a block.
  0xEF without a call when Token is NULL.
**/
UINT32 EFIAPI Z4KChangeAuth(IN OUT UINT32 *Token, IN UINT32 Level, IN CONST UINT8 *Credential OPTIONAL);

/**
  Decode the 13h reply: ROM size from the size code, base, block size and
  the block map (ends at size 0 or 0xFFFF, read at most 255 bytes far, and
  never past BlockMapSize).

  @retval TRUE   Decoded.
  @retval FALSE  A pointer is NULL.
**/
BOOLEAN EFIAPI Z4KDecodeBiosRomInfo(IN CONST UINT8 *PartInfo, IN CONST UINT8 *BlockMap, IN UINT32 BlockMapSize,
                                    OUT Z4K_ROM_LAYOUT *Layout);

/**
  Decode the 11h reply into the platform-information record (model name,
  BIOS version, extended texts; empty texts except the OEM text become
  "N/A") and the platform switches.

  @retval TRUE   Decoded.
  @retval FALSE  A pointer is NULL.
**/
BOOLEAN EFIAPI Z4KDecodePlatformInfo(IN CONST UINT8 *PlatformArea, IN CONST UINT8 *ExtArea, IN UINT8 ModelFlags,
                                     IN UINT32 ExtraFlags, OUT Z4K_PLATFORM_INFO_RECORD *Record,
                                     OUT Z4K_PLATFORM_SWITCHES *Switches OPTIONAL);

/**
  Take the 46h OEM text ("$BBO" area) into the record's OEM text.

  @return TRUE when the area carried a text.
**/
BOOLEAN EFIAPI Z4KDecodeOem1Info(IN CONST UINT8 *Area1, IN UINT32 Length1, IN OUT Z4K_PLATFORM_INFO_RECORD *Record);

#endif
