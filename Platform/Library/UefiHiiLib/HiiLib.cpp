/** @file
  HII helpers over the HII protocols, located when first needed.
**/
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>

/// Header the browser data is wrapped in before ConfigToBlock, which skips it.
STATIC CONST CHAR16 mDummyConfigHdr[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&";

// Looks the protocol up on every call, with nothing kept between calls, and gives NULL when
// LocateProtocol fails.
STATIC VOID *HiiLocate(IN EFI_GUID *Guid) {
  VOID *Interface;

  if (EFI_ERROR(gBS->LocateProtocol(Guid, NULL, &Interface))) {
    return NULL;
  }
  return Interface;
}

// Builds one package list in a temporary pool buffer and registers it with the HII database. The
// buffer holds a list header with the GUID and the total length, then each variadic package with
// its leading UINT32 length prefix removed, then an end package. The temporary buffer is freed
// whether or not registration succeeds.
EFI_HII_HANDLE EFIAPI HiiAddPackages(IN CONST EFI_GUID *PackageListGuid, IN EFI_HANDLE DeviceHandle OPTIONAL, ...) {
  EFI_HII_DATABASE_PROTOCOL *Database;
  VA_LIST Args;
  CONST UINT8 *Package;
  UINT32 Length;
  UINT8 *List;
  UINT8 *Data;
  EFI_HII_PACKAGE_LIST_HEADER *Header;
  EFI_HII_PACKAGE_HEADER End;
  EFI_HII_HANDLE Handle;

  Database = (EFI_HII_DATABASE_PROTOCOL *)HiiLocate(&gEfiHiiDatabaseProtocolGuid);
  if (Database == NULL || PackageListGuid == NULL) {
    return NULL;
  }

  // Example: prefixes reading 0x24 and 0x14 add 32 and 16 bytes to the 20-byte list header and the
  // 4-byte end header, so the list is 72 bytes.
  Length = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER);
  VA_START(Args, DeviceHandle);
  // The variadic arguments must end with a NULL pointer. Each prefix counts its own four bytes,
  // which is why they are subtracted, and it is read unaligned so no alignment is required.
  for (Package = VA_ARG(Args, CONST UINT8 *); Package != NULL; Package = VA_ARG(Args, CONST UINT8 *)) {
    Length += ReadUnaligned32((CONST UINT32 *)Package) - sizeof(UINT32);
  }
  VA_END(Args);

  List = (UINT8 *)AllocateZeroPool(Length);
  if (List == NULL) {
    return NULL;
  }
  Header = (EFI_HII_PACKAGE_LIST_HEADER *)List;
  CopyGuid(&Header->PackageListGuid, PackageListGuid);
  Header->PackageLength = Length;
  Data = List + sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // This second pass must see the same packages as the sizing pass, because the buffer was
  // allocated from the sizes found there.
  VA_START(Args, DeviceHandle);
  for (Package = VA_ARG(Args, CONST UINT8 *); Package != NULL; Package = VA_ARG(Args, CONST UINT8 *)) {
    UINT32 Size = ReadUnaligned32((CONST UINT32 *)Package) - sizeof(UINT32);
    CopyMem(Data, Package + sizeof(UINT32), Size);
    Data += Size;
  }
  VA_END(Args);
  // This end package is already counted in Length, so it fills exactly the last four bytes of the
  // buffer.
  End.Length = sizeof(EFI_HII_PACKAGE_HEADER);
  End.Type = EFI_HII_PACKAGE_END;
  CopyMem(Data, &End, sizeof(End));

  Handle = NULL;
  // Any failure of NewPackageList is reported as a NULL handle.
  if (EFI_ERROR(Database->NewPackageList(Database, Header, DeviceHandle, &Handle))) {
    Handle = NULL;
  }
  FreePool(List);
  return Handle;
}

