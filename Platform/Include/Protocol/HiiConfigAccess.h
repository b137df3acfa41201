/** @file
  HII configuration access protocol: what a driver offers the form browser
  for the storage its forms use.
**/
#ifndef PLATFORM_PROTOCOL_HII_CONFIG_ACCESS_H_
#define PLATFORM_PROTOCOL_HII_CONFIG_ACCESS_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiHii.h>

// Brace-initializer for an EFI_GUID naming the protocol.
#define EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID                                                                            \
  {                                                                                                                    \
    0x330d4706, 0xf2a0, 0x4e4f, {                                                                                      \
      0xa3, 0x69, 0xb6, 0x6f, 0xa8, 0xd5, 0x43, 0x85                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_HII_CONFIG_ACCESS_PROTOCOL EFI_HII_CONFIG_ACCESS_PROTOCOL;

// Values sent to Callback in its Action parameter.
typedef UINTN EFI_BROWSER_ACTION;
// Returned by Callback to tell the browser what to do next.
typedef UINTN EFI_BROWSER_ACTION_REQUEST;

// Sent before a new value is accepted; an error status from Callback refuses the change.
#define EFI_BROWSER_ACTION_CHANGING 0
// Sent after the new value is stored in the browser's copy.
#define EFI_BROWSER_ACTION_CHANGED 1
// Sent when the browser fetches a question's value for display.
#define EFI_BROWSER_ACTION_RETRIEVE 2
// Open and close bracket the time a form is on screen.
#define EFI_BROWSER_ACTION_FORM_OPEN 3
#define EFI_BROWSER_ACTION_FORM_CLOSE 4
// Sent after the browser has submitted the form's values.
#define EFI_BROWSER_ACTION_SUBMITTED 5
// Asks Callback for a question's default under the standard or manufacturing default store.
#define EFI_BROWSER_ACTION_DEFAULT_STANDARD 0x1000
#define EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING 0x1001

// No action needed after Callback returns.
#define EFI_BROWSER_ACTION_REQUEST_NONE 0

/// A question's value as the browser hands it over.
typedef union {
  UINT8 u8;
  // Used for the 16-bit numeric type.
  UINT16 u16;
  UINT32 u32;
  UINT64 u64;
  BOOLEAN b;
  // A string ID; the text itself lives in the HII database.
  EFI_STRING_ID string;
  // Sets the union to 16 bytes, room for any listed member and for time and date values.
  UINT8 raw[16];
} EFI_IFR_TYPE_VALUE;

// Request is a routed request string; Results is allocated by the driver and freed by the caller,
// and Progress points into Request where parsing stopped on error.
typedef EFI_STATUS(EFIAPI *EFI_HII_ACCESS_EXTRACT_CONFIG)(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This,
                                                          IN CONST EFI_STRING Request, OUT EFI_STRING *Progress,
                                                          OUT EFI_STRING *Results);
// Configuration is a routed response string to store; Progress marks where parsing stopped.
typedef EFI_STATUS(EFIAPI *EFI_HII_ACCESS_ROUTE_CONFIG)(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This,
                                                        IN CONST EFI_STRING Configuration, OUT EFI_STRING *Progress);
// Type is the IFR type code that says which Value member is live; Callback may change Value in
// place and sets ActionRequest.
typedef EFI_STATUS(EFIAPI *EFI_HII_ACCESS_FORM_CALLBACK)(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This,
                                                         IN EFI_BROWSER_ACTION Action, IN EFI_QUESTION_ID QuestionId,
                                                         IN UINT8 Type, IN OUT EFI_IFR_TYPE_VALUE *Value,
                                                         OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest);

struct _EFI_HII_CONFIG_ACCESS_PROTOCOL {
  EFI_HII_ACCESS_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_ACCESS_ROUTE_CONFIG RouteConfig;
  EFI_HII_ACCESS_FORM_CALLBACK Callback;
};

extern EFI_GUID gEfiHiiConfigAccessProtocolGuid;

#endif
