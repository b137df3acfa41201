/** @file
  Picking a string from a driver's name table by language. Language lists
  come in two forms: ISO 639-2 codes concatenated without separators
  ("engfra"), and RFC 4646 tags separated by ';' ("en-US;fr").
**/
#include <Uefi.h>
#include <Library/UefiLib.h>
#include <Library/BaseLib.h>

/// Characters in an ISO 639-2 language code.
#define ISO_639_2_CODE_LENGTH 3
/// Separator between RFC 4646 tags in a list.
#define RFC_4646_LIST_SEPARATOR ';'

/**
  Report whether Language appears in LanguageList.
**/
STATIC BOOLEAN InternalLanguageInList(CONST CHAR8 *Language, CONST CHAR8 *LanguageList, BOOLEAN Iso639Language) {
  UINTN TagLength;

  if (Iso639Language) {
    if (AsciiStrnLenS(Language, ISO_639_2_CODE_LENGTH) < ISO_639_2_CODE_LENGTH) {
      return FALSE;
    }
    for (; AsciiStrnLenS(LanguageList, ISO_639_2_CODE_LENGTH) == ISO_639_2_CODE_LENGTH;
         LanguageList += ISO_639_2_CODE_LENGTH) {
      if (AsciiStrnCmp(Language, LanguageList, ISO_639_2_CODE_LENGTH) == 0) {
        return TRUE;
      }
    }
    return FALSE;
  }

  while (*LanguageList != 0) {
    for (TagLength = 0; LanguageList[TagLength] != 0 && LanguageList[TagLength] != RFC_4646_LIST_SEPARATOR;
         TagLength++) {
    }
    if (TagLength != 0 && AsciiStrnCmp(Language, LanguageList, TagLength) == 0 && Language[TagLength] == 0) {
      return TRUE;
    }
    LanguageList += TagLength;
    if (*LanguageList == RFC_4646_LIST_SEPARATOR) {
      LanguageList++;
    }
  }
  return FALSE;
}

/**
  Find the string for Language in a name table.

  @param[in]   Language            Language wanted.
  @param[in]   SupportedLanguages  Languages the driver supports.
  @param[in]   UnicodeStringTable  Table ending with a row whose Language is null.
  @param[out]  UnicodeString       The string found (owned by the table).
  @param[in]   Iso639Language      TRUE for ISO 639-2 codes, FALSE for RFC 4646 tags.

  @retval EFI_SUCCESS            Found.
  @retval EFI_INVALID_PARAMETER  Language, SupportedLanguages or UnicodeString is null.
  @retval EFI_UNSUPPORTED        No table, the language is not supported, or the table has no row for it.
**/
EFI_STATUS EFIAPI LookupUnicodeString2(IN CONST CHAR8 *Language, IN CONST CHAR8 *SupportedLanguages,
                                       IN CONST EFI_UNICODE_STRING_TABLE *UnicodeStringTable,
                                       OUT CHAR16 **UnicodeString, IN BOOLEAN Iso639Language) {
  if (Language == NULL || SupportedLanguages == NULL || UnicodeString == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (UnicodeStringTable == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (!InternalLanguageInList(Language, SupportedLanguages, Iso639Language)) {
    return EFI_UNSUPPORTED;
  }
  for (; UnicodeStringTable->Language != NULL; UnicodeStringTable++) {
    if (InternalLanguageInList(Language, UnicodeStringTable->Language, Iso639Language)) {
      *UnicodeString = UnicodeStringTable->UnicodeString;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}
