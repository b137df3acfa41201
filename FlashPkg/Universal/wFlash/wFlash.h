/** @file
  Internal interfaces of the flash engine core: initialisation, the binding
  entry points, file access on the front-end's volume and the main flows.
**/
#ifndef FLASHPKG_WFLASH_H_
#define FLASHPKG_WFLASH_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>
#include <Protocol/FlashEngineLookup.h>

/// The engine's version; also the driver's name.
#define WFLASH_VERSION_STRING u"200.02.00.02"
#define WFLASH_VERSION_EXTENSION u"00"

//
// Firmware hook codes around initialisation.
//
#define WFLASH_REPORT_START 0
#define WFLASH_REPORT_INIT_FAIL 128
#define WFLASH_PROGRESS_INIT_FAIL 129

//
// Software-SMI defaults.
//
#define WFLASH_DEFAULT_SW_SMI_VALUE 0xEF
#define WFLASH_HOSTED_COMMAND_PORT 0xB2
#define WFLASH_HOSTED_KVO_COMMAND_PORT 0xB0
#define WFLASH_QELSA_SCAN_BASE 0xE0000u
#define WFLASH_QELSA_SCAN_LENGTH 8192u
#define WFLASH_QELSA_SCAN_STEP 16u

/** Driver entry: publish the lookup protocol and initialise the engine. **/
EFI_STATUS EFIAPI wFlashEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

/** Find the embedded blocks, allocate the work buffers, find the SMI command port. **/
EFI_STATUS EFIAPI Initialize(IN EFI_SYSTEM_TABLE *SystemTable, IN EFI_HANDLE ImageHandle);

/** Scan the driver's own image for the tagged blocks. **/
EFI_STATUS EFIAPI InitialModuleVariable(IN EFI_HANDLE ImageHandle);

/** Settings to defaults the first time, or always when Force is TRUE. **/
VOID EFIAPI InitialFunctionalSwitch(IN BOOLEAN Force);

/** Confirmation, verification, AC and battery checks off; settings marked initialised. **/
VOID EFIAPI DisableAllCheck(VOID);

/** Free the engine's buffers and the argument strings. **/
VOID EFIAPI FreeResource(VOID);

/** The work buffers of FreeResource alone (image, EC, configuration and package buffers). **/
VOID EFIAPI FreeWorkBuffers(VOID);

/** Software-SMI value and command port. **/
BOOLEAN EFIAPI FindSMICommadPort(VOID);

/** Send a code to the firmware's status-report hook, when present. **/
VOID EFIAPI ReportStatusHook(IN UINT32 Code, IN UINT8 Value);

/** Send a value to the firmware's update-display hook, when present. **/
VOID EFIAPI ShowProgressHook(IN UINT8 Value);

/** The tags the engine recognises, assembled at run time ('$' first). **/
VOID EFIAPI BuildBlockTag(IN WFLASH_BLOCK_SLOT Slot, OUT CHAR8 Tag[16]);

/** The empty block that stands in for a missing optional block. **/
WFLASH_EMBEDDED_BLOCK *EFIAPI EmptyEmbeddedBlock(VOID);

//
// Entry points of the function table.
//
CHAR16 *EFIAPI SetCurrentDirectory(OUT CHAR16 *Buffer);
CHAR16 **EFIAPI SetCommandLineArgument(IN UINTN Argc, IN CHAR16 **Argv);
EFI_HANDLE EFIAPI SetImageHandle(IN EFI_HANDLE ImageHandle);
FLASH_ENGINE_SHELL_EXECUTE EFIAPI SetShellExecuteCallback(IN FLASH_ENGINE_SHELL_EXECUTE Execute);
FLASH_ENGINE_SHELL_OPEN_FILE EFIAPI SetShellOpenFileCallback(IN FLASH_ENGINE_SHELL_OPEN_FILE OpenFile);
VOID EFIAPI EndProgram(VOID);
BOOLEAN EFIAPI ShellFlashMain(VOID);
BOOLEAN EFIAPI UefdIrureMain(VOID);

/** The lookup protocol's function. **/
VOID *EFIAPI LookupFunction(IN CONST CHAR16 *Name);

/**
  Root of the volume the engine reads and writes: the front-end's volume, or
  the first file system when no image handle was set. Opened once, kept.

  @retval EFI_SUCCESS  *Root is the root directory.
  @retval others       The volume could not be opened (reported on the console).
**/
EFI_STATUS EFIAPI GetVolumeRoot(OUT EFI_FILE_PROTOCOL **Root);

/** Close the kept volume root. **/
VOID EFIAPI CloseVolumeRoot(VOID);

/**
  Whether Path names a directory on the volume.

  @retval TRUE   A directory.
  @retval FALSE  A file, or it could not be opened.
**/
BOOLEAN EFIAPI IsDirectoryPath(IN CONST CHAR16 *Path);

/** Firmware hook point (hook 0 ends a run, 5 and 6 bracket a key wait). **/
BOOLEAN EFIAPI SMI_ApHookPoint(IN UINT8 Point);

#endif