// Does nothing when the database protocol is missing or HiiHandle is NULL. The status of
// RemovePackageList is ignored.
VOID EFIAPI HiiRemovePackages(IN EFI_HII_HANDLE HiiHandle) {
  EFI_HII_DATABASE_PROTOCOL *Database;

  Database = (EFI_HII_DATABASE_PROTOCOL *)HiiLocate(&gEfiHiiDatabaseProtocolGuid);
  if (Database != NULL && HiiHandle != NULL) {
    Database->RemovePackageList(Database, HiiHandle);
  }
}

/// Appends Count bytes as lower-case hexadecimal digit pairs.
STATIC CHAR16 *HiiAppendHex(OUT CHAR16 *Out, IN CONST UINT8 *Bytes, IN UINTN Count) {
  // Writes the high nibble first, so 0x3A becomes "3a". Out needs room for 2*Count characters, no
  // terminator is written, and the return value points just past the last digit.
  STATIC CONST CHAR16 Digits[] = u"0123456789abcdef";
  for (UINTN Index = 0; Index < Count; Index++) {
    *Out++ = Digits[Bytes[Index] >> 4];
    *Out++ = Digits[Bytes[Index] & 0xF];
  }
  return Out;
}

/// Appends a name as four lower-case hexadecimal digits per character.
STATIC CHAR16 *HiiAppendName(OUT CHAR16 *Out, IN CONST CHAR16 *Name) {
  for (; *Name != 0; Name++) {
    // The high byte goes first, so u'A' (0x0041) becomes "0041".
    UINT8 Bytes[2] = {(UINT8)(*Name >> 8), (UINT8)(*Name & 0xFF)};
    Out = HiiAppendHex(Out, Bytes, 2);
  }
  return Out;
}

// Copies Text without its terminator and returns the position just after it, so calls can be
// chained.
STATIC CHAR16 *HiiAppendText(OUT CHAR16 *Out, IN CONST CHAR16 *Text) {
  while (*Text != 0) {
    *Out++ = *Text++;
  }
  return Out;
}

// Returns a pool string of the form GUID=<16 GUID bytes in memory order as
// hex>&NAME=<name>&PATH=<device path bytes as hex>. The NAME field is left out when Name is NULL.
// The result is NULL when Guid is NULL, the handle has no device path, or allocation fails.
EFI_STRING EFIAPI HiiConstructConfigHdr(IN CONST EFI_GUID *Guid, IN CONST CHAR16 *Name OPTIONAL,
                                        IN EFI_HANDLE DriverHandle) {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  UINTN PathSize;
  UINTN Length;
  CHAR16 *Header;
  CHAR16 *Out;

  if (Guid == NULL) {
    return NULL;
  }
  DevicePath = DevicePathFromHandle(DriverHandle);
  if (DevicePath == NULL) {
    return NULL;
  }
  // GetDevicePathSize gives 0 for a malformed path, and then the header ends at an empty "&PATH=".
  // Example of the length: Name "Ab" with a 4-byte path gives 5+32+6+8+6+8+1 = 66 characters.
  PathSize = GetDevicePathSize(DevicePath);
  // "GUID=" 32 "&NAME=" 4 per character "&PATH=" 2 per byte, NUL.
  Length = 5 + 32 + (Name != NULL ? 6 + 4 * StrLen(Name) : 0) + 6 + 2 * PathSize + 1;
  // The buffer is zeroed because none of the append helpers writes a terminator, so the final NUL
  // comes from this allocation.
  Header = (CHAR16 *)AllocateZeroPool(Length * sizeof(CHAR16));
  if (Header == NULL) {
    return NULL;
  }
  Out = HiiAppendText(Header, u"GUID=");
  Out = HiiAppendHex(Out, (CONST UINT8 *)Guid, sizeof(EFI_GUID));
  if (Name != NULL) {
    Out = HiiAppendText(Out, u"&NAME=");
    Out = HiiAppendName(Out, Name);
  }
  Out = HiiAppendText(Out, u"&PATH=");
  HiiAppendHex(Out, (CONST UINT8 *)DevicePath, PathSize);
  return Header;
}

