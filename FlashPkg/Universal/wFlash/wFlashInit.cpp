/** @file
  Initialisation and global state of the flash engine: the scan of the
  driver's own image for tagged blocks, the work buffers, the software-SMI
  command port, the settings defaults and the release of resources.
**/
#include <Uefi.h>
#include <Acpi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include "wFlash.h"
#include "IniSettings.h"
#include "SglPackageBrick/SglPackage.h"
#include "wFlashConsole.h"

WFLASH_GLOBAL gFlash;

namespace {

EFI_GUID mStatusReportProtocolGuid = {0x330F7AC3, 0xAD52, 0x4095, {0x9D, 0xEC, 0xD1, 0x1E, 0x2D, 0xC5, 0xBA, 0x81}};
EFI_GUID mUpdateDisplayProtocolGuid = {0x142B9A2A, 0x2E71, 0x486F, {0x80, 0xBD, 0x5B, 0x7B, 0xDA, 0xC1, 0xDE, 0xEC}};
EFI_GUID mHostedDisplayTypeGuid = {0x8EAE1A07, 0x7A6E, 0x48D7, {0xBE, 0x92, 0xB3, 0x2B, 0x15, 0x22, 0x37, 0xE6}};

constexpr UINTN kTagChars = 16;
constexpr UINTN kQelsaChars = 6;
constexpr UINTN kScanStep = 8;
constexpr UINT64 kStatusReportRevisionMax = 1;
constexpr UINTN kPeHeaderOffset = 0x3C;
constexpr UINTN kPeSignatureSize = 4;
constexpr UINTN kFileHeaderSize = 20;
constexpr UINTN kSectionCountOffset = 2;
constexpr UINTN kOptionalSizeOffset = 16;
constexpr UINTN kSectionHeaderSize = 40;
// The section's address relative to the image base once loaded.
constexpr UINTN kSectionVirtualAddress = 12;

//
// Tags and the Qelsa signature are kept with '#' in place of '$' and
// completed at run time, so a search never finds the engine's own copy.
//
volatile CONST CHAR8 mTagTemplates[WFlashBlockCount][kTagChars] = {
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'B', 'I', 'O', 'S', 'I', 'M', 'G'},
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'I', 'N', 'I', '_', 'I', 'M', 'G'},
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'E', 'C', '_', 'I', 'M', 'G', '_'},
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'M', 'E', '_', 'I', 'M', 'G', '_'},
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'I', 'S', 'H', '_', 'I', 'M', 'G'},
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'P', 'D', 'T', '_', 'I', 'M', 'G'},
    {'#', '_', 'W', 'F', 'L', 'A', 'S', 'H', '_', 'O', 'E', 'M', '_', 'I', 'D', '_'},
    {'#', '_', 'P', 'F', 'A', 'T', '_', 'H', 'D', 'R', '_', 'I', 'M', 'G', '_', '_'},
    {'#', '_', 'P', 'F', 'A', 'T', '_', 'C', 'E', 'R', '_', 'I', 'M', 'G', '_', '_'},
};
volatile CONST CHAR8 mQelsaTemplate[kQelsaChars] = {'#', 'Q', 'E', 'L', 'S', 'A'};

/// CPUID leaf 0 vendor of the Kvo processor.
CONST CHAR8 mKvoVendor[12] = {'K', 'v', 'o', 'G', 'e', 'n', 'u', 'i', 'n', 'e', '!', '!'};

UINT32 Read32(CONST UINT8 *Address) {
  return ReadUnaligned32((CONST UINT32 *)Address);
}
UINT16 Read16(CONST UINT8 *Address) {
  return ReadUnaligned16((CONST UINT16 *)Address);
}

/**
  Offset of the last section in the loaded image, from its headers in memory:
  its memory address, not its file offset, which lags behind wherever an
  earlier section is larger in memory than in the file (.bss), and would start
  the scan among the engine's own live globals. Every header read is checked
  against the image size.

  @retval TRUE   *Offset holds the offset.
  @retval FALSE  The headers lie outside the image.
**/
BOOLEAN LastSectionOffset(CONST UINT8 *Base, UINT64 Size, UINT64 *Offset) {
  if (Size < kPeHeaderOffset + 4) {
    return FALSE;
  }
  UINT64 FileHeader = (UINT64)Read32(Base + kPeHeaderOffset) + kPeSignatureSize;
  if (FileHeader + kFileHeaderSize > Size) {
    return FALSE;
  }
  UINT16 Sections = Read16(Base + FileHeader + kSectionCountOffset);
  UINT16 OptionalSize = Read16(Base + FileHeader + kOptionalSizeOffset);
  if (Sections == 0) {
    return FALSE;
  }
  UINT64 Last = FileHeader + kFileHeaderSize + OptionalSize + (UINT64)(Sections - 1) * kSectionHeaderSize;
  if (Last + kSectionHeaderSize > Size) {
    return FALSE;
  }
  *Offset = Read32(Base + Last + kSectionVirtualAddress);
  return *Offset < Size;
}

