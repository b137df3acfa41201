/** @file
  HII database protocol: package lists by handle.
**/
#ifndef PLATFORM_PROTOCOL_HII_DATABASE_H_
#define PLATFORM_PROTOCOL_HII_DATABASE_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiHii.h>

/* Brace-initializer for an EFI_GUID naming the protocol. */
#define EFI_HII_DATABASE_PROTOCOL_GUID                                                                                 \
  {                                                                                                                    \
    0xef9fc172, 0xa1b2, 0x4693, {                                                                                      \
      0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_HII_DATABASE_PROTOCOL EFI_HII_DATABASE_PROTOCOL;
/* Tells a notify function whether a package is being added, updated or removed. */
typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;

/* PackageGuid is meaningful only for GUID-typed packages; Handle names the package list holding
   Package. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NOTIFY)(IN UINT8 PackageType, IN CONST EFI_GUID *PackageGuid,
                                                    IN CONST EFI_HII_PACKAGE_HEADER *Package, IN EFI_HII_HANDLE Handle,
                                                    IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

/* Adds every package of PackageList and returns the handle that names the list; DriverHandle, when
   given, ties the list to that driver. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NEW_PACK)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                      IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                                      IN EFI_HANDLE DriverHandle OPTIONAL, OUT EFI_HII_HANDLE *Handle);
/* Removes the whole list; Handle is no longer valid after a successful return. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_REMOVE_PACK)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                         IN EFI_HII_HANDLE Handle);
/* Packages in PackageList replace those of the same type in the list named by Handle. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_UPDATE_PACK)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                         IN EFI_HII_HANDLE Handle,
                                                         IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList);
/* HandleBufferLength is in bytes, so three handles on a 64-bit build need 24; a too-small buffer
   returns EFI_BUFFER_TOO_SMALL with the size needed. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_LIST_PACKS)(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN UINT8 PackageType,
                                                        IN CONST EFI_GUID *PackageGuid,
                                                        IN OUT UINTN *HandleBufferLength, OUT EFI_HII_HANDLE *Handle);
/* BufferSize works the same way as in ListPackageLists: too small returns the size needed. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_EXPORT_PACKS)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                          IN EFI_HII_HANDLE Handle, IN OUT UINTN *BufferSize,
                                                          OUT EFI_HII_PACKAGE_LIST_HEADER *Buffer);
/* PackageNotifyFn runs for packages of PackageType, and of PackageGuid when the type is GUID, for
   the events in NotifyType; NotifyHandle is what UnregisterPackageNotify takes. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_REGISTER_NOTIFY)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                             IN UINT8 PackageType, IN CONST EFI_GUID *PackageGuid,
                                                             IN EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                                             IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                             OUT EFI_HANDLE *NotifyHandle);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_UNREGISTER_NOTIFY)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                               IN EFI_HANDLE NotificationHandle);
/* KeyGuidBufferLength is in bytes and a UINT16, unlike the UINTN sizes of the other calls. */
typedef EFI_STATUS(EFIAPI *EFI_HII_FIND_KEYBOARD_LAYOUTS)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                          IN OUT UINT16 *KeyGuidBufferLength,
                                                          OUT EFI_GUID *KeyGuidBuffer);
/* KeyboardLayoutLength is in bytes; the layout is copied into caller storage. */
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_KEYBOARD_LAYOUT)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                        IN CONST EFI_GUID *KeyGuid, IN OUT UINT16 *KeyboardLayoutLength,
                                                        OUT VOID *KeyboardLayout);
/* Makes the layout named by KeyGuid the current one. */
typedef EFI_STATUS(EFIAPI *EFI_HII_SET_KEYBOARD_LAYOUT)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                        IN CONST EFI_GUID *KeyGuid);
/* Returns the driver handle given to NewPackageList for this list. */
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_GET_PACK_HANDLE)(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                             IN EFI_HII_HANDLE PackageListHandle,
                                                             OUT EFI_HANDLE *DriverHandle);

/* Every member is a function pointer, so the order of fields is the call table callers index. */
struct _EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  EFI_HII_FIND_KEYBOARD_LAYOUTS FindKeyboardLayouts;
  EFI_HII_GET_KEYBOARD_LAYOUT GetKeyboardLayout;
  EFI_HII_SET_KEYBOARD_LAYOUT SetKeyboardLayout;
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};

extern EFI_GUID gEfiHiiDatabaseProtocolGuid;

#endif
