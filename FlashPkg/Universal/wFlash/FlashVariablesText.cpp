/** @file
  The configuration text as kept in "FlashINISettings".
**/
#include "FlashVariablesText.h"

#include <Library/BaseMemoryLib.h>

namespace {

/// Sections that belong to one run, or to the shell only: never carried into the next boot.
CONST CHAR8 *CONST mLeftOutSections[] = {
    "version",  "fdfile",          "backuprom",          "updateblock",  "flashsecurebiosoverride",
    "option",   "returnerrorcode", "updateextradata",    "updateoemme",  "returncodedefinition",
    "variable", "multi_fd",        "permitflashversion", "passwordcheck"};

/// Whether the section at Text (Length bytes) begins with "[Name]".
BOOLEAN StartsWithHeader(CONST CHAR8 *Text, UINT32 Length, CONST CHAR8 *Name) {
  // The header must sit at the very start of the section and match byte for byte, so these
  // lower-case names only find lower-case headers; e.g. Name "option" matches "[option]" but not
  // "[options]" or "[Option]".
  if (Length == 0 || Text[0] != '[') {
    return FALSE;
  }
  UINT32 At = 1;
  // At indexes Text one ahead of Name because of the leading '['; each step also checks At against
  // Length, so a short section is never read past its end.
  for (; Name[At - 1] != 0; At++) {
    if (At >= Length || Text[At] != Name[At - 1]) {
      return FALSE;
    }
  }
  return At < Length && Text[At] == ']';
}

// Checks the section against all 14 names in turn; a section matches only on its whole header
// name.
BOOLEAN LeftOut(CONST CHAR8 *Section, UINT32 Length) {
  for (UINTN Index = 0; Index < sizeof(mLeftOutSections) / sizeof(mLeftOutSections[0]); Index++) {
    if (StartsWithHeader(Section, Length, mLeftOutSections[Index])) {
      return TRUE;
    }
  }
  return FALSE;
}

/// Offset of the next '[' at or after From, or Length.
UINT32 NextBracket(CONST CHAR8 *Text, UINT32 Length, UINT32 From) {
  while (From < Length && Text[From] != '[') {
    From++;
  }
  return From;
}

// Printable ASCII plus line feed, carriage return and tab; NUL and every byte from 0x7F up count
// as binary.
BOOLEAN IsTextByte(UINT8 Byte) {
  return (Byte >= 0x20 && Byte < 0x7F) || Byte == '\n' || Byte == '\r' || Byte == '\t';
}

} // namespace

UINT32 EFIAPI FilterIniComments(IN CONST CHAR8 *Text, IN UINT32 Length, OUT CHAR8 *Out) {
  UINT32 Written = 0;
  UINT32 LineStart = 0;
  // Only complete lines are copied, so Out grows by at most Length bytes; e.g. "a\n;b\nc" writes
  // "a\n" and returns 2.
  for (UINT32 At = 0; At < Length; At++) {
    if (Text[At] != '\n') {
      continue;
    }
    UINT32 LineLength = At - LineStart + 1;
    // Only the first byte decides: " ;x" is kept, and so is an empty line ("\n").
    if (Text[LineStart] != ';') {
      CopyMem(Out + Written, Text + LineStart, LineLength);
      Written += LineLength;
    }
    LineStart = At + 1;
  }
  return Written;
}

UINT32 EFIAPI KeepStoredIniSections(IN OUT CHAR8 *Text, IN UINT32 Length, OUT CHAR8 *Out) {
  UINT32 Written = 0;
  for (UINT32 Start = NextBracket(Text, Length, 0); Start < Length;) {
    // The search starts at Start + 1 so that the section's own '[' does not end it.
    UINT32 End = NextBracket(Text, Length, Start + 1);
    if (!LeftOut(Text + Start, End - Start)) {
      CopyMem(Out + Written, Text + Start, End - Start);
      Written += End - Start;
    }
    // Kept and left-out sections are both blanked, so afterwards everything from the first '['
    // onward is spaces.
    SetMem(Text + Start, End - Start, ' ');
    Start = End;
  }
  return Written;
}

INI_VARIABLE_CHECK EFIAPI CheckStoredIniText(IN CONST UINT8 *Data, IN UINTN Size) {
  // Size is checked before any byte is read. An empty Size passes the byte scan and ends as
  // IniVariableOtherLayout.
  if (Size > WFLASH_INI_VARIABLE_MAX_SIZE) {
    return IniVariableTooLong;
  }
  for (UINTN At = 0; At < Size; At++) {
    if (!IsTextByte(Data[At])) {
      return IniVariableNotText;
    }
  }
  if (Size == 0 || Data[0] != '[') {
    return IniVariableOtherLayout;
  }
  // Stored headers are lower case.
  for (UINTN At = 1; At < Size && Data[At] != ']' && Data[At] != '\n'; At++) {
    // Only the first header, up to its ']' or line end, is checked for capitals; later headers are
    // not looked at.
    if (Data[At] >= 'A' && Data[At] <= 'Z') {
      return IniVariableOtherLayout;
    }
  }
  return IniVariableOk;
}