/// Slot of the recognised tag at Position, or WFlashBlockCount.
UINTN MatchTag(CONST UINT8 *Position, UINT64 Room, CONST CHAR8 Tags[WFlashBlockCount][kTagChars]) {
  if (*Position != '$' || Room < kTagChars) {
    return WFlashBlockCount;
  }
  for (UINTN Slot = 0; Slot < WFlashBlockCount; Slot++) {
    if (CompareMem(Position, Tags[Slot], kTagChars) == 0) {
      return Slot;
    }
  }
  return WFlashBlockCount;
}

/// A block is whole when its header and data lie inside the image.
BOOLEAN BlockIsWhole(CONST WFLASH_EMBEDDED_BLOCK *Block, UINT64 Room) {
  if (Room < sizeof(WFLASH_EMBEDDED_BLOCK)) {
    return FALSE;
  }
  UINT32 BlockSize = ReadUnaligned32(&Block->BlockSize);
  UINT32 DataSize = ReadUnaligned32(&Block->DataSize);
  return BlockSize >= sizeof(WFLASH_EMBEDDED_BLOCK) && BlockSize <= Room &&
         DataSize <= BlockSize - sizeof(WFLASH_EMBEDDED_BLOCK);
}

VOID InitFailHooks() {
  ReportStatusHook(WFLASH_REPORT_INIT_FAIL, 0);
  ShowProgressHook(WFLASH_PROGRESS_INIT_FAIL);
}

VOID FreeAndClear(VOID **Buffer) {
  if (*Buffer != NULL) {
    FreePool(*Buffer);
    *Buffer = NULL;
  }
}

BOOLEAN IsKvoProcessor() {
  UINT32 Vendor[3];
  AsmCpuid(0, NULL, &Vendor[0], &Vendor[2], &Vendor[1]);
  return CompareMem(Vendor, mKvoVendor, sizeof(Vendor)) == 0;
}

/// Software-SMI value from the "$QELSA" record of the legacy area; 0xEF when absent or zero.
UINT8 FindSwSmiValue() {
  CHAR8 Signature[kQelsaChars];
  for (UINTN Index = 0; Index < kQelsaChars; Index++) {
    Signature[Index] = mQelsaTemplate[Index];
  }
  Signature[0] = '$';
  for (UINTN Offset = 0; Offset + WFLASH_QELSA_SCAN_STEP <= WFLASH_QELSA_SCAN_LENGTH;
       Offset += WFLASH_QELSA_SCAN_STEP) {
    CONST UINT8 *Position = (CONST UINT8 *)(UINTN)(WFLASH_QELSA_SCAN_BASE + Offset);
    if (CompareMem(Position, Signature, kQelsaChars) == 0) {
      UINT8 Value = Position[kQelsaChars];
      return (Value != 0) ? Value : (UINT8)WFLASH_DEFAULT_SW_SMI_VALUE;
    }
  }
  return WFLASH_DEFAULT_SW_SMI_VALUE;
}

VOID PortError(CONST CHAR16 *Message) {
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->OutputString(gST->ConOut, (CHAR16 *)Message);
  }
}

} // namespace

VOID EFIAPI BuildBlockTag(IN WFLASH_BLOCK_SLOT Slot, OUT CHAR8 Tag[16]) {
  for (UINTN Index = 0; Index < kTagChars; Index++) {
    Tag[Index] = mTagTemplates[Slot][Index];
  }
  Tag[0] = '$';
}

VOID EFIAPI ReportStatusHook(IN UINT32 Code, IN UINT8 Value) {
  if (gFlash.StatusReport != NULL && gFlash.StatusReport->Report != NULL) {
    gFlash.StatusReport->Report(Code, Value);
  }
}

VOID EFIAPI ShowProgressHook(IN UINT8 Value) {
  if (gFlash.UpdateDisplay != NULL && gFlash.UpdateDisplay->ShowProgress != NULL) {
    gFlash.UpdateDisplay->ShowProgress(Value);
  }
}

