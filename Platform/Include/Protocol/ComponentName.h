/** @file
  Component name protocols (ISO 639-2 and RFC 4646 language forms share one layout).
**/
#ifndef PLATFORM_PROTOCOL_COMPONENT_NAME_H_
#define PLATFORM_PROTOCOL_COMPONENT_NAME_H_

#include <Uefi/UefiBaseType.h>

// Protocol whose language strings are three-letter ISO 639-2 codes.
#define EFI_COMPONENT_NAME_PROTOCOL_GUID                                                                               \
  {                                                                                                                    \
    0x107a772c, 0xd5e1, 0x11d4, {                                                                                      \
      0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d                                                                   \
    }                                                                                                                  \
  }
// Protocol whose language strings are RFC 4646 tags; the layout is the same as the older protocol.
#define EFI_COMPONENT_NAME2_PROTOCOL_GUID                                                                              \
  {                                                                                                                    \
    0x6a7a5cff, 0xe8d9, 0x4f70, {                                                                                      \
      0xba, 0xda, 0x75, 0xab, 0x30, 0x25, 0xce, 0x14                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_COMPONENT_NAME_PROTOCOL EFI_COMPONENT_NAME_PROTOCOL;

// Language must be one of SupportedLanguages; DriverName comes back pointing at a string the
// driver keeps, so the caller does not free it.
typedef EFI_STATUS(EFIAPI *EFI_COMPONENT_NAME_GET_DRIVER_NAME)(IN EFI_COMPONENT_NAME_PROTOCOL *This, IN CHAR8 *Language,
                                                               OUT CHAR16 **DriverName);
// With ChildHandle NULL the name of the controller itself is asked for; otherwise the name of that
// child of the controller.
typedef EFI_STATUS(EFIAPI *EFI_COMPONENT_NAME_GET_CONTROLLER_NAME)(IN EFI_COMPONENT_NAME_PROTOCOL *This,
                                                                   IN EFI_HANDLE ControllerHandle,
                                                                   IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                   IN CHAR8 *Language, OUT CHAR16 **ControllerName);

struct _EFI_COMPONENT_NAME_PROTOCOL {
  EFI_COMPONENT_NAME_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME_GET_CONTROLLER_NAME GetControllerName;
  // For the older GUID this is a run of three-letter codes with no separator; for the second GUID
  // it is a semicolon-separated list of RFC 4646 tags.
  CHAR8 *SupportedLanguages;
};
// Both protocols share this one structure; only the GUID and the form of the language strings tell
// them apart, so code reading the fields must know which GUID it opened.
typedef EFI_COMPONENT_NAME_PROTOCOL EFI_COMPONENT_NAME2_PROTOCOL;
typedef EFI_COMPONENT_NAME_GET_DRIVER_NAME EFI_COMPONENT_NAME2_GET_DRIVER_NAME;
typedef EFI_COMPONENT_NAME_GET_CONTROLLER_NAME EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME;

/// One row of a driver's name table; the table ends with a row whose Language is null.
typedef struct {
  // May name several languages in the same form as SupportedLanguages; LookupUnicodeString2 stops
  // at the row where this is null.
  CHAR8 *Language;
  // The name returned for any language listed in Language.
  CHAR16 *UnicodeString;
} EFI_UNICODE_STRING_TABLE;

// Pass these to boot services to locate or install the two protocols.
extern EFI_GUID gEfiComponentNameProtocolGuid;
extern EFI_GUID gEfiComponentName2ProtocolGuid;

#endif
