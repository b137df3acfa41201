/** @file
  The flash password of platforms with customer identifier 0x1C3D: a second,
  vendor-specific software SMI, and the prompt that asks for the password.
**/
#ifndef FLASHPKG_WFLASH_OEM_PASSWORD_SMI_H_
#define FLASHPKG_WFLASH_OEM_PASSWORD_SMI_H_

#include <Uefi.h>

#define OEM_PASSWORD_SMI_VALUE 0x40u
#define OEM_PASSWORD_SMI_SIGNATURE 0x534D0000u
#define OEM_PASSWORD_BUFFER_SIZE 4096u
#define OEM_PASSWORD_MAX_CHARS 63u
#define OEM_PASSWORD_TRIES 3u
#define SETUP_PASSWORD_MAX_CHARS 32u

/** A flash password is installed (class 1, sub-function 0). **/
BOOLEAN EFIAPI OemSmiCheckPapInstall(VOID);

/** The firmware asks for the password before flashing (class 0, sub-function 0x80). **/
BOOLEAN EFIAPI OemSmiCheckRequireAdminPassword(VOID);

/**
  Let the firmware check a password (class 1, sub-functions 1 and 5).

  @param[in]  Password  NUL-terminated, at most 64 bytes are passed.
  @param[out] Locked    The firmware locked the password out.

  @retval TRUE  Right.
**/
BOOLEAN EFIAPI OemSmiCheckPassword(IN CONST CHAR8 *Password, OUT BOOLEAN *Locked);

/**
  Read a line without showing it: one "*" per character, Backspace and the
  left arrow erase, Enter ends.

  @return The characters read; Text is terminated.
**/
UINTN EFIAPI ReadMaskedLine(OUT CHAR16 *Text, IN UINTN MaxChars);

/**
  The flash password step: the -pass: text or the prompt, up to three tries.

  @retval TRUE  No password needed, or the firmware accepted it.
**/
BOOLEAN EFIAPI CheckFlashPassword(VOID);

#endif
