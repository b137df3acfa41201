/** @file
  ROM maps, the protected region table and the flash block table: which
  blocks of the ROM keep their contents and which are written.
**/
#ifndef FLASHPKG_WFLASH_ROM_MAP_H_
#define FLASHPKG_WFLASH_ROM_MAP_H_

#include <Uefi.h>
#include <QelsaFunctions.h>

#define ROM_MAP_PROTECTED_SLOTS 254
#define ROM_MAP_MAX_BLOCKS 0x8000u
#define ROM_MAP_LIST_SIZE 2304u
#define ROM_MAP_WHOLE_RAW_SIZE 4096u
#define ROM_MAP_WHOLE_RECORDS 128u
#define ROM_MAP_EXTERNAL_INPUT_SIZE 4096u
#define ROM_MAP_EXTERNAL_MAP_SIZE 256u
#define ROM_MAP_EXTERNAL_SUMMARY_TYPES 5u
#define ROM_MAP_BVDT_ENTRIES 254u
#define ROM_MAP_SECURE_DATA_ENTRIES 32u
#define ROM_MAP_END_TYPE 0xFFu
#define ROM_MAP_TYPE_VARIABLE 0x02u
#define ROM_MAP_TYPE_NV_STORAGE 0x06u
#define ROM_MAP_TYPE_OEM_DATA 0x10u
#define ROM_MAP_TYPE_FACTORY_COPY 0x16u
#define ROM_MAP_TYPE_PRIVATE 0xFEu
#define ROM_MAP_EXTERNAL_TYPE_BIOS 1u
#define ROM_MAP_TYPE_NAME_CHARS 16u

/// One flash block: address, size and whether it keeps its contents.
typedef struct {
  UINT32 Address;
  UINT32 Size;
  UINT8 Reserved;      ///< 1: not written
  UINT8 OutsideRegion; ///< 1: outside the regions this run writes; never reopened
} FlashBlock;

typedef struct {
  UINT32 Count;
  FlashBlock Blocks[ROM_MAP_MAX_BLOCKS];
} FlashBlockTable;

/// Protected regions: a slot whose Start is 0 is empty. End is inclusive.
typedef struct {
  UINT8 Type[ROM_MAP_PROTECTED_SLOTS];
  UINT32 Start[ROM_MAP_PROTECTED_SLOTS];
  UINT32 End[ROM_MAP_PROTECTED_SLOTS];
} ProtectedRegionTable;

#pragma pack(push, 1)
/// What SMI_GetWholeRomMap hands its caller.
typedef struct {
  UINT8 Type;
  UINT32 Offset; ///< Start minus the ROM base
  UINT32 Size;
  UINT32 Start;
  UINT32 End; ///< inclusive
  UINT32 Attributes;
} WholeRomMapEntry;

/// One selected region of special-area mode; Size 0 marks an empty entry.
typedef struct {
  UINT8 Type;
  UINT32 Start;
  UINT32 Size;
} SecureDataRegion;
#pragma pack(pop)
static_assert(sizeof(WholeRomMapEntry) == 21, "whole ROM map record is 21 bytes");
static_assert(OFFSET_OF(WholeRomMapEntry, Attributes) == 17, "attributes at 17");
static_assert(sizeof(SecureDataRegion) == 9, "secure data entry is 9 bytes");

/// The flash descriptor regions of the platform or of the image.
typedef struct {
  UINT32 Size[ROM_MAP_EXTERNAL_SUMMARY_TYPES];  ///< sum of the entries' sizes, per type 0 to 4
  UINT8 Access[ROM_MAP_EXTERNAL_SUMMARY_TYPES]; ///< 0 when any entry of the type forbids writing
  UINT8 Map[ROM_MAP_EXTERNAL_MAP_SIZE];
} ExternalRomMap;

typedef struct {
  UINT8 Type;
  UINT32 Start;
  UINT32 End;
  UINT8 Attribute;
} BvdtRomMapEntry;

typedef struct {
  BOOLEAN Present;
  UINT32 Count;
  BvdtRomMapEntry Entries[ROM_MAP_BVDT_ENTRIES];
} BvdtRomMap;

