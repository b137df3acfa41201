/** @file
  The resource package: tagged blocks appended to the front-end application
  that carry a firmware image, a configuration text, named resource files and
  images for extraction.

  The reader functions work on a package held in memory and check every
  offset and size against the buffer: a package is outside input. The
  package operations read and write files on the engine's volume.
**/
#ifndef FLASHPKG_SGL_PACKAGE_H_
#define FLASHPKG_SGL_PACKAGE_H_

#include <Uefi.h>

//
// Header layouts; offsets from the start of each tag, little-endian.
//
#pragma pack(push, 1)
typedef struct {
  CHAR8 Tag[9];        ///< "$ROM_PACK"
  UINT32 DataOffset;   ///< ROM data from the tag (the extraction command)
  UINT32 DataSize;     ///< ROM data size
  CHAR8 Options[16];   ///< appended to the command line
  CHAR8 Permitted[32]; ///< permitted switches, separated by spaces
  UINT8 Restrict;      ///< non-zero: only the permitted switches
} SGL_ROM_PACK_HEADER;

typedef struct {
  CHAR8 Tag[9];      ///< "$INI_PACK"
  UINT32 DataOffset; ///< configuration data from the tag
  UINT32 DataLength;
} SGL_INI_PACK_HEADER;

typedef struct {
  CHAR8 Tag[10]; ///< "$EXT_RESRC"
  UINT16 Check;  ///< SGL_RESOURCE_CHECK
  UINT32 DataSize;
  CHAR8 Name[48]; ///< terminated
} SGL_RESOURCE_HEADER;

typedef struct {
  CHAR8 Tag[9]; ///< "$EXT_PACK"
  UINT8 Reserved[4];
  UINT8 ImageCount;
  // CHAR8 FirstName[]; terminated
} SGL_EXTRACT_PACK_HEADER;

typedef struct {
  CHAR8 Tag[9];      ///< "$ROM_P", two decimal digits, "_"
  UINT32 DataOffset; ///< image data from the tag
  UINT32 DataSize;
  // CHAR8 Name[]; terminated
} SGL_EXTRACT_IMAGE_HEADER;
#pragma pack(pop)

static_assert(OFFSET_OF(SGL_ROM_PACK_HEADER, DataSize) == 13, "ROM size at 13");
static_assert(OFFSET_OF(SGL_ROM_PACK_HEADER, Permitted) == 33, "permitted switches at 33");
static_assert(sizeof(SGL_ROM_PACK_HEADER) == 66, "restrict flag at 65");
static_assert(sizeof(SGL_INI_PACK_HEADER) == 17, "configuration pack head is 17 bytes");
static_assert(OFFSET_OF(SGL_RESOURCE_HEADER, DataSize) == 12, "resource size at 12");
static_assert(sizeof(SGL_RESOURCE_HEADER) == 64, "resource data at 64");
static_assert(sizeof(SGL_EXTRACT_PACK_HEADER) == 14, "first image name at 14");
static_assert(sizeof(SGL_EXTRACT_IMAGE_HEADER) == 17, "image name at 17");

/// ROM data of the write command, from the "$ROM_PACK" tag.
#define SGL_ROM_PACK_DATA_OFFSET 322
#define SGL_RESOURCE_CHECK 0x55AA
/// Bits each configuration byte is rotated left by in the package.
#define SGL_INI_ROTATE_BITS 1
/// Image headers carry two decimal digits: at most 100 images.
#define SGL_EXTRACT_MAX_IMAGES 100
/// Stored file names (resources, extraction images), terminator included.
#define SGL_FILE_NAME_CHARS 48

/// Tags the package reader searches for.
typedef enum { SglTagRomPack = 0, SglTagIniPack, SglTagResource, SglTagExtractPack, SglTagCount } SGL_TAG;

/**
  Assemble a tag at run time, so that the engine holds no copy of it.

  @param[in]   Which   The tag.
  @param[out]  Tag     16 bytes; the tag, terminated.
  @return  Length of the tag.
**/
UINTN EFIAPI SglBuildTag(IN SGL_TAG Which, OUT CHAR8 Tag[16]);

/**
  First occurrence of Tag in Buffer at or after Start.

  @retval TRUE   *Offset is the tag's position.
  @retval FALSE  Not present.
**/
BOOLEAN EFIAPI SglFindBytes(IN CONST UINT8 *Buffer, IN UINTN Size, IN CONST CHAR8 *Tag, IN UINTN TagLength,
                            IN UINTN Start, OUT UINTN *Offset);

/**
  The "$ROM_PACK" header when present and whole.

  @param[out]  Offset  The header's position in the package.

  @retval NULL  No tag, or the header does not fit the package.
**/
CONST SGL_ROM_PACK_HEADER *EFIAPI SglFindRomPack(IN CONST UINT8 *Package, IN UINTN Size, OUT UINTN *Offset);

/**
  The ROM data the write command uses (322 bytes after the tag).

  @retval FALSE  No ROM pack, or its data runs past the package.
**/
BOOLEAN EFIAPI SglGetRomData(IN CONST UINT8 *Package, IN UINTN Size, OUT CONST UINT8 **Data, OUT UINT32 *DataSize);

