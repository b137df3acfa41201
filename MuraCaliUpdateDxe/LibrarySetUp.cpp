/** @file
  Load-time set-up of the platform support protocol. The checkpoint registry
  head comes first, from CheckpointRegistryLibConstructor; this driver
  registers no handler.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/PlatformSupport.h>

STATIC EFI_GUID mPlatformSupportGuid = KVO_PLATFORM_SUPPORT_PROTOCOL_GUID;

/// The platform support protocol, once it is there.
STATIC KVO_PLATFORM_SUPPORT_PROTOCOL *mPlatformSupport;
STATIC VOID *mPlatformSupportRegistration;

/**
  Keep the located platform support interface; a runtime image also hands
  the platform the address of its pointer.
**/
STATIC VOID MuraCaliKeepPlatformSupport(VOID) {
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;

  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage))) {
    return;
  }
  if (LoadedImage->ImageCodeType == EfiRuntimeServicesCode && mPlatformSupport->RegisterRuntimePointer != NULL) {
    mPlatformSupport->RegisterRuntimePointer((VOID **)&mPlatformSupport);
  }
}

/**
  The platform support protocol was installed: take it and stop listening.

  @param[in]  Event    The notification event, closed here.
  @param[in]  Context  Unused.
**/
STATIC VOID EFIAPI MuraCaliPlatformSupportNotify(IN EFI_EVENT Event, IN VOID *Context) {
  (VOID) Context;
  if (EFI_ERROR(gBS->LocateProtocol(&mPlatformSupportGuid, mPlatformSupportRegistration, (VOID **)&mPlatformSupport))) {
    return;
  }
  gBS->CloseEvent(Event);
  MuraCaliKeepPlatformSupport();
}

/**
  Locate the platform support protocol, or wait for its installation.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI MuraCaliPlatformSupportInit(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_EVENT Event;

  (VOID) ImageHandle;
  (VOID) SystemTable;
  if (!EFI_ERROR(gBS->LocateProtocol(&mPlatformSupportGuid, NULL, (VOID **)&mPlatformSupport))) {
    MuraCaliKeepPlatformSupport();
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, MuraCaliPlatformSupportNotify, NULL, &Event))) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(gBS->RegisterProtocolNotify(&mPlatformSupportGuid, Event, &mPlatformSupportRegistration))) {
    gBS->CloseEvent(Event);
  }
  return EFI_SUCCESS;
}
