/** @file
  The configuration text: its normal form and the readers that look values
  up in the text the engine keeps (the last one loaded).

  Normal form: comment lines and empty lines dropped, key lines rewritten as
  "key=value" with the key lower-cased and both sides trimmed of spaces, every
  other line lower-cased, each line followed by one line feed.

  A reader finds the first "[section]" header, limits the search to the text
  up to the next '[', and takes the first "key=" in that range. That is a
  substring match: a key whose name ends with another key's name matches
  first when it comes first.
**/
#ifndef FLASHPKG_WFLASH_INI_FILE_H_
#define FLASHPKG_WFLASH_INI_FILE_H_

#include <Uefi.h>
#include <FlashOptionRecords.h>

/// Longest section or key name the readers accept (longer names never match).
#define WFLASH_INI_NAME_CHARS 64

/**
  Rewrite a configuration text in its normal form, in place.

  The result is never longer than the input: a last line without a line feed
  stays without one. Binary bytes pass through unchanged.

  @param[in, out]  Text    The text; may be NULL when *Length is 0.
  @param[in, out]  Length  Bytes of text; updated to the new length.
**/
VOID EFIAPI NormalizeIniText(IN OUT CHAR8 *Text, IN OUT UINT32 *Length);

/**
  Keep a normalised text as the one the readers search. The buffer grows
  when the text does not fit; its contents are replaced.

  @param[in]  Text    Normalised text.
  @param[in]  Length  Bytes of text.

  @retval EFI_SUCCESS           The text is kept.
  @retval EFI_OUT_OF_RESOURCES  No buffer; the previous text stays.
**/
EFI_STATUS EFIAPI KeepIniText(IN CONST CHAR8 *Text, IN UINT32 Length);

/** Free the kept text. **/
VOID EFIAPI FreeIniText(VOID);

/**
  Whether the kept text has the section header.

  @param[in]  Section  Section name, any case.
**/
BOOLEAN EFIAPI HasIniSection(IN CONST CHAR8 *Section);

/**
  Read a decimal value: leading spaces skipped, digits up to the first other
  character (0 when none), no sign. Values above 2147483647 read as 2147483647.

  @param[in]  Section  Section name, any case.
  @param[in]  Key      Key name, any case.
  @param[in]  Default  Returned when the key is absent or its value empty.
**/
INT32 EFIAPI ReadIniInteger(IN CONST CHAR8 *Section, IN CONST CHAR8 *Key, IN INT32 Default);

/**
  Read a hexadecimal value with an optional 0x or 0X; values above
  0xFFFFFFFF read as 0xFFFFFFFF (returned as its 32-bit pattern).

  @param[in]  Section  Section name, any case.
  @param[in]  Key      Key name, any case.
  @param[in]  Default  Returned when the key is absent or its value empty.
**/
INT32 EFIAPI ReadIniHex(IN CONST CHAR8 *Section, IN CONST CHAR8 *Key, IN INT32 Default);

/**
  Read a text value; a longer value is cut to WFLASH_INI_STRING_SIZE - 1 characters.

  @param[in]   Section  Section name, any case.
  @param[in]   Key      Key name, any case.
  @param[out]  Value    WFLASH_INI_STRING_SIZE bytes; unchanged when the key is absent.

  @retval TRUE   The key was found.
  @retval FALSE  The key is absent or its value empty.
**/
BOOLEAN EFIAPI ReadIniString(IN CONST CHAR8 *Section, IN CONST CHAR8 *Key, OUT CHAR8 *Value);

#endif
