/** @file
  S3 boot script: register writes recorded during boot that the platform
  replays, in order, when it resumes from S3 sleep. The entries go to the
  platform's S3 save-state service; a platform without S3 offers none, and
  then every save returns RETURN_NOT_FOUND.
**/
#ifndef PLATFORM_LIBRARY_S3_BOOT_SCRIPT_LIB_H_
#define PLATFORM_LIBRARY_S3_BOOT_SCRIPT_LIB_H_

#include <Base.h>

/// Width of each unit a script entry writes.
typedef enum {
  S3BootScriptWidthUint8 = 0,
  S3BootScriptWidthUint16 = 1,
  S3BootScriptWidthUint32 = 2,
  S3BootScriptWidthUint64 = 3,
  S3BootScriptWidthMaximum
} S3_BOOT_SCRIPT_LIB_WIDTH;

/**
  PCI configuration address of a script entry: bus in bits 31:24, device in
  23:16, function in 15:8, and the register in bits 7:0 when it is below
  0x100, otherwise in bits 63:32 with bits 7:0 zero.
**/
#define S3_BOOT_SCRIPT_LIB_PCI_ADDRESS(Bus, Device, Function, Register)                                                \
  ((UINT64)(((UINT64)(Bus) << 24) | ((UINT64)(Device) << 16) | ((UINT64)(Function) << 8) |                             \
            ((UINT64)(Register) < 0x100 ? (UINT64)(Register) : ((UINT64)(Register) << 32))))

/**
  Record I/O port writes.

  @param[in]  Width    Width of each write.
  @param[in]  Address  First port.
  @param[in]  Count    Number of units written to consecutive ports.
  @param[in]  Buffer   The values, Count units of Width.

  @retval RETURN_SUCCESS            Recorded.
  @retval RETURN_INVALID_PARAMETER  Bad width, zero count or null buffer.
  @retval RETURN_NOT_FOUND          The platform offers no S3 save-state service; nothing recorded.
  @retval RETURN_OUT_OF_RESOURCES   No memory for the entry.
**/
RETURN_STATUS EFIAPI S3BootScriptSaveIoWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                             IN VOID *Buffer);

/**
  Record memory-mapped writes.

  @param[in]  Width    Width of each write.
  @param[in]  Address  First physical address.
  @param[in]  Count    Number of units written to consecutive addresses.
  @param[in]  Buffer   The values, Count units of Width.

  @retval RETURN_SUCCESS            Recorded.
  @retval RETURN_INVALID_PARAMETER  Bad width, zero count or null buffer.
  @retval RETURN_NOT_FOUND          The platform offers no S3 save-state service; nothing recorded.
  @retval RETURN_OUT_OF_RESOURCES   No memory for the entry.
**/
RETURN_STATUS EFIAPI S3BootScriptSaveMemWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                              IN VOID *Buffer);

/**
  Record PCI configuration writes.

  @param[in]  Width    Width of each write.
  @param[in]  Address  S3_BOOT_SCRIPT_LIB_PCI_ADDRESS of the first register.
  @param[in]  Count    Number of units written to consecutive registers.
  @param[in]  Buffer   The values, Count units of Width.

  @retval RETURN_SUCCESS            Recorded.
  @retval RETURN_INVALID_PARAMETER  Bad width, zero count or null buffer.
  @retval RETURN_NOT_FOUND          The platform offers no S3 save-state service; nothing recorded.
  @retval RETURN_OUT_OF_RESOURCES   No memory for the entry.
**/
RETURN_STATUS EFIAPI S3BootScriptSavePciCfgWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                                 IN VOID *Buffer);

#endif
