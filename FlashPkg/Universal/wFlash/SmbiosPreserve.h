/** @file
  SMBIOS preservation: the records of the kept types, read from the running
  ROM's DMI store, go into the new image at the same place so that the flash
  writes them back.
**/
#ifndef FLASHPKG_WFLASH_SMBIOS_PRESERVE_H_
#define FLASHPKG_WFLASH_SMBIOS_PRESERVE_H_

#include <Uefi.h>

/**
  Read the current ROM (its BIOS region when the descriptor map names one)
  and keep its DMI store.

  @retval EFI_SUCCESS        Read; the store kept, or none found.
  @retval EFI_COMPROMISED_DATA  The store is damaged or too large; nothing kept.
  @return The read's error otherwise.
**/
EFI_STATUS EFIAPI SaveSmbiosStructures(VOID);

/** Write the kept records of the preserved types into Image (the flash size long) at the store's place. **/
UINT32 EFIAPI SetDmiStructureToBuffer(IN OUT UINT8 *Image);

/**
  Both steps for the update: FALSE when the records cannot be kept (the
  reason was shown); the flash must not go on then.
**/
BOOLEAN EFIAPI PreserveSmbiosStructures(IN OUT UINT8 *Image);

#endif