/// TRUE when Text at its start equals Expected, letters compared without case.
STATIC BOOLEAN HiiHexEqual(IN CONST CHAR16 *Text, IN CONST CHAR16 *Expected) {
  // Compares only as many characters as Expected has, so Text may go on beyond that. A shorter
  // Text fails at its NUL.
  for (; *Expected != 0; Text++, Expected++) {
    if (CharToUpper(*Text) != CharToUpper(*Expected)) {
      return FALSE;
    }
  }
  return TRUE;
}

// The GUID must be the leading field of ConfigHdr, while NAME= may appear anywhere. Hex digits
// match without regard to case. A NULL Guid or Name skips that check, and a NULL ConfigHdr never
// matches.
BOOLEAN EFIAPI HiiIsConfigHdrMatch(IN CONST EFI_STRING ConfigHdr, IN CONST EFI_GUID *Guid OPTIONAL,
                                   IN CONST CHAR16 *Name OPTIONAL) {
  // Sized for "GUID=", 32 digits and a terminator.
  CHAR16 Expected[5 + 32 + 1];
  CHAR16 *Out;
  CONST CHAR16 *Value;
  UINTN NameLength;

  if (ConfigHdr == NULL) {
    return FALSE;
  }
  if (Guid != NULL) {
    Out = HiiAppendText(Expected, u"GUID=");
    *HiiAppendHex(Out, (CONST UINT8 *)Guid, sizeof(EFI_GUID)) = 0;
    // The "GUID=" prefix must match exactly in case, while the digits are compared ignoring case.
    if (StrnCmp(ConfigHdr, u"GUID=", 5) != 0 || !HiiHexEqual(ConfigHdr, Expected)) {
      return FALSE;
    }
    // The whole field: a longer GUID value that starts with ours names another storage.
    if (ConfigHdr[5 + 32] != u'&' && ConfigHdr[5 + 32] != 0) {
      return FALSE;
    }
  }
  if (Name != NULL) {
    // Only the first "NAME=" in the string is checked.
    Value = StrStr(ConfigHdr, u"NAME=");
    if (Value == NULL) {
      return FALSE;
    }
    Value += 5;
    NameLength = StrLen(Name);
    // Each character is checked as four digits at offset 4*Index. For "Ab" that means "0041" at
    // Value and "0062" at Value+4.
    for (UINTN Index = 0; Index < NameLength; Index++) {
      CHAR16 Digits[5];
      UINT8 Bytes[2] = {(UINT8)(Name[Index] >> 8), (UINT8)(Name[Index] & 0xFF)};
      *HiiAppendHex(Digits, Bytes, 2) = 0;
      if (!HiiHexEqual(Value + 4 * Index, Digits)) {
        return FALSE;
      }
    }
    // The value must end here, so a stored name that merely begins with Name does not match.
    if (Value[4 * NameLength] != u'&' && Value[4 * NameLength] != 0) {
      return FALSE;
    }
  }
  // Reached when every requested field matched, or when both Guid and Name are NULL.
  return TRUE;
}

/// The browser and the routing protocol that every browser-data exchange needs.
STATIC BOOLEAN HiiBrowserServices(OUT EFI_FORM_BROWSER2_PROTOCOL **Browser,
                                  OUT EFI_HII_CONFIG_ROUTING_PROTOCOL **Routing) {
  *Browser = (EFI_FORM_BROWSER2_PROTOCOL *)HiiLocate(&gEfiFormBrowser2ProtocolGuid);
  *Routing = (EFI_HII_CONFIG_ROUTING_PROTOCOL *)HiiLocate(&gEfiHiiConfigRoutingProtocolGuid);
  // Both output pointers are written even when the lookup fails.
  return *Browser != NULL && *Routing != NULL;
}

