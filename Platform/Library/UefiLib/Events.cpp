/** @file
  Protocol-notify events, named events and the ready-to-boot group.
**/
#include <Uefi.h>
#include <Guid/EventGroup.h>
#include <Library/UefiLib.h>
#include <Library/UefiBootServicesTableLib.h>

/**
  Create an event that fires whenever a protocol is installed. It is
  signalled once right away, so the notify function also sees instances
  installed before the call.

  @param[in]   ProtocolGuid    Protocol to watch.
  @param[in]   NotifyTpl       Priority of the notify function.
  @param[in]   NotifyFunction  Function to call.
  @param[in]   NotifyContext   Optional: its context.
  @param[out]  Registration    Key for LocateHandle(ByRegisterNotify) / LocateProtocol.

  @return The event, or NULL when an argument is null or the services refuse.
**/
EFI_EVENT EFIAPI EfiCreateProtocolNotifyEvent(IN EFI_GUID *ProtocolGuid, IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction, IN VOID *NotifyContext OPTIONAL,
                                              OUT VOID **Registration) {
  EFI_EVENT Event;

  if (ProtocolGuid == NULL || NotifyFunction == NULL || Registration == NULL) {
    return NULL;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, NotifyTpl, NotifyFunction, NotifyContext, &Event))) {
    return NULL;
  }
  if (EFI_ERROR(gBS->RegisterProtocolNotify(ProtocolGuid, Event, Registration))) {
    gBS->CloseEvent(Event);
    return NULL;
  }
  gBS->SignalEvent(Event);
  return Event;
}

/**
  Listen for a named event: a notify function that runs whenever
  EfiNamedEventSignal is called with the same GUID.

  @param[in]   Name            GUID naming the event.
  @param[in]   NotifyTpl       Priority of the notify function.
  @param[in]   NotifyFunction  Function to call.
  @param[in]   NotifyContext   Optional: its context.
  @param[out]  Registration    Optional: where to store the notify registration (a VOID *).

  @retval EFI_SUCCESS            Listening.
  @retval EFI_INVALID_PARAMETER  Name or NotifyFunction is null.
  @return                        The error of CreateEvent or RegisterProtocolNotify.
**/
EFI_STATUS EFIAPI EfiNamedEventListen(IN CONST EFI_GUID *Name, IN EFI_TPL NotifyTpl, IN EFI_EVENT_NOTIFY NotifyFunction,
                                      IN CONST VOID *NotifyContext OPTIONAL, OUT VOID *Registration OPTIONAL) {
  EFI_STATUS Status;
  EFI_EVENT Event;
  VOID *LocalRegistration;

  if (Name == NULL || NotifyFunction == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, NotifyTpl, NotifyFunction, (VOID *)NotifyContext, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->RegisterProtocolNotify((EFI_GUID *)Name, Event,
                                       Registration != NULL ? (VOID **)Registration : &LocalRegistration);
  if (EFI_ERROR(Status)) {
    gBS->CloseEvent(Event);
  }
  return Status;
}

/**
  Signal a named event by installing, then removing, a protocol with that GUID.

  @param[in]  Name  GUID naming the event.

  @retval EFI_SUCCESS            Signalled.
  @retval EFI_INVALID_PARAMETER  Name is null.
  @return                        The error of the install or uninstall.
**/
EFI_STATUS EFIAPI EfiNamedEventSignal(IN CONST EFI_GUID *Name) {
  EFI_STATUS Status;
  EFI_HANDLE Handle;

  if (Name == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Handle = NULL;
  Status = gBS->InstallProtocolInterface(&Handle, (EFI_GUID *)Name, EFI_NATIVE_INTERFACE, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gBS->UninstallProtocolInterface(Handle, (EFI_GUID *)Name, NULL);
}

/**
  Create an event in the ready-to-boot group.

  @param[in]   NotifyTpl         Priority of the notify function.
  @param[in]   NotifyFunction    Optional: function to call (an empty one when null).
  @param[in]   NotifyContext     Optional: its context.
  @param[out]  ReadyToBootEvent  The event.

  @retval EFI_SUCCESS            Created.
  @retval EFI_INVALID_PARAMETER  ReadyToBootEvent is null.
  @return                        The error of CreateEventEx.
**/
EFI_STATUS EFIAPI EfiCreateEventReadyToBootEx(IN EFI_TPL NotifyTpl, IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                              IN VOID *NotifyContext OPTIONAL, OUT EFI_EVENT *ReadyToBootEvent) {
  if (ReadyToBootEvent == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, NotifyTpl,
                            NotifyFunction != NULL ? NotifyFunction : EfiEventEmptyFunction, NotifyContext,
                            &gEfiEventReadyToBootGuid, ReadyToBootEvent);
}

/**
  Notify function that does nothing, for events that are only waited on.

  @param[in]  Event    The event.
  @param[in]  Context  Its context.
**/
VOID EFIAPI EfiEventEmptyFunction(IN EFI_EVENT Event, IN VOID *Context) {
  (VOID) Event;
  (VOID) Context;
}
