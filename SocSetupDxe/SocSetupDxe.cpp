/** @file
  The processor setup page: on the processors it was built for, publish the
  page's forms and its configuration access, keep "KvoSetup" valid, and take
  the page away again just before an operating system loader starts.
**/
#include <Uefi.h>
#include <Guid/EventGroup.h>
#include <Library/BaseLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>

#include "SocSetupDxe.h"
#include "ZykSetupPackages.h"

#define ZYK_SIGNATURE_MASK 0x0FFF0FF0u

/// Processor signatures (stepping masked) the page runs on.
STATIC CONST UINT32 mSupportedSignatures[] = {0x00890F00, 0x00890F10, 0x00890F80};

#pragma pack(push, 1)
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
} ZYK_VENDOR_NODE;

typedef struct {
  ZYK_VENDOR_NODE Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
} ZYK_HII_DEVICE_PATH;
#pragma pack(pop)
static_assert(sizeof(ZYK_VENDOR_NODE) == 20, "vendor node");

STATIC ZYK_HII_DEVICE_PATH mHiiDevicePath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(ZYK_VENDOR_NODE), 0}}, ZYK_SETUP_VARIABLE_GUID},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}},
};

STATIC EFI_GUID mDefaultsProtocolGuid = ZYK_SETUP_DEFAULTS_PROTOCOL_GUID;
STATIC ZYK_SETUP_DEFAULTS_PROTOCOL mDefaultsProtocol = {ZykLoadDefaultsProtocol};

BOOLEAN ZykSupportedProcessor(VOID) {
  UINT32 Eax;

  AsmCpuid(0x80000001, &Eax, NULL, NULL, NULL);
  for (UINT32 Signature : mSupportedSignatures) {
    if ((Eax & ZYK_SIGNATURE_MASK) == Signature) {
      return TRUE;
    }
  }
  return FALSE;
}

STATIC EFI_STATUS ZykUninstallProtocols(IN ZYK_SETUP_PRIVATE *Private) {
  return gBS->UninstallMultipleProtocolInterfaces(Private->DriverHandle, &gEfiDevicePathProtocolGuid, &mHiiDevicePath,
                                                  &gEfiHiiConfigAccessProtocolGuid, &Private->ConfigAccess,
                                                  &mDefaultsProtocolGuid, &mDefaultsProtocol, NULL);
}

/** ReadyToBoot: the page exists only inside firmware setup. **/
STATIC VOID EFIAPI ZykReadyToBoot(IN EFI_EVENT Event, IN VOID *Context) {
  ZYK_SETUP_PRIVATE *Private = (ZYK_SETUP_PRIVATE *)Context;

  if (Private->HiiHandle != NULL) {
    Private->HiiDatabase->RemovePackageList(Private->HiiDatabase, Private->HiiHandle);
    Private->HiiHandle = NULL;
    ZykUninstallProtocols(Private);
  }
  gBS->CloseEvent(Event);
}

STATIC VOID ZykFreePrivate(IN ZYK_SETUP_PRIVATE *Private) {
  if (Private->Configuration != NULL) {
    FreePool(Private->Configuration);
  }
  FreePool(Private);
}

/**
  Driver entry.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS           The page is published, or this processor has none.
  @retval EFI_OUT_OF_RESOURCES  No memory, or the packages could not be added.
  @retval others                An HII protocol or the defaults-request service is missing.
**/
EFI_STATUS EFIAPI SocSetupDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_HII_DATABASE_PROTOCOL *Database;
  EFI_HII_STRING_PROTOCOL *Strings;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing;
  ZYK_SETUP_PRIVATE *Private;
  EFI_EVENT Event;
  EFI_STATUS Status;

  (VOID) ImageHandle;
  if (!ZykSupportedProcessor()) {
    return EFI_SUCCESS;
  }
  Status = gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, NULL, (VOID **)&Database);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->LocateProtocol(&gEfiHiiStringProtocolGuid, NULL, (VOID **)&Strings);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, NULL, (VOID **)&Routing);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  Private = (ZYK_SETUP_PRIVATE *)AllocateZeroPool(sizeof(ZYK_SETUP_PRIVATE));
  if (Private == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Private->Signature = ZYK_SETUP_PRIVATE_SIGNATURE;
  Private->ConfigAccess.ExtractConfig = ZykExtractConfig;
  Private->ConfigAccess.RouteConfig = ZykRouteConfig;
  Private->ConfigAccess.Callback = ZykCallback;
  Private->Configuration = (UINT8 *)AllocateZeroPool(ZYK_SETUP_VARIABLE_SIZE);
  if (Private->Configuration == NULL) {
    ZykFreePrivate(Private);
    return EFI_OUT_OF_RESOURCES;
  }

  Status = ZykCheckDefaultsRequest(Private);
  if (EFI_ERROR(Status)) {
    ZykFreePrivate(Private);
    return Status;
  }
  ZykValidateSetupVariable(Private->Configuration);

  Private->HiiDatabase = Database;
  Private->HiiString = Strings;
  Private->HiiConfigRouting = Routing;
  Status = gBS->InstallMultipleProtocolInterfaces(&Private->DriverHandle, &gEfiDevicePathProtocolGuid, &mHiiDevicePath,
                                                  &gEfiHiiConfigAccessProtocolGuid, &Private->ConfigAccess,
                                                  &mDefaultsProtocolGuid, &mDefaultsProtocol, NULL);
  if (EFI_ERROR(Status)) {
    ZykFreePrivate(Private);
    return Status;
  }

  Private->HiiHandle =
      HiiAddPackages(&gZykSetupVariableGuid, Private->DriverHandle, ZykSetupLibInstanceStrings, KvoZykFormBin, NULL);
  if (Private->HiiHandle == NULL) {
    // Nothing may keep pointing at the private data once it is freed.
    ZykUninstallProtocols(Private);
    ZykFreePrivate(Private);
    return EFI_OUT_OF_RESOURCES;
  }

  if (SystemTable->Hdr.Revision >= (2u << 16)) {
    gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ZykReadyToBoot, Private, &gEfiEventReadyToBootGuid, &Event);
  }
  return EFI_SUCCESS;
}
