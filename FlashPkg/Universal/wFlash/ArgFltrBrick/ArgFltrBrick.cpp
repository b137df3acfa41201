/** @file
  The firmware's switch filter: the command-line check, the configuration
  overrides and the lookup of the filter block in the support query's reply.
**/
#include "ArgFltrBrick.h"

#include "../wFlashConsole.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

namespace {

constexpr UINT32 kMaxBit = 128;
constexpr UINTN kLineBytes = 512;
constexpr UINTN kTokenBytes = 128;

struct FILTER_SWITCH {
  CONST CHAR8 *Name; ///< normalised: lower case, '-' first, cut after ':'
  UINT8 Byte;
  UINT8 Bit;
};

constexpr FILTER_SWITCH kFilterSwitches[] = {
    {"-all", 0, 0},     {"-b", 0, 1},    {"-fm", 0, 2},  {"-fv", 0, 3},  {"-fd", 0, 4},   {"-fe", 0, 5},
    {"-fl", 0, 6},      {"-fp", 0, 7},   {"-fn", 1, 0},  {"-ft:", 1, 1}, {"-pbi:", 1, 2}, {"-e:", 1, 3},
    {"-edt##:", 1, 4},  {"-unvs", 1, 5}, {"-ufc", 1, 6}, {"-alp", 1, 7}, {"-bios", 2, 0}, {"-gbe", 2, 1},
    {"-me", 2, 2},      {"-desc", 2, 3}, {"-pdr", 2, 4}, {"-ec", 3, 1},  {"-ecp", 3, 2},  {"-ecb", 3, 3},
    {"-ecbp", 3, 4},    {"-ab", 4, 0},   {"-ac", 4, 1},  {"-acb", 4, 2}, {"-mc", 4, 3},   {"-mfg", 4, 6},
    {"-skipsbp", 4, 7}, {"-h", 6, 0},    {"-?", 6, 0},   {"-z", 6, 1},   {"-g", 6, 2},    {"-u", 6, 3},
    {"-iv", 6, 4},      {"-pq", 6, 5},   {"-pr", 6, 6},  {"-dc", 6, 7},  {"-n", 7, 0},    {"-r", 7, 1},
    {"-s", 7, 2},
};

/// Region types that keep their force flag when "-ft:" is not permitted: they have switches of their own.
constexpr UINT8 kNamedTypes[] = {
    WFLASH_TYPE_BB_PEI, WFLASH_TYPE_CPU_MICROCODE, WFLASH_TYPE_VARIABLE, WFLASH_TYPE_DXE,
    WFLASH_TYPE_EC,     WFLASH_TYPE_LOGO,          WFLASH_TYPE_PASSWORD, WFLASH_TYPE_OEM_NVS};

/// Types cleared by positions (0,1) to (1,0), in position order.
constexpr UINT8 kTypeByPosition[] = {
    WFLASH_TYPE_BB_PEI, WFLASH_TYPE_CPU_MICROCODE, WFLASH_TYPE_VARIABLE, WFLASH_TYPE_DXE,
    WFLASH_TYPE_EC,     WFLASH_TYPE_LOGO,          WFLASH_TYPE_PASSWORD, WFLASH_TYPE_OEM_NVS};

/// Normalises one token in place: lower case, first '/' to '-', cut after the first ':', "-edt..." to "-edt##:".
VOID NormalizeToken(CHAR8 *Token) {
  // Only the first '/' becomes '-'; later slashes are kept. The scan stops at the first ':', so
  // characters after it are never lower-cased. Example: "/FT:05" becomes "-ft:".
  BOOLEAN SlashDone = FALSE;
  for (UINTN Index = 0; Token[Index] != '\0'; Index++) {
    CHAR8 Char = Token[Index];
    if (Char >= 'A' && Char <= 'Z') {
      Token[Index] = (CHAR8)(Char - 'A' + 'a');
    } else if (Char == '/' && !SlashDone) {
      Token[Index] = '-';
      SlashDone = TRUE;
    } else if (Char == ':') {
      // The terminator goes after the colon, so the colon is kept and any value is dropped.
      // "-ft:05" and "-ft:1A" therefore both match "-ft:". The token is at most 127 characters, so
      // Index + 1 stays inside a 128-byte buffer.
      Token[Index + 1] = '\0';
      break;
    }
  }
  // Every token starting with "-edt", whatever its number, is replaced by the single table name
  // "-edt##:". Token must hold kTokenBytes bytes.
  if (AsciiStrnCmp(Token, "-edt", 4) == 0) {
    AsciiStrCpyS(Token, kTokenBytes, "-edt##:");
  }
}

// The token must match a name exactly; the first match decides. Any token missing from
// kFilterSwitches returns FALSE, even where the filter has no bit for it. Names sharing a
// position, such as "-h" and "-?" at (6,0), are permitted or refused together.
BOOLEAN IsTokenPermitted(CONST UINT8 *Filter, UINT32 Length, CONST CHAR8 *Token) {
  for (CONST FILTER_SWITCH &Switch : kFilterSwitches) {
    if (AsciiStrCmp(Token, Switch.Name) == 0) {
      return IsFilterPositionPermitted(Filter, Length, Switch.Byte, Switch.Bit);
    }
  }
  return FALSE;
}

// Up to WFLASH_FILTER_REFUSED_CHARS bytes are widened to UTF-16, and the terminator is written at
// the stop index. Refused must therefore hold WFLASH_FILTER_REFUSED_CHARS + 1 units.
VOID ReportRefused(CONST CHAR8 *Token, CHAR16 *Refused) {
  UINTN Index = 0;
  for (; Index < WFLASH_FILTER_REFUSED_CHARS && Token[Index] != '\0'; Index++) {
    Refused[Index] = (CHAR16)(UINT8)Token[Index];
  }
  Refused[Index] = u'\0';
}

} // namespace