EFI_STATUS EFIAPI InitialModuleVariable(IN EFI_HANDLE ImageHandle) {
  CHAR8 Tags[WFlashBlockCount][kTagChars];
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;
  UINT64 Offset = 0;

  WFLASH_TRACE_ENTER("InitialModuleVariable");
  for (UINTN Slot = 0; Slot < WFlashBlockCount; Slot++) {
    BuildBlockTag((WFLASH_BLOCK_SLOT)Slot, Tags[Slot]);
    gFlash.Blocks[Slot] = NULL;
  }

  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage)) ||
      LoadedImage == NULL || LoadedImage->ImageBase == NULL) {
    WFLASH_TRACE_LEAVE("InitialModuleVariable (HandleProtocol LoadedImage fail)");
    return EFI_UNSUPPORTED;
  }
  CONST UINT8 *Base = (CONST UINT8 *)LoadedImage->ImageBase;
  UINT64 Size = LoadedImage->ImageSize;

  if (LastSectionOffset(Base, Size, &Offset)) {
    // A recognised block that is not whole ends the scan: nothing after it can be trusted.
    for (UINT64 Position = Offset; Position < Size;) {
      UINTN Slot = MatchTag(Base + Position, Size - Position, Tags);
      if (Slot == WFlashBlockCount) {
        Position += kScanStep;
        continue;
      }
      WFLASH_EMBEDDED_BLOCK *Block = (WFLASH_EMBEDDED_BLOCK *)(Base + Position);
      if (!BlockIsWhole(Block, Size - Position)) {
        break;
      }
      gFlash.Blocks[Slot] = Block;
      Position += ReadUnaligned32(&Block->BlockSize);
    }
  }

  gFlash.EmbeddedTotal = 0;
  for (UINTN Slot = 0; Slot < WFlashBlockCount; Slot++) {
    if (gFlash.Blocks[Slot] == NULL && Slot != WFlashBlockBiosImage && Slot != WFlashBlockIniImage) {
      gFlash.Blocks[Slot] = EmptyEmbeddedBlock();
    }
    if (gFlash.Blocks[Slot] != NULL) {
      gFlash.EmbeddedTotal += ReadUnaligned32(&gFlash.Blocks[Slot]->BlockSize);
    }
  }
  WFLASH_EMBEDDED_BLOCK *Bios = gFlash.Blocks[WFlashBlockBiosImage];
  gFlash.EmbeddedImage = (Bios != NULL) ? (UINT8 *)Bios + sizeof(WFLASH_EMBEDDED_BLOCK) : NULL;
  // The area runs from the image data over the blocks' total; it never reaches past the loaded image.
  UINT64 Room = (Bios != NULL) ? Size - (UINT64)(gFlash.EmbeddedImage - Base) : 0;
  gFlash.EmbeddedLength = (UINT32)(gFlash.EmbeddedTotal < Room ? gFlash.EmbeddedTotal : Room);

  if (Bios == NULL) {
    WFLASH_TRACE_LEAVE("InitialModuleVariable (g_sBiosImage is NULL)");
    return EFI_UNSUPPORTED;
  }
  if (gFlash.Blocks[WFlashBlockIniImage] == NULL) {
    WFLASH_TRACE_LEAVE("InitialModuleVariable (g_sIniImage is NULL)");
    return EFI_UNSUPPORTED;
  }
  WFLASH_TRACE_LEAVE("InitialModuleVariable");
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI FindSMICommadPort(VOID) {
  UINT64 Rsdp = 0;
  UINT64 Fadt = 0;

  WFLASH_TRACE_ENTER("FindSMICommadPort");
  if (gFlash.Hosted) {
    gFlash.Smi.SwSmiValue = WFLASH_DEFAULT_SW_SMI_VALUE;
    gFlash.Smi.CommandPort = gFlash.KvoProcessor ? WFLASH_HOSTED_KVO_COMMAND_PORT : WFLASH_HOSTED_COMMAND_PORT;
    WFLASH_TRACE_LEAVE("FindSMICommadPort");
    return TRUE;
  }

  gFlash.Smi.SwSmiValue = FindSwSmiValue();

  if (EFI_ERROR(ScanAcpiRSDP(&Rsdp)) || Rsdp == 0) {
    PortError(u"Error: RSDP not found!\r\n");
    WFLASH_TRACE_LEAVE("FindSMICommadPort (RSDP not found)");
    return FALSE;
  }
  INT32 Walk = AcpiFindFadtByRsdt(Rsdp, &Fadt);
  if (Walk == ACPI_WALK_NO_RSDT) {
    PortError(u"Error: RSDT not found!\r\n");
    WFLASH_TRACE_LEAVE("FindSMICommadPort (RSDT not found)");
    return FALSE;
  }
  if (Walk != ACPI_WALK_FOUND) {
    PortError(u"Error: FADT not found!\r\n");
    WFLASH_TRACE_LEAVE("FindSMICommadPort (FADT not found)");
    return FALSE;
  }
  gFlash.Smi.CommandPort = AcpiFadtSmiCommandPort(Fadt);
  WriteLog(WFLASH_LOG_DETAIL, u"SMI port: %x\n", gFlash.Smi.CommandPort);
  if (gFlash.Smi.CommandPort == 0) {
    PortError(u"Error: SMI Cmd not found!\r\n");
    WFLASH_TRACE_LEAVE("FindSMICommadPort (SMI command port not found)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("FindSMICommadPort");
  return TRUE;
}

EFI_STATUS EFIAPI Initialize(IN EFI_SYSTEM_TABLE *SystemTable, IN EFI_HANDLE ImageHandle) {
  EFI_STATUS Status;
  (VOID) SystemTable;

  WFLASH_TRACE_ENTER("Initialize");

  gFlash.StatusReport = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&mStatusReportProtocolGuid, NULL, (VOID **)&gFlash.StatusReport)) ||
      gFlash.StatusReport == NULL || gFlash.StatusReport->Revision > kStatusReportRevisionMax) {
    gFlash.StatusReport = NULL;
  }

  gFlash.Hosted = FALSE;
  gFlash.UpdateDisplay = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol(&mUpdateDisplayProtocolGuid, NULL, (VOID **)&gFlash.UpdateDisplay)) &&
      gFlash.UpdateDisplay != NULL) {
    gFlash.Hosted = CompareGuid(&gFlash.UpdateDisplay->DisplayType, &mHostedDisplayTypeGuid);
  } else {
    gFlash.UpdateDisplay = NULL;
  }

  ReportStatusHook(WFLASH_REPORT_START, 0);

  if (EFI_ERROR(InitialModuleVariable(ImageHandle))) {
    InitFailHooks();
    WFLASH_TRACE_LEAVE("Initialize (InitialModuleVariable fail)");
    return EFI_UNSUPPORTED;
  }

  if (gFlash.m_pbyNewBiosImage == NULL) {
    gFlash.m_pbyNewBiosImage = (UINT8 *)AllocateZeroPool(WFLASH_NEW_IMAGE_BUFFER_SIZE);
    if (gFlash.m_pbyNewBiosImage == NULL) {
      Status = EFI_OUT_OF_RESOURCES;
      InitFailHooks();
      WFLASH_TRACE_LEAVE("Initialize (AllocatePool m_pbyNewBiosImage fail)");
      return Status;
    }
  }
  if (gFlash.m_pbyEcImage == NULL) {
    gFlash.m_pbyEcImage = (UINT8 *)AllocateZeroPool(WFLASH_EC_IMAGE_BUFFER_SIZE);
    if (gFlash.m_pbyEcImage == NULL) {
      Status = EFI_OUT_OF_RESOURCES;
      InitFailHooks();
      FreeResource();
      WFLASH_TRACE_LEAVE("Initialize (AllocatePool m_pbyEcImage fail)");
      return Status;
    }
  }

  gFlash.KvoProcessor = IsKvoProcessor();

  if (!FindSMICommadPort()) {
    InitFailHooks();
    FreeResource();
    WFLASH_TRACE_LEAVE("Initialize (FindSMICommadPort fail)");
    return EFI_UNSUPPORTED;
  }
  ZeroMem(gFlash.PlatformInfoBuffer, sizeof(gFlash.PlatformInfoBuffer));
  WFLASH_TRACE_LEAVE("Initialize");
  return EFI_SUCCESS;
}

