/** @file
  HII string protocol: strings of a package list by id and language.
**/
#ifndef PLATFORM_PROTOCOL_HII_STRING_H_
#define PLATFORM_PROTOCOL_HII_STRING_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiHii.h>

#define EFI_HII_STRING_PROTOCOL_GUID                                                                                   \
  {                                                                                                                    \
    0x0fd96974, 0x23aa, 0x4cdc, {                                                                                      \
      0xb9, 0xcb, 0x98, 0xd1, 0x77, 0x50, 0x32, 0x2a                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_HII_STRING_PROTOCOL EFI_HII_STRING_PROTOCOL;
/* EFI_FONT_INFO is VOID, so font information passes only as an opaque pointer here: callers cannot
   read its fields or take its size, and passing NULL is the only way to supply none. */
typedef VOID EFI_FONT_INFO;

/* NewString gives back the id it assigned through StringId. Language is ASCII (CHAR8) while String
   and LanguageName are CHAR16 text. */
typedef EFI_STATUS(EFIAPI *EFI_HII_NEW_STRING)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                               OUT EFI_STRING_ID *StringId, IN CONST CHAR8 *Language,
                                               IN CONST CHAR16 *LanguageName OPTIONAL, IN CONST EFI_STRING String,
                                               IN CONST EFI_FONT_INFO *StringFontInfo);
/* GetString takes Language before PackageList, unlike NewString and SetString, which take
   PackageList first, so check the argument order at each call. StringSize is in/out in bytes: if
   the buffer is too small, the call reports the size it needs there. */
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_STRING)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN CONST CHAR8 *Language,
                                               IN EFI_HII_HANDLE PackageList, IN EFI_STRING_ID StringId,
                                               OUT EFI_STRING String, IN OUT UINTN *StringSize,
                                               OUT EFI_FONT_INFO **StringFontInfo OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_SET_STRING)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                               IN EFI_STRING_ID StringId, IN CONST CHAR8 *Language,
                                               IN CONST EFI_STRING String,
                                               IN CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);
/* LanguagesSize is in/out in bytes. Languages receives the package list's language codes as one
   ASCII string. */
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_LANGUAGES)(IN CONST EFI_HII_STRING_PROTOCOL *This, IN EFI_HII_HANDLE PackageList,
                                                  IN OUT CHAR8 *Languages, IN OUT UINTN *LanguagesSize);
/* SecondaryLanguages receives the other languages the package list offers alongside
   PrimaryLanguage, sized in bytes like GetLanguages. */
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_2ND_LANGUAGES)(IN CONST EFI_HII_STRING_PROTOCOL *This,
                                                      IN EFI_HII_HANDLE PackageList, IN CONST CHAR8 *PrimaryLanguage,
                                                      IN OUT CHAR8 *SecondaryLanguages,
                                                      IN OUT UINTN *SecondaryLanguagesSize);

/* Callers reach each service by its position in this table, so the member order must match the
   producer's table exactly. */
struct _EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};

/* This is a declaration only, and exactly one definition must be linked for references to resolve. */
extern EFI_GUID gEfiHiiStringProtocolGuid;

#endif