/// The browser's results for a storage, in a pool buffer; NULL when there are none.
STATIC EFI_STRING HiiBrowserResults(IN EFI_FORM_BROWSER2_PROTOCOL *Browser, IN CONST EFI_GUID *VariableGuid,
                                    IN CONST CHAR16 *VariableName) {
  UINTN Size;
  CHAR16 Probe;
  EFI_STRING Results;
  EFI_STATUS Status;

  // The firmware's browser refuses a null results buffer even when only the size is asked for.
  Size = 0;
  // A one-character buffer with Size 0 is passed; TRUE asks for the browser's data. The only
  // outcome accepted is EFI_BUFFER_TOO_SMALL with Size set to the needed byte count.
  Status = Browser->BrowserCallback(Browser, &Size, &Probe, TRUE, VariableGuid, VariableName);
  if (Status != EFI_BUFFER_TOO_SMALL || Size == 0) {
    return NULL;
  }
  // One extra zeroed CHAR16 guarantees a terminator even when Size does not count one.
  Results = (EFI_STRING)AllocateZeroPool(Size + sizeof(CHAR16));
  if (Results == NULL) {
    return NULL;
  }
  if (EFI_ERROR(Browser->BrowserCallback(Browser, &Size, Results, TRUE, VariableGuid, VariableName))) {
    FreePool(Results);
    return NULL;
  }
  return Results;
}

BOOLEAN EFIAPI HiiGetBrowserData(IN CONST EFI_GUID *VariableGuid OPTIONAL, IN CONST CHAR16 *VariableName OPTIONAL,
                                 IN UINTN BufferSize, OUT UINT8 *Buffer) {
  EFI_FORM_BROWSER2_PROTOCOL *Browser;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing;
  EFI_STRING Results;
  EFI_STRING Response;
  EFI_STRING Progress;
  UINTN Size;
  EFI_STATUS Status;

  if (!HiiBrowserServices(&Browser, &Routing) || Buffer == NULL) {
    return FALSE;
  }
  Results = HiiBrowserResults(Browser, VariableGuid, VariableName);
  if (Results == NULL) {
    return FALSE;
  }
  // sizeof(mDummyConfigHdr) and StrSize each include a NUL, so the buffer has one character to
  // spare.
  Size = sizeof(mDummyConfigHdr) + StrSize(Results);
  Response = (EFI_STRING)AllocateZeroPool(Size);
  if (Response == NULL) {
    FreePool(Results);
    return FALSE;
  }
  StrCpyS(Response, Size / sizeof(CHAR16), mDummyConfigHdr);
  // The dummy header already ends in '&', so a leading '&' in Results is dropped. For example,
  // "&OFFSET=0&WIDTH=4&VALUE=…" is appended as "OFFSET=0&WIDTH=4&VALUE=…".
  StrCatS(Response, Size / sizeof(CHAR16), Results[0] == u'&' ? Results + 1 : Results);
  // Size carries Buffer's capacity into ConfigToBlock. Progress is not examined.
  Size = BufferSize;
  Status = Routing->ConfigToBlock(Routing, Response, Buffer, &Size, &Progress);
  FreePool(Response);
  FreePool(Results);
  return !EFI_ERROR(Status);
}

