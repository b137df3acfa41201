/** @file
  Form browser protocol: showing forms, and the uncommitted values of the
  storage a page is editing.
**/
#ifndef PLATFORM_PROTOCOL_FORM_BROWSER2_H_
#define PLATFORM_PROTOCOL_FORM_BROWSER2_H_

#include <Protocol/HiiConfigAccess.h>
#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiHii.h>

// Brace-initializer for an EFI_GUID naming the protocol.
#define EFI_FORM_BROWSER2_PROTOCOL_GUID                                                                                \
  {                                                                                                                    \
    0xb9d4c360, 0xbcfb, 0x4f9b, {                                                                                      \
      0x92, 0x98, 0x53, 0xc1, 0x36, 0x98, 0x22, 0x58                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_FORM_BROWSER2_PROTOCOL EFI_FORM_BROWSER2_PROTOCOL;

// Screen region, in character cells, that SendForm may draw in.
typedef struct {
  UINTN LeftColumn;
  UINTN RightColumn;
  UINTN TopRow;
  UINTN BottomRow;
} EFI_SCREEN_DESCRIPTOR;

// Handle points at HandleCount HII handles; with FormSetGuid NULL the first form set found is
// shown, and ActionRequest, when given, returns what the user chose on leaving, such as a reset.
typedef EFI_STATUS(EFIAPI *EFI_SEND_FORM2)(IN CONST EFI_FORM_BROWSER2_PROTOCOL *This, IN EFI_HII_HANDLE *Handle,
                                           IN UINTN HandleCount, IN EFI_GUID *FormSetGuid OPTIONAL,
                                           IN EFI_FORM_ID FormId OPTIONAL,
                                           IN CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions OPTIONAL,
                                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest OPTIONAL);
/// Results without routing elements ("OFFSET=...&WIDTH=...&VALUE=...").
typedef EFI_STATUS(EFIAPI *EFI_BROWSER_CALLBACK2)(IN CONST EFI_FORM_BROWSER2_PROTOCOL *This,
                                                  IN OUT UINTN *ResultsDataSize, IN OUT EFI_STRING ResultsData,
                                                  IN BOOLEAN RetrieveData, IN CONST EFI_GUID *VariableGuid OPTIONAL,
                                                  IN CONST CHAR16 *VariableName OPTIONAL);

struct _EFI_FORM_BROWSER2_PROTOCOL {
  EFI_SEND_FORM2 SendForm;
  // With RetrieveData TRUE the browser's uncommitted values are copied into ResultsData; with
  // FALSE ResultsData is written into them. ResultsDataSize is in bytes, and with VariableGuid and
  // VariableName NULL the storage of the current form is used.
  EFI_BROWSER_CALLBACK2 BrowserCallback;
};

extern EFI_GUID gEfiFormBrowser2ProtocolGuid;

#endif
