/** @file
  UEFI helpers: console printing, configuration tables, protocol-notify
  events, component-name lookup and variable helpers.
**/
#ifndef PLATFORM_LIBRARY_UEFI_LIB_H_
#define PLATFORM_LIBRARY_UEFI_LIB_H_

#include <Uefi.h>
#include <Protocol/ComponentName.h>

/* Formats to the console output device and returns the number of characters printed. */
UINTN EFIAPI Print(IN CONST CHAR16 *Format, ...);
UINTN EFIAPI AsciiPrint(IN CONST CHAR8 *Format, ...);
/* Same as Print but writes to the standard error console. */
UINTN EFIAPI ErrorPrint(IN CONST CHAR16 *Format, ...);

/* Searches the system table's configuration table array for TableGuid and hands back the matching
   table pointer. */
EFI_STATUS EFIAPI EfiGetSystemConfigurationTable(IN EFI_GUID *TableGuid, OUT VOID **Table);

/* Creates the event, registers it for installs of ProtocolGuid and signals it once, so
   NotifyFunction also sees instances installed before the call; Registration is the key for
   LocateProtocol by register notify. */
EFI_EVENT EFIAPI EfiCreateProtocolNotifyEvent(IN EFI_GUID *ProtocolGuid, IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction, IN VOID *NotifyContext OPTIONAL,
                                              OUT VOID **Registration);
/* Listen and Signal are paired by the Name GUID: a signal on a name runs every function listening
   on that name. */
EFI_STATUS EFIAPI EfiNamedEventListen(IN CONST EFI_GUID *Name, IN EFI_TPL NotifyTpl, IN EFI_EVENT_NOTIFY NotifyFunction,
                                      IN CONST VOID *NotifyContext OPTIONAL, OUT VOID *Registration OPTIONAL);
EFI_STATUS EFIAPI EfiNamedEventSignal(IN CONST EFI_GUID *Name);
/* NotifyFunction is optional; without it the event still exists and can be waited on. */
EFI_STATUS EFIAPI EfiCreateEventReadyToBootEx(IN EFI_TPL NotifyTpl, IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                              IN VOID *NotifyContext OPTIONAL, OUT EFI_EVENT *ReadyToBootEvent);
/* A notify function that does nothing, for events created only to be signalled or waited on. */
VOID EFIAPI EfiEventEmptyFunction(IN EFI_EVENT Event, IN VOID *Context);

/* Finds the table row whose Language matches, once Language is found in SupportedLanguages;
   Iso639Language TRUE compares three-letter ISO 639-2 codes, FALSE compares RFC 4646 tags. */
EFI_STATUS EFIAPI LookupUnicodeString2(IN CONST CHAR8 *Language, IN CONST CHAR8 *SupportedLanguages,
                                       IN CONST EFI_UNICODE_STRING_TABLE *UnicodeStringTable,
                                       OUT CHAR16 **UnicodeString, IN BOOLEAN Iso639Language);

/* Value is allocated from pool and must be freed by the caller; Size, when given, receives its
   byte count. */
EFI_STATUS EFIAPI GetVariable2(IN CONST CHAR16 *Name, IN CONST EFI_GUID *Guid, OUT VOID **Value,
                               OUT UINTN *Size OPTIONAL);
/* Same as GetVariable2 with the global variable GUID. */
EFI_STATUS EFIAPI GetEfiGlobalVariable2(IN CONST CHAR16 *Name, OUT VOID **Value, OUT UINTN *Size OPTIONAL);

#endif
