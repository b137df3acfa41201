/** @file
  Storage for the GUIDs the platform headers declare, one per header group.
  A header that declares a new GUID gets its definition here.
**/
#include <Uefi.h>
#include <Guid/Acpi.h>
#include <Guid/EventGroup.h>
#include <Guid/FileInfo.h>
#include <Guid/GlobalVariable.h>
#include <Guid/PartitionType.h>
#include <Guid/TscFrequency.h>
#include <Protocol/ComponentName.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/I2cMaster.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/PiPcd.h>
#include <Protocol/PlatformCheckpointRegistry.h>
#include <Protocol/PciEnumerationComplete.h>
#include <Protocol/PciRootBridgeIo.h>
#include <Protocol/S3SaveState.h>
#include <Protocol/CpuIo.h>
#include <Protocol/SimpleFileSystem.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

//
// Protocols.
//
EFI_GUID gEfiDevicePathProtocolGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
// Each definition takes its value from the macro in the header included above; the variable name
// must match what that header declares, or users of the header fail to link.
EFI_GUID gEfiSimpleTextInProtocolGuid = EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID;
EFI_GUID gEfiSimpleTextOutProtocolGuid = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID;
EFI_GUID gEfiLoadedImageProtocolGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
// The loaded-image device path GUID is distinct from the loaded-image GUID just above.
EFI_GUID gEfiLoadedImageDevicePathProtocolGuid = EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID gEfiSimpleFileSystemProtocolGuid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
EFI_GUID gEfiComponentNameProtocolGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;
EFI_GUID gEfiComponentName2ProtocolGuid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
EFI_GUID gEfiI2cMasterProtocolGuid = EFI_I2C_MASTER_PROTOCOL_GUID;
EFI_GUID gEfiFirmwareVolume2ProtocolGuid = EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID;
EFI_GUID gEfiPcdProtocolGuid = EFI_PCD_PROTOCOL_GUID;
EFI_GUID gPlatformCheckpointRegistryProtocolGuid = PLATFORM_CHECKPOINT_REGISTRY_PROTOCOL_GUID;
// The macro for this protocol's value is named without PROTOCOL, as its header spells it.
EFI_GUID gEfiPciEnumerationCompleteProtocolGuid = EFI_PCI_ENUMERATION_COMPLETE_GUID;
EFI_GUID gEfiPciRootBridgeIoProtocolGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
EFI_GUID gEfiCpuIoProtocolGuid = EFI_CPU_IO_PROTOCOL_GUID;
// This is the GUID the S3 save-state boot-script library passes to LocateProtocol.
EFI_GUID gEfiS3SaveStateProtocolGuid = EFI_S3_SAVE_STATE_PROTOCOL_GUID;

//
// File information records.
//
EFI_GUID gEfiFileInfoGuid = EFI_FILE_INFO_ID;
// File information records are looked up by GUID through the file protocol, not installed as
// protocols.
EFI_GUID gEfiFileSystemInfoGuid = EFI_FILE_SYSTEM_INFO_ID;

//
// Configuration tables.
//
EFI_GUID gEfiAcpi10TableGuid = ACPI_10_TABLE_GUID;
// The ACPI 1.0 and 2.0 GUIDs identify separate configuration table entries, so both need storage.
EFI_GUID gEfiAcpi20TableGuid = EFI_ACPI_20_TABLE_GUID;
EFI_GUID gEfiAcpiTableGuid = EFI_ACPI_TABLE_GUID;
// gEfiDebugMaskProtocolGuid and gEfiGenericVariableGuid are defined in the debug print level
// library instead; defining them here as well would give duplicate symbols in a module that links
// both.
EFI_GUID gEfiTscFrequencyGuid = EFI_TSC_FREQUENCY_GUID;

//
// Variables, partitions and event groups.
//
EFI_GUID gEfiGlobalVariableGuid = EFI_GLOBAL_VARIABLE;
EFI_GUID gEfiPartTypeSystemPartGuid = EFI_PART_TYPE_EFI_SYSTEM_PART_GUID;
// The ready-to-boot GUID names an event group used when creating events.
EFI_GUID gEfiEventReadyToBootGuid = EFI_EVENT_GROUP_READY_TO_BOOT;
