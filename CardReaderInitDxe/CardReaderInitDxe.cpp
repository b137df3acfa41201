/** @file
  Card-reader controller initialisation: once PCI enumeration has given the
  bridge at 0:1.3 its secondary bus, program the card-reader controller on
  that bus and record every write in the S3 boot script, so that the
  platform restores the same settings on resume.
**/
#include <Uefi.h>
#include <Library/PciExpressLib.h>
#include <Library/S3BootScriptLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PciEnumerationComplete.h>

#define CARD_READER_BRIDGE_BUS 0
#define CARD_READER_BRIDGE_DEVICE 1
#define CARD_READER_BRIDGE_FUNCTION 3
#define PCI_BRIDGE_SECONDARY_BUS_REGISTER 0x19
#define PCI_VENDOR_ID_REGISTER 0x00

#define CARD_READER_DEVICE 0
#define CARD_READER_FUNCTION 0
#define CARD_READER_VENDOR_ID 0x1217

/// Configuration offsets from here up are outside the memory-mapped window.
#define CARD_READER_ECAM_LIMIT 0x10000000u

/// One row of the programming table: Value = (Value & AndData) | OrData.
typedef struct {
  UINT16 Register;
  BOOLEAN ReadFirst; ///< FALSE: OrData is written as is.
  UINT32 AndData;
  UINT32 OrData;
} CARD_READER_SETTING;

//
// Bit 31 of 0xD0 is cleared first and set last: the other registers are
// written, and replayed on resume, inside that bracket.
//
STATIC CONST CARD_READER_SETTING mCardReaderSettings[] = {
    {0xD0, TRUE, ~0x80000000u, 0},
    {0x2C, FALSE, 0, 0x17761E44u}, // subsystem id 0x1776, subsystem vendor 0x1E44
    {0x3E0, TRUE, ~0u, 0x20000000u},
    {0xFC, TRUE, ~0x000F0000u, 0x020E0000u},
    {0xA8, TRUE, ~0u, 0x00000400u},
    {0x234, TRUE, 0xE3FFE3FFu & 0xFC00FC00u, (0x10001000u & 0xFC00FC00u) | 0x00090009u},
    {0x3F4, TRUE, ~0xFu, 0xAu},
    {0x248, TRUE, ~0xFu, 0xAu},
    {0x90, TRUE, ~0x3u, 0x103u},
    {0x300, TRUE, ~0xFFu, 0x55u},
    {0x300, TRUE, ~0xF000u, 0x6000u},
    {0x304, TRUE, ~(0x7000u | 0x0700u | 0x0070u | 0x000Eu), 0x2000u | 0x0200u | 0x0050u | 0x0008u},
    {0x308, TRUE, ~0x00C00000u, 0x00C00000u},
    {0x68, TRUE, ~0u, 0x00000C00u},
    {0xD0, TRUE, ~0u, 0x80000000u},
};

/**
  Memory-mapped configuration offset of a register.

  @param[in]  Bus       Bus number.
  @param[in]  Device    Device number.
  @param[in]  Function  Function number.
  @param[in]  Register  Register offset.

  @return The offset in the configuration window.
**/
STATIC UINTN CardReaderConfigOffset(IN UINT8 Bus, IN UINT8 Device, IN UINT8 Function, IN UINT16 Register) {
  return PCI_EXPRESS_LIB_ADDRESS(Bus, Device, Function, Register);
}

/**
  Read a 32-bit configuration register; offsets outside the window read all ones.

  @param[in]  Offset  CardReaderConfigOffset of the register.

  @return The value.
**/
STATIC UINT32 CardReaderConfigRead32(IN UINTN Offset) {
  if (Offset >= CARD_READER_ECAM_LIMIT) {
    return 0xFFFFFFFFu;
  }
  return PciExpressRead32(Offset);
}

/**
  Write a 32-bit configuration register; offsets outside the window are dropped.

  @param[in]  Offset  CardReaderConfigOffset of the register.
  @param[in]  Value   The value.
**/
STATIC VOID CardReaderConfigWrite32(IN UINTN Offset, IN UINT32 Value) {
  if (Offset >= CARD_READER_ECAM_LIMIT) {
    return;
  }
  PciExpressWrite32(Offset, Value);
}

/**
  Program the controller when it is present and record each write in the
  boot script. Runs right after registration and at every installation of
  the PCI-enumeration-complete protocol.

  @param[in]  Event    The notification event.
  @param[in]  Context  Unused.
**/
STATIC VOID EFIAPI CardReaderProgram(IN EFI_EVENT Event, IN VOID *Context) {
  UINT8 Bus;
  UINT16 VendorId;
  UINTN Index;
  CONST CARD_READER_SETTING *Setting;
  UINTN Offset;
  UINT32 Value;

  (VOID) Event;
  (VOID) Context;

  Bus = PciExpressRead8(CardReaderConfigOffset(CARD_READER_BRIDGE_BUS, CARD_READER_BRIDGE_DEVICE,
                                               CARD_READER_BRIDGE_FUNCTION, PCI_BRIDGE_SECONDARY_BUS_REGISTER));
  VendorId =
      PciExpressRead16(CardReaderConfigOffset(Bus, CARD_READER_DEVICE, CARD_READER_FUNCTION, PCI_VENDOR_ID_REGISTER));
  if (VendorId != CARD_READER_VENDOR_ID) {
    return;
  }

  for (Index = 0; Index < ARRAY_SIZE(mCardReaderSettings); Index++) {
    Setting = &mCardReaderSettings[Index];
    Offset = CardReaderConfigOffset(Bus, CARD_READER_DEVICE, CARD_READER_FUNCTION, Setting->Register);
    Value = Setting->OrData;
    if (Setting->ReadFirst) {
      Value = (CardReaderConfigRead32(Offset) & Setting->AndData) | Setting->OrData;
    }
    CardReaderConfigWrite32(Offset, Value);
    //
    // A missing entry (no memory, or a platform without S3 that offers no
    // save-state service) only costs the resume its setting.
    //
    S3BootScriptSavePciCfgWrite(
        S3BootScriptWidthUint32,
        S3_BOOT_SCRIPT_LIB_PCI_ADDRESS(Bus, CARD_READER_DEVICE, CARD_READER_FUNCTION, Setting->Register), 1, &Value);
  }
}

/**
  Driver entry: wait for PCI enumeration and try once at once.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  The notification is registered.
  @retval others       The event could not be created or registered.
**/
EFI_STATUS EFIAPI CardReaderInitDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  EFI_EVENT Event;
  VOID *Registration;

  (VOID) ImageHandle;
  (VOID) SystemTable;

  Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CardReaderProgram, NULL, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->RegisterProtocolNotify(&gEfiPciEnumerationCompleteProtocolGuid, Event, &Registration);
  if (EFI_ERROR(Status)) {
    gBS->CloseEvent(Event);
    return Status;
  }
  gBS->SignalEvent(Event);
  return EFI_SUCCESS;
}