// A null filter, a byte at or past Length, or a bit above 7 is refused. Example: with Filter[6] =
// 0x08, byte 6 bit 3 ("-u") is permitted and byte 6 bit 4 is not.
BOOLEAN EFIAPI IsFilterPositionPermitted(IN CONST UINT8 *Filter, IN UINT32 Length, IN UINT32 Byte, IN UINT32 Bit) {
  if (Filter == NULL || Bit >= kMaxBit || Byte >= Length || Bit >= 8) {
    return FALSE;
  }
  return (Filter[Byte] & (1u << Bit)) != 0;
}

BOOLEAN EFIAPI FindCommandFilter(IN CONST UINT8 *Reply, IN UINTN Size, OUT CONST UINT8 **Data, OUT UINT32 *Length) {
  // Kept with '#' so that a search never finds the tool's own copy.
  CHAR8 Signature[] = "#CMDFILT";
  Signature[0] = '$';
  *Data = NULL;
  *Length = 0;
  // When FALSE is returned, Data stays NULL and Length stays 0.
  if (Reply == NULL || Size < WFLASH_CMDFILT_HEAD_SIZE) {
    return FALSE;
  }
  // Every byte offset is tried, and the first signature found wins. The loop bound keeps the size
  // field after the signature inside the reply.
  for (UINTN Offset = 0; Offset + WFLASH_CMDFILT_HEAD_SIZE <= Size; Offset++) {
    if (CompareMem(Reply + Offset, Signature, WFLASH_CMDFILT_SIGNATURE_SIZE) != 0) {
      continue;
    }
    UINT32 BlockSize = ReadUnaligned32((CONST UINT32 *)(Reply + Offset + WFLASH_CMDFILT_SIGNATURE_SIZE));
    UINTN Available = Size - Offset - WFLASH_CMDFILT_HEAD_SIZE;
    // BlockSize counts the head, and a BlockSize no larger than the head still returns TRUE with
    // Length 0. The data length is cut to what the reply holds: if 10 bytes follow the head and
    // BlockSize promises 32 data bytes, Length is 10.
    UINTN DataSize = (BlockSize > WFLASH_CMDFILT_HEAD_SIZE) ? BlockSize - WFLASH_CMDFILT_HEAD_SIZE : 0;
    *Data = Reply + Offset + WFLASH_CMDFILT_HEAD_SIZE;
    *Length = (UINT32)((DataSize < Available) ? DataSize : Available);
    return TRUE;
  }
  return FALSE;
}

BOOLEAN EFIAPI ChkFilterTblArgv(IN CONST UINT8 *Filter, IN UINT32 Length, IN CONST CHAR16 *JoinedLine,
                                OUT CHAR16 *Refused) {
  WFLASH_TRACE_ENTER("ChkFilterTblArgv");
  // With no filter data, every switch is permitted and Refused is not written.
  if (Length == 0 || JoinedLine == NULL) {
    WFLASH_TRACE_LEAVE("ChkFilterTblArgv");
    return TRUE;
  }
  CHAR8 Line[kLineBytes];
  UINTN LineLength = 0;
  // Each UTF-16 unit is cut to its low byte. Lines past 511 units are truncated, so tokens beyond
  // that point go unchecked.
  for (; LineLength + 1 < kLineBytes && JoinedLine[LineLength] != u'\0'; LineLength++) {
    Line[LineLength] = (CHAR8)JoinedLine[LineLength];
  }
  Line[LineLength] = '\0';

  UINTN Position = 0;
  // Tokens are split on spaces only, and checking stops at the first refused token.
  while (Position < LineLength) {
    while (Position < LineLength && Line[Position] == ' ') {
      Position++;
    }
    UINTN Start = Position;
    while (Position < LineLength && Line[Position] != ' ') {
      Position++;
    }
    // An empty token here means only trailing spaces remained.
    if (Position == Start) {
      break;
    }
    CHAR8 Token[kTokenBytes];
    UINTN TokenLength = Position - Start;
    if (TokenLength > kTokenBytes - 1) {
      TokenLength = kTokenBytes - 1;
    }
    CopyMem(Token, Line + Start, TokenLength);
    Token[TokenLength] = '\0';
    NormalizeToken(Token);
    if (!IsTokenPermitted(Filter, Length, Token)) {
      ReportRefused(Token, Refused);
      WFLASH_TRACE_LEAVE("ChkFilterTblArgv (Not supported command)");
      return FALSE;
    }
  }
  WFLASH_TRACE_LEAVE("ChkFilterTblArgv");
  return TRUE;
}