/**
  The configuration pack's data, still scrambled.

  @param[out]  Offset  The header's position.

  @retval FALSE  No tag, or the header or the data runs past the package.
**/
BOOLEAN EFIAPI SglFindIniPack(IN CONST UINT8 *Package, IN UINTN Size, OUT UINTN *Offset, OUT CONST UINT8 **Data,
                              OUT UINT32 *Length);

/** Undo the package's scrambling of the configuration text, in place. **/
VOID EFIAPI SglUnscrambleIni(IN OUT UINT8 *Data, IN UINTN Length);

/**
  Whether an argument may be used with a package that restricts switches:
  " -X " (the argument without its first character, upper-cased) must occur
  in " PERMITTED " (with '/' turned into '-', upper-cased).
**/
BOOLEAN EFIAPI SglIsArgumentPermitted(IN CONST SGL_ROM_PACK_HEADER *Header, IN CONST CHAR16 *Argument);

/**
  A file name that stays inside the folder it is written to: not empty, no
  path separator, no drive, no "..".
**/
BOOLEAN EFIAPI SglIsPlainFileName(IN CONST CHAR8 *Name);

/**
  Search the resource records for Name (A-Z folded); the first match wins.
  Each record is logged as the search goes.

  @retval TRUE   *Data and *DataSize give the resource; *StoredName its name.
  @retval FALSE  Not found, or the matching record runs past the package.
**/
BOOLEAN EFIAPI SglFindResource(IN CONST UINT8 *Package, IN UINTN Size, IN CONST CHAR8 *Name, OUT CONST UINT8 **Data,
                               OUT UINT32 *DataSize, OUT CONST CHAR8 **StoredName);

/// Results of looking an extraction image up.
typedef enum {
  SglExtractOk = 0,
  SglExtractNoPack,    ///< "$EXT_PACK" missing
  SglExtractNoRomPack, ///< "$ROM_PACK" missing
  SglExtractBadCount,  ///< 0 images, or more than two digits can number
  SglExtractNoImage,   ///< image header n missing
  SglExtractBadImage,  ///< data past the package, or a name that is not plain
} SGL_EXTRACT_RESULT;

/**
  The number of extraction images.

  @retval SglExtractOk  *Count is 1 to SGL_EXTRACT_MAX_IMAGES.
**/
SGL_EXTRACT_RESULT EFIAPI SglGetExtractCount(IN CONST UINT8 *Package, IN UINTN Size, OUT UINT8 *Count);

/**
  Extraction image Index (0 = the ROM pack's image with the first name).

  @param[out]  Name  SGL_FILE_NAME_CHARS bytes; the terminated file name.
**/
SGL_EXTRACT_RESULT EFIAPI SglGetExtractImage(IN CONST UINT8 *Package, IN UINTN Size, IN UINT8 Index, OUT CHAR8 *Name,
                                             OUT CONST UINT8 **Data, OUT UINT32 *DataSize);

//
// Package operations on the engine's volume.
//

/** Derive the application path (the package file) from argument 0. **/
VOID EFIAPI SetApplication(IN CONST CHAR16 *Name);

/** The application path SetApplication derived. **/
CONST CHAR16 *EFIAPI GetApplicationPath(VOID);

/** Read only the head of the package on the next SetPackageStatus. **/
VOID EFIAPI SetPackageReadMode(IN BOOLEAN HeadOnly);

/**
  Read the package, find its blocks, check the arguments against the
  permitted switches and restore the configuration text.

  @retval FALSE  The file could not be read, or an argument is not permitted.
**/
BOOLEAN EFIAPI SetPackageStatus(VOID);

/** TRUE once a "$ROM_PACK" was found. **/
BOOLEAN EFIAPI IsPackageMode(VOID);

/** The package's option string (8-bit, terminated), or NULL outside package mode. **/
CONST CHAR8 *EFIAPI GetPackageOptions(VOID);

/**
  The configuration text from the package (restored), or NULL.

  @param[out]  Length  Bytes of text.
**/
CHAR8 *EFIAPI GetPackageIni(OUT UINT32 *Length);

/**
  The package's ROM data for the write command.

  @retval FALSE  Not in package mode, or the data runs past the package.
**/
BOOLEAN EFIAPI GetPackageRom(OUT CONST UINT8 **Data, OUT UINT32 *DataSize);

/**
  Write the named resource of the package into the working directory.

  @retval TRUE  The file was written.
**/
BOOLEAN EFIAPI GetResourceFile(IN CONST CHAR8 *Name);

/**
  Look for "-extrfd" in the arguments (package mode only): blank it and the
  folder after it, keep the output folder.

  @retval TRUE  The extraction command was given.
**/
BOOLEAN EFIAPI DetectExtractCommand(IN UINT32 Argc, IN OUT CHAR16 **Argv);

/** Write every extraction image of the package into the output folder. **/
VOID EFIAPI FuncCommand_extrfd(IN CONST CHAR16 *PackageName);

/** Release the package buffers. **/
VOID EFIAPI FreePackage(VOID);

/**
  Read a file of the engine's volume into a new pool buffer.

  @param[in]   Path      Path on the volume.
  @param[in]   HeadOnly  Package head read: at most 1 MiB, or the size at offset 264 plus 1024.
  @param[out]  Buffer    The data; the caller frees it.
  @param[out]  Size      Bytes read.
**/
EFI_STATUS EFIAPI LoadFileToBuffer(IN CONST CHAR16 *Path, IN BOOLEAN HeadOnly, OUT UINT8 **Buffer, OUT UINTN *Size);

#endif
