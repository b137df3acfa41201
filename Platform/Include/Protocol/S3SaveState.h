/** @file
  S3 save-state protocol of the platform-initialisation interfaces: drivers
  hand it the register writes the platform must repeat when it resumes from
  S3 sleep; the platform keeps them in its boot script and replays them in
  the order received. Only platforms that support S3 offer it.
**/
#ifndef PLATFORM_PROTOCOL_S3_SAVE_STATE_H_
#define PLATFORM_PROTOCOL_S3_SAVE_STATE_H_

#include <Uefi/UefiBaseType.h>

#define EFI_S3_SAVE_STATE_PROTOCOL_GUID                                                                                \
  {                                                                                                                    \
    0xe857caf6, 0xc046, 0x45dc, {                                                                                      \
      0xbe, 0x3f, 0xee, 0x07, 0x65, 0xfb, 0xa8, 0x87                                                                   \
    }                                                                                                                  \
  }

//
// Boot-script opcodes this platform's drivers save. Write takes, after the
// opcode, the unit width (EFI_BOOT_SCRIPT_WIDTH, passed as a UINTN), the
// UINT64 address of the first unit, the UINTN count of units and a pointer
// to the values. A PCI configuration address holds the bus in bits 31:24,
// the device in 23:16, the function in 15:8 and the register in 7:0, or, for
// registers from 0x100 up, in bits 63:32.
//
#define EFI_BOOT_SCRIPT_IO_WRITE_OPCODE 0x00
#define EFI_BOOT_SCRIPT_MEM_WRITE_OPCODE 0x02
#define EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE 0x04

/// Width of each unit of a boot-script entry.
typedef enum {
  EfiBootScriptWidthUint8,
  EfiBootScriptWidthUint16,
  EfiBootScriptWidthUint32,
  EfiBootScriptWidthUint64,
  EfiBootScriptWidthFifoUint8,
  EfiBootScriptWidthFifoUint16,
  EfiBootScriptWidthFifoUint32,
  EfiBootScriptWidthFifoUint64,
  EfiBootScriptWidthFillUint8,
  EfiBootScriptWidthFillUint16,
  EfiBootScriptWidthFillUint32,
  EfiBootScriptWidthFillUint64,
  EfiBootScriptWidthMaximum
} EFI_BOOT_SCRIPT_WIDTH;

/// A place in the boot script, as Insert and Label return it.
typedef VOID *EFI_S3_BOOT_SCRIPT_POSITION;

typedef struct _EFI_S3_SAVE_STATE_PROTOCOL EFI_S3_SAVE_STATE_PROTOCOL;

/**
  Append one entry to the boot script.

  @param[in]  This    The protocol.
  @param[in]  OpCode  The entry's opcode; its operands follow.

  @retval EFI_SUCCESS            Recorded.
  @retval EFI_INVALID_PARAMETER  The opcode or an operand is invalid.
  @retval EFI_OUT_OF_RESOURCES   No room for the entry.
**/
typedef EFI_STATUS(EFIAPI *EFI_S3_SAVE_STATE_WRITE)(IN CONST EFI_S3_SAVE_STATE_PROTOCOL *This, IN UINTN OpCode, ...);

/**
  Insert one entry before or after a position of the boot script.

  @param[in]      This           The protocol.
  @param[in]      BeforeOrAfter  TRUE: before Position; FALSE: after it.
  @param[in,out]  Position       Where to insert (NULL: the script's start or end); the new entry's position on return.
  @param[in]      OpCode         The entry's opcode; its operands follow.
**/
typedef EFI_STATUS(EFIAPI *EFI_S3_SAVE_STATE_INSERT)(IN CONST EFI_S3_SAVE_STATE_PROTOCOL *This,
                                                     IN BOOLEAN BeforeOrAfter,
                                                     IN OUT EFI_S3_BOOT_SCRIPT_POSITION *Position OPTIONAL,
                                                     IN UINTN OpCode, ...);

/**
  Find a label in the boot script, or create it.

  @param[in]      This              The protocol.
  @param[in]      BeforeOrAfter     Where a new label goes relative to Position.
  @param[in]      CreateIfNotFound  Create the label when it is missing.
  @param[in,out]  Position          Where to create it; the label's position on return.
  @param[in]      Label             The label text.
**/
typedef EFI_STATUS(EFIAPI *EFI_S3_SAVE_STATE_LABEL)(IN CONST EFI_S3_SAVE_STATE_PROTOCOL *This, IN BOOLEAN BeforeOrAfter,
                                                    IN BOOLEAN CreateIfNotFound,
                                                    IN OUT EFI_S3_BOOT_SCRIPT_POSITION *Position OPTIONAL,
                                                    IN CONST CHAR8 *Label);

/**
  Compare two positions of the boot script.

  @param[in]   This              The protocol.
  @param[in]   Position1         The first position.
  @param[in]   Position2         The second position.
  @param[out]  RelativePosition  -1, 0 or 1 as Position1 is before, at or after Position2.
**/
typedef EFI_STATUS(EFIAPI *EFI_S3_SAVE_STATE_COMPARE)(IN CONST EFI_S3_SAVE_STATE_PROTOCOL *This,
                                                      IN EFI_S3_BOOT_SCRIPT_POSITION Position1,
                                                      IN EFI_S3_BOOT_SCRIPT_POSITION Position2,
                                                      OUT UINTN *RelativePosition);

struct _EFI_S3_SAVE_STATE_PROTOCOL {
  EFI_S3_SAVE_STATE_WRITE Write;
  EFI_S3_SAVE_STATE_INSERT Insert;
  EFI_S3_SAVE_STATE_LABEL Label;
  EFI_S3_SAVE_STATE_COMPARE Compare;
};

static_assert(sizeof(EFI_S3_SAVE_STATE_PROTOCOL) == 4 * sizeof(VOID *), "S3 save-state protocol");

extern EFI_GUID gEfiS3SaveStateProtocolGuid;

#endif