BOOLEAN EFIAPI ChkFilterTblIni(IN CONST UINT8 *Filter, IN UINT32 Length, IN OUT WFLASH_SETTINGS *Settings,
                               IN OUT WFLASH_CONFIG *Config) {
  WFLASH_TRACE_ENTER("ChkFilterTblIni");
  if (Length == 0) {
    WFLASH_TRACE_LEAVE("ChkFilterTblIni");
    return TRUE;
  }
  // Denied is also true for positions past Length. A short filter therefore clears everything
  // mapped to its missing bytes.
  auto Denied = [&](UINT32 Byte, UINT32 Bit) { return !IsFilterPositionPermitted(Filter, Length, Byte, Bit); };

  // Settings targets are cleared in the configuration as well, so that recomputing
  // the settings from the configuration later does not bring them back.
  if (Denied(0, 0)) {
    Settings->ForceAll = FALSE;
    Config->ForceAll = FALSE;
  }
  // Position n maps to byte n / 8, bit n % 8. Positions 1 to 7 are byte 0, bits 1 to 7 ("-b" to
  // "-fp"). Position 8 is byte 1, bit 0 ("-fn"), which clears kTypeByPosition[7],
  // WFLASH_TYPE_OEM_NVS.
  for (UINT32 Position = 1; Position <= 8; Position++) {
    if (Denied(Position / 8, Position % 8)) {
      UINT8 Type = kTypeByPosition[Position - 1];
      Settings->ForceType[Type] = FALSE;
      Config->ForceType[Type] = FALSE;
    }
  }
  // Unlike the force and region flags, these positions change only the configuration record.
  if (Denied(1, 5)) {
    Config->UpdateNvStorage = 0;
  }
  if (Denied(1, 6)) {
    Config->UpdateFactoryCopy = 0;
  }
  struct REGION {
    BOOLEAN *Setting;
    BOOLEAN *Config;
  };
  REGION Regions[] = {{&Settings->RegionBios, &Config->RegionBios},
                      {&Settings->RegionGbe, &Config->RegionGbe},
                      {&Settings->RegionMe, &Config->RegionMe},
                      {&Settings->RegionDesc, &Config->RegionDesc},
                      {&Settings->RegionPlatformData, &Config->RegionPlatformData},
                      {&Settings->SkipRegionCheck, &Config->SkipRegionCheck}};
  // Bit i of byte 2 guards Regions[i]. Bits 0 to 4 are "-bios" to "-pdr", and bit 5 guards
  // SkipRegionCheck.
  for (UINT32 Bit = 0; Bit < sizeof(Regions) / sizeof(Regions[0]); Bit++) {
    if (Denied(2, Bit)) {
      *Regions[Bit].Setting = FALSE;
      *Regions[Bit].Config = FALSE;
    }
  }
  // If any of "-ecp", "-ecb" or "-ecbp" (byte 3, bits 2 to 4) is denied, the EC progress bar is
  // forced on.
  for (UINT32 Bit = 2; Bit <= 4; Bit++) {
    if (Denied(3, Bit)) {
      Config->EcProgressBar = 1;
    }
  }
  if (Denied(4, 7)) {
    Config->SkipSecureBootProtectionCheck = 0;
  }
  // Byte 5 has no command-line switch in kFilterSwitches, so these bits act on the configuration
  // alone.
  if (Denied(5, 0)) {
    Config->BatteryCheck = 0;
  }
  if (Denied(5, 1)) {
    Config->AcFlag = 1;
  }
  if (Denied(5, 2)) {
    Config->PlatformCheckFlag = 3;
    Config->PlatformVersionFlag = 0;
  }
  if (Denied(5, 3)) {
    Config->BiosVersionCheckFlag = 2;
    Config->CheckByBios = 0;
    Config->CheckByBiosErrorMessage[0] = '\0';
    Config->BiosVfEnable = 0;
  }
  if (Denied(7, 3)) {
    Config->FlashCompleteAction = 2;
  }
  if (Denied(7, 4)) {
    Config->EnableFlashSecureBiosOverride = 0;
    Config->SecureOverrideAction = 1;
  }
  // When "-ft:" is denied, every force type is cleared except the eight named types. Those are
  // governed by their own positions above. Clearing is repeatable, so the order of these steps
  // does not matter.
  if (Denied(1, 1)) {
    for (UINTN Type = 0; Type < WFLASH_FORCE_TYPE_COUNT; Type++) {
      BOOLEAN Named = FALSE;
      for (UINT8 Kept : kNamedTypes) {
        Named = Named || (Type == Kept);
      }
      if (!Named) {
        Settings->ForceType[Type] = FALSE;
        Config->ForceType[Type] = FALSE;
      }
    }
  }
  WFLASH_TRACE_LEAVE("ChkFilterTblIni");
  // Denied positions only reset values, so the result is always TRUE.
  return TRUE;
}
