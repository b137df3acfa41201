/** @file
  The configuration text as kept in "FlashINISettings": comments and the
  sections that belong to one run only are left out when it is stored, and
  what is read back must be text in the stored form.
**/
#ifndef FLASHPKG_WFLASH_FLASH_VARIABLES_TEXT_H_
#define FLASHPKG_WFLASH_FLASH_VARIABLES_TEXT_H_

#include <Uefi.h>

/// Longest configuration text taken back from the variable.
#define WFLASH_INI_VARIABLE_MAX_SIZE 0x8000u

/**
  Keep the lines that do not start with ';', each with its '\n'; characters
  after the last '\n' are dropped.

  @param[out] Out  At least Length bytes.

  @return Bytes written to Out.
**/
UINT32 EFIAPI FilterIniComments(IN CONST CHAR8 *Text, IN UINT32 Length, OUT CHAR8 *Out);

/**
  Append every section of Text (from a '[' up to the next '[') whose header
  is not one of the left-out ones to Out, in order. Text is overwritten with
  spaces as its sections are taken; text before the first '[' is never taken.

  @param[out] Out  At least Length bytes.

  @return Bytes written to Out.
**/
UINT32 EFIAPI KeepStoredIniSections(IN OUT CHAR8 *Text, IN UINT32 Length, OUT CHAR8 *Out);

/// Why text read back from the variable is not taken.
typedef enum {
  IniVariableOk = 0,
  IniVariableTooLong,
  IniVariableNotText,
  IniVariableOtherLayout, ///< not in the stored form: no section header first, or an upper-case header
} INI_VARIABLE_CHECK;

/** Whether Size bytes read back from "FlashINISettings" are configuration text in the stored form. **/
INI_VARIABLE_CHECK EFIAPI CheckStoredIniText(IN CONST UINT8 *Data, IN UINTN Size);

#endif
