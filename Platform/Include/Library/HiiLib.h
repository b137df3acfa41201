/** @file
  HII helpers: package lists, configuration headers and the browser's
  uncommitted values.
**/
#ifndef PLATFORM_LIBRARY_HII_LIB_H_
#define PLATFORM_LIBRARY_HII_LIB_H_

#include <Uefi.h>
#include <Uefi/UefiHii.h>

/**
  Register a package list made of the given length-prefixed package arrays
  (a NULL-terminated argument list).

  @return The new HII handle, or NULL when the list could not be added.
**/
EFI_HII_HANDLE EFIAPI HiiAddPackages(IN CONST EFI_GUID *PackageListGuid, IN EFI_HANDLE DeviceHandle OPTIONAL, ...);

/** Remove a package list added with HiiAddPackages. **/
VOID EFIAPI HiiRemovePackages(IN EFI_HII_HANDLE HiiHandle);

/**
  Build "GUID=...&NAME=...&PATH=..." for a storage (hexadecimal digits in
  lower case; NAME is left out when Name is NULL).

  @return A pool string the caller frees, or NULL.
**/
EFI_STRING EFIAPI HiiConstructConfigHdr(IN CONST EFI_GUID *Guid, IN CONST CHAR16 *Name OPTIONAL,
                                        IN EFI_HANDLE DriverHandle);

/** TRUE when ConfigHdr names this GUID and name (either may be NULL: not checked). **/
BOOLEAN EFIAPI HiiIsConfigHdrMatch(IN CONST EFI_STRING ConfigHdr, IN CONST EFI_GUID *Guid OPTIONAL,
                                   IN CONST CHAR16 *Name OPTIONAL);

/** Read the browser's uncommitted values of a storage into Buffer. **/
BOOLEAN EFIAPI HiiGetBrowserData(IN CONST EFI_GUID *VariableGuid OPTIONAL, IN CONST CHAR16 *VariableName OPTIONAL,
                                 IN UINTN BufferSize, OUT UINT8 *Buffer);

/** Hand Buffer to the browser as the storage's uncommitted values (RequestElement NULL: all of it). **/
BOOLEAN EFIAPI HiiSetBrowserData(IN CONST EFI_GUID *VariableGuid OPTIONAL, IN CONST CHAR16 *VariableName OPTIONAL,
                                 IN UINTN BufferSize, IN CONST UINT8 *Buffer, IN CONST CHAR16 *RequestElement OPTIONAL);

/**
  Set a string in the given languages (a ";"-separated list), or in every
  language of the package list when SupportedLanguages is NULL.

  @return StringId, or 0 on failure.
**/
EFI_STRING_ID EFIAPI HiiSetString(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID StringId, IN CONST EFI_STRING String,
                                  IN CONST CHAR8 *SupportedLanguages OPTIONAL);

#endif