/// Process-wide state of the maps and of the write paths.
typedef struct {
  UINT32 RomBase;
  UINT32 RomSize;
  UINT32 BlockSize; ///< nominal block size of the flash part
  FlashBlockTable Blocks;
  ProtectedRegionTable Protected;
  BvdtRomMap Bvdt;
  ExternalRomMap PlatformExternal;
  ExternalRomMap ImageExternal;
  SecureDataRegion SecureData[ROM_MAP_SECURE_DATA_ENTRIES];
  UINT32 NvStart, NvEnd;           ///< secure-boot NV storage range
  UINT32 FactoryStart, FactoryEnd; ///< secure-boot factory copy range
  BOOLEAN SecureBootProtectsNv;
  BOOLEAN Written; ///< set by the first write attempt of a run
  BOOLEAN PfrPlatform;
  BOOLEAN PfatCompleted;
  BOOLEAN CommonFlashRan;
  UINT32 CommonFlashAction;
  BOOLEAN OemSecureFlash;
  // Direct flash
  UINT32 BytesDone;
  UINT32 BlockIndex;
  UINT32 Bias;
  UINT8 Continuation;
} WFLASH_ROM_STATE;

extern WFLASH_ROM_STATE gRom;

/**
  Start a run's write state over: the written, OEM secure update and PFAT
  flags, the common-flash result and the direct flash position. The geometry, the
  block table and the maps fetched once per driver instance stay.
**/
VOID EFIAPI RomRunReset(VOID);

/** Read the flash part information (13h) into the ROM geometry and the block table. **/
BOOLEAN EFIAPI LoadFlashBlockTable(VOID);

/** TRUE when any special-area selection (-spn, -spo, -spv, -sp:) is set. **/
BOOLEAN EFIAPI SpecialAreaMode(VOID);

VOID EFIAPI MarkAllBlocks(IN UINT8 Value);
VOID EFIAPI MarkBlockRange(IN UINT32 Start, IN UINT32 End, IN UINT8 Value);
VOID EFIAPI ClearProtectedRegionTable(VOID);

/**
  Remember which blocks the region selection of the image left reserved, so
  that reopening partial or all blocks later keeps them out.

  @param[in]  Selected  TRUE when the run writes selected regions only.
**/
VOID EFIAPI KeepRegionSelection(IN BOOLEAN Selected);

/** Mark every block writable that the region selection left writable. **/
VOID EFIAPI OpenSelectedBlocks(VOID);

/** Name of a region type for printed maps, or the empty string. **/
VOID EFIAPI RomMapTypeName(IN UINT8 Type, OUT CHAR16 *Text);

BOOLEAN EFIAPI SMI_GetPlatformRomMap(VOID);
BOOLEAN EFIAPI LoadBvdtRomMap(IN CONST UINT8 *Image, IN UINT32 Length);
BOOLEAN EFIAPI GetPlatformRomMapBvdt(VOID);
BOOLEAN EFIAPI SMI_GetWholeRomMap(OUT WholeRomMapEntry *Entries, IN UINT32 Count);
BOOLEAN EFIAPI SMI_GetExternalRomMap(IN CONST UINT8 *Image OPTIONAL, IN UINT32 Length);
BOOLEAN EFIAPI DumpExternalRomMap(VOID);
BOOLEAN EFIAPI GetProtectRegionInfoForSecureBootFeature(VOID);
VOID EFIAPI GetSecureDataMap(VOID);
VOID EFIAPI ProcessSecureDataBlock(VOID);

/** Protected regions, then the secure-boot NV storage and factory copy, into the block flags. **/
VOID EFIAPI MarkReservedBlock(VOID);

/**
  Merge partly protected blocks: their protected bytes are read from the ROM
  into Image, and the block is written with them in place.

  @retval FALSE  A ROM read failed; the block of that region stays reserved.
**/
BOOLEAN EFIAPI ReProcessBlock(IN OUT UINT8 *Image);

#endif
