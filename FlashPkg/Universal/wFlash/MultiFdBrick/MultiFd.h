/** @file
  Multi-FD selection: the first rule of [MULTI_FD] that matches the machine
  names the image, the ME image and the configuration file to use.
**/
#ifndef FLASHPKG_MULTI_FD_H_
#define FLASHPKG_MULTI_FD_H_

#include <Uefi.h>
#include <FlashOptionRecords.h>

/// Fields of one rule, and parts of one mixed condition.
#define MULTI_FD_MAX_FIELDS 100
#define MULTI_FD_MAX_PARTS 20

/**
  Test the rules in order; the first match sets the three names in Settings.

  @param[in, out]  Settings      The settings record (mode flag and the selected names).
  @param[in]       CurrentModel  The model name the firmware reports, or NULL.

  @retval TRUE   A rule matched.
  @retval FALSE  Multi-FD mode is off, or no rule matched (the names are empty).
**/
BOOLEAN EFIAPI ProcessMultiFd(IN OUT WFLASH_SETTINGS *Settings, IN CONST CHAR16 *CurrentModel OPTIONAL);

/**
  Test one rule.

  @param[in, out]  Rule          The rule (UTF-16); split in place.
  @param[in]       CurrentModel  The reported model name, or NULL.
  @param[out]      FdName, MeName, IniName  WFLASH_MULTI_FD_NAME_CHARS units each; set on a match.

  @retval >= 0  A match.
  @retval < 0   No match.
**/
INTN EFIAPI MultiFdCmp(IN OUT CHAR16 *Rule, IN CONST CHAR16 *CurrentModel OPTIONAL, OUT CHAR16 *FdName,
                       OUT CHAR16 *MeName, OUT CHAR16 *IniName);

BOOLEAN EFIAPI IsMatchPci(IN CHAR16 **Fields, IN UINTN Count);
BOOLEAN EFIAPI IsMatchIo(IN CHAR16 **Fields, IN UINTN Count);
BOOLEAN EFIAPI IsMatchPciIo(IN CHAR16 **Fields, IN UINTN Count);
BOOLEAN EFIAPI IsMatchMemory(IN CHAR16 **Fields, IN UINTN Count);
BOOLEAN EFIAPI IsMatchOS(IN CHAR16 **Fields, IN UINTN Count);

/** Hexadecimal without prefix, any case; a text with any other character reads as 0. **/
UINT64 EFIAPI MultiFdHex(IN CONST CHAR16 *Text);

/**
  32-bit PCI configuration read through the PCI root bridge I/O protocol.

  @retval EFI_SUCCESS  *Value holds the register.
**/
EFI_STATUS EFIAPI PciIoRead(IN UINT8 Bus, IN UINT8 Device, IN UINT8 Function, IN UINT16 Offset, OUT UINT32 *Value);

/**
  Port read through the CPU I/O protocol: Width bytes (1, 2 or 4).

  @retval EFI_SUCCESS  *Value holds the byte, word or double word.
**/
EFI_STATUS EFIAPI CpuIoRead(IN UINTN Width, IN UINT16 Port, OUT UINT32 *Value);

#endif