// Builds a request, either the given element or the whole buffer, behind the dummy header.
// BlockToConfig then turns Buffer into a config response, and everything from "OFFSET=" onward is
// written back to the browser.
BOOLEAN EFIAPI HiiSetBrowserData(IN CONST EFI_GUID *VariableGuid OPTIONAL, IN CONST CHAR16 *VariableName OPTIONAL,
                                 IN UINTN BufferSize, IN CONST UINT8 *Buffer,
                                 IN CONST CHAR16 *RequestElement OPTIONAL) {
  EFI_FORM_BROWSER2_PROTOCOL *Browser;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing;
  // Holds the header with its NUL plus 40 further characters.
  CHAR16 Request[sizeof(mDummyConfigHdr) / sizeof(CHAR16) + 40];
  EFI_STRING Response;
  EFI_STRING Progress;
  EFI_STRING Values;
  UINTN Size;
  EFI_STATUS Status;

  if (!HiiBrowserServices(&Browser, &Routing) || Buffer == NULL) {
    return FALSE;
  }
  StrCpyS(Request, ARRAY_SIZE(Request), mDummyConfigHdr);
  if (RequestElement != NULL) {
    // The length check counts a leading '&' even though it is skipped below, so it rejects one
    // character early.
    if (StrLen(RequestElement) + StrLen(Request) + 1 > ARRAY_SIZE(Request)) {
      return FALSE;
    }
    StrCatS(Request, ARRAY_SIZE(Request), RequestElement[0] == u'&' ? RequestElement + 1 : RequestElement);
  } else {
    // Covers the whole buffer, with the width in hexadecimal. For example, BufferSize 288 gives
    // "OFFSET=0&WIDTH=120".
    UnicodeSPrint(Request + StrLen(mDummyConfigHdr), sizeof(Request) - StrSize(mDummyConfigHdr), u"OFFSET=0&WIDTH=%x",
                  BufferSize);
  }
  Response = NULL;
  // Response is allocated by the routing protocol and freed here.
  Status = Routing->BlockToConfig(Routing, Request, Buffer, BufferSize, &Response, &Progress);
  if (EFI_ERROR(Status) || Response == NULL) {
    return FALSE;
  }
  // The browser takes the values without the routing header.
  Values = StrStr(Response, u"&OFFSET=");
  // Stays EFI_NOT_FOUND when the response has no "&OFFSET=", so the call reports FALSE.
  Status = EFI_NOT_FOUND;
  if (Values != NULL) {
    // Steps past the '&' so the values begin with "OFFSET=".
    Values++;
    Size = StrSize(Values);
    // FALSE makes the browser take the values instead of returning them.
    Status = Browser->BrowserCallback(Browser, &Size, Values, FALSE, VariableGuid, VariableName);
  }
  FreePool(Response);
  return !EFI_ERROR(Status);
}

// Sets String under StringId for each entry of a semicolon-separated language list. The list is
// the one given, or else the package's own list from GetLanguages. The result is StringId only
// when every SetString succeeds, and 0 otherwise.
EFI_STRING_ID EFIAPI HiiSetString(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID StringId, IN CONST EFI_STRING String,
                                  IN CONST CHAR8 *SupportedLanguages OPTIONAL) {
  EFI_HII_STRING_PROTOCOL *Strings;
  CHAR8 *Languages;
  CHAR8 *Language;
  CHAR8 *Next;
  UINTN Size;
  BOOLEAN Done;

  Strings = (EFI_HII_STRING_PROTOCOL *)HiiLocate(&gEfiHiiStringProtocolGuid);
  if (Strings == NULL || HiiHandle == NULL || String == NULL || StringId == 0) {
    return 0;
  }
  if (SupportedLanguages != NULL) {
    // A copy is made because the loop below overwrites each ';' with a NUL.
    Languages = (CHAR8 *)AllocateCopyPool(AsciiStrSize(SupportedLanguages), SupportedLanguages);
  } else {
    Size = 0;
    // This probe with a NULL buffer must return EFI_BUFFER_TOO_SMALL. Any other status returns 0.
    if (Strings->GetLanguages(Strings, HiiHandle, NULL, &Size) != EFI_BUFFER_TOO_SMALL) {
      return 0;
    }
    // The extra zeroed byte guarantees a terminator.
    Languages = (CHAR8 *)AllocateZeroPool(Size + 1);
    if (Languages != NULL && EFI_ERROR(Strings->GetLanguages(Strings, HiiHandle, Languages, &Size))) {
      FreePool(Languages);
      return 0;
    }
  }
  if (Languages == NULL) {
    return 0;
  }
  Done = TRUE;
  // For "en-US;fr-FR", the first pass cuts at ';' and sets "en-US". The second pass stops at the
  // NUL, which ends the loop. An empty list runs no SetString calls and returns StringId.
  for (Language = Languages; *Language != 0; Language = Next) {
    for (Next = Language; *Next != 0 && *Next != ';'; Next++) {
    }
    if (*Next == ';') {
      *Next++ = 0;
    }
    // A failure for one language does not stop the remaining languages from being set.
    if (EFI_ERROR(Strings->SetString(Strings, HiiHandle, StringId, Language, String, NULL))) {
      Done = FALSE;
    }
  }
  FreePool(Languages);
  return Done ? StringId : 0;
}
