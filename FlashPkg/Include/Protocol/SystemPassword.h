/** @file
  The platform firmware's system password service, used by the flash engine
  only to let the firmware check the setup password before an update.
**/
#ifndef FLASHPKG_PROTOCOL_SYSTEM_PASSWORD_H_
#define FLASHPKG_PROTOCOL_SYSTEM_PASSWORD_H_

#include <Uefi.h>

#define WFLASH_SYSTEM_PASSWORD_PROTOCOL_GUID                                                                           \
  {                                                                                                                    \
    0xA30B00C8, 0xA5D4, 0x441D, {                                                                                      \
      0xA9, 0xE3, 0x52, 0x01, 0x6A, 0x08, 0xC3, 0x24                                                                   \
    }                                                                                                                  \
  }

/// Bit 0 of the status: a setup password is installed.
#define WFLASH_SYSTEM_PASSWORD_INSTALLED 0x01u

typedef struct _WFLASH_SYSTEM_PASSWORD_PROTOCOL WFLASH_SYSTEM_PASSWORD_PROTOCOL;

typedef EFI_STATUS(EFIAPI *WFLASH_SYSTEM_PASSWORD_GET_STATUS)(IN WFLASH_SYSTEM_PASSWORD_PROTOCOL *This,
                                                              OUT UINT32 *Status);
/** EFI_SUCCESS when the firmware accepts the password; an error otherwise. **/
typedef EFI_STATUS(EFIAPI *WFLASH_SYSTEM_PASSWORD_CHECK)(IN WFLASH_SYSTEM_PASSWORD_PROTOCOL *This,
                                                         IN CONST CHAR16 *Password, IN UINTN Length);

struct _WFLASH_SYSTEM_PASSWORD_PROTOCOL {
  WFLASH_SYSTEM_PASSWORD_GET_STATUS GetStatus;
  WFLASH_SYSTEM_PASSWORD_CHECK CheckPassword;
};

#endif