VOID EFIAPI DisableAllCheck(VOID) {
  WFLASH_TRACE_ENTER("DisableAllCheck");
  gFlash.Settings.Confirm = FALSE;
  gFlash.Settings.Verify = FALSE;
  gFlash.Settings.AcCheck = FALSE;
  gFlash.Settings.BatteryCheck = FALSE;
  gFlash.SettingsInitialized = TRUE;
  WFLASH_TRACE_LEAVE("DisableAllCheck");
}

VOID EFIAPI FreeWorkBuffers(VOID) {
  FreeAndClear((VOID **)&gFlash.ImageWork);
  FreeAndClear((VOID **)&gFlash.m_pbyNewBiosImage);
  FreeAndClear((VOID **)&gFlash.m_pbyEcImage);
  FreeAndClear((VOID **)&gFlash.IniText);
  // The package module owns the package buffer and its configuration text, and forgets both.
  FreePackage();
}

VOID EFIAPI FreeResource(VOID) {
  WFLASH_BINDING &Binding = gFlash.Binding;
  WFLASH_TRACE_ENTER("FreeResource");
  FreeWorkBuffers();
  if (Binding.Argv != NULL) {
    for (UINT32 Index = 0; Index < Binding.Argc; Index++) {
      // An argument may carry the flash password: the pool gets it back wiped.
      if (Binding.Argv[Index] != NULL) {
        ZeroMem(Binding.Argv[Index], StrSize(Binding.Argv[Index]));
      }
      FreeAndClear((VOID **)&Binding.Argv[Index]);
    }
  }
  // The array stays the caller's: forget it so a later release never touches it.
  Binding.Argv = NULL;
  Binding.Argc = 0;
  WFLASH_TRACE_LEAVE("FreeResource");
}
