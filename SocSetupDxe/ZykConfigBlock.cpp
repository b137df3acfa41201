/** @file
  Pushing the options to the processor maker's configuration block: the
  token table (derived from the option table), its write rules, and the hash
  that tells whether the block already holds the current options.
**/
#include <Library/UefiBootServicesTableLib.h>

#include "SocSetupDxe.h"
#include "ZykSetupOptionTable.h"

// Non-const copy, as LocateProtocol requires.
STATIC EFI_GUID mConfigBlockServiceGuid = ZYK_CONFIG_BLOCK_SERVICE_GUID;

// One token write: Width bytes at Offset in the setup buffer go to Token, subject to Rule.
// RuleOffset and RuleValue name a parent byte, and Auto is the value that some rules skip.
typedef struct {
  UINT16 Offset;
  UINT8 Width;
  UINT8 Rule;
  UINT32 Token;
  UINT16 RuleOffset;
  UINT8 RuleValue;
  UINT32 Auto;
} ZYK_TOKEN_ROW;

// Wraps the array so the constexpr builder can return it by value.
typedef struct {
  ZYK_TOKEN_ROW Rows[ZYK_TOKEN_ROWS];
} ZYK_TOKEN_TABLE;

/// The hash row first, then every option row that names a token, in table order.
STATIC constexpr ZYK_TOKEN_TABLE ZykBuildTokenTable() {
  // Value-initialised, so any row the options do not fill stays all zero.
  ZYK_TOKEN_TABLE Table{};
  UINTN Count = 0;
  // Row 0 is the hash row. ZykComputeSetupHash starts at row 1, so the hash never covers itself.
  Table.Rows[Count++] = {ZYK_HASH_OFFSET, ZykToken32, ZykTokenAlways, ZYK_HASH_TOKEN, 0, 0, 0};
  for (const ZYK_SETUP_OPTION &Option : mZykSetupOptions) {
    // Options without a token get no row. Options past ZYK_TOKEN_ROWS would be dropped silently,
    // which the count check below guards against.
    if (Option.TokenWidth != ZykTokenNone && Count < ZYK_TOKEN_ROWS) {
      Table.Rows[Count++] = {Option.Offset,     Option.TokenWidth, Option.TokenRule, Option.Token,
                             Option.RuleOffset, Option.RuleValue,  Option.Auto};
    }
  }
  return Table;
}

STATIC constexpr UINTN ZykCountTokens(UINT8 Width) {
  UINTN Count = 0;
  for (const ZYK_SETUP_OPTION &Option : mZykSetupOptions) {
    Count += Option.TokenWidth == Width ? 1 : 0;
  }
  return Count;
}

// The + 1 counts the hash row: 7 + 113 + 4 + 7 = 131.
static_assert(ZykCountTokens(ZykTokenBoolean) == 7 && ZykCountTokens(ZykToken8) == 113 &&
                  ZykCountTokens(ZykToken16) == 4 && ZykCountTokens(ZykToken32) + 1 == 7,
              "the token table has 131 rows: 7 Boolean, 113 8-bit, 4 16-bit, 7 32-bit");

STATIC constexpr ZYK_TOKEN_TABLE mTokenTable = ZykBuildTokenTable();

// Boolean and 8-bit tokens take one byte, 16-bit tokens two and 32-bit tokens four; any other
// width also takes one.
STATIC UINTN ZykTokenBytes(IN UINT8 Width) {
  return Width == ZykToken32 ? 4 : Width == ZykToken16 ? 2 : 1;
}

STATIC UINT32 ZykTokenValue(IN CONST UINT8 *Buffer, IN CONST ZYK_TOKEN_ROW &Row) {
  return ZykReadValue(Buffer, Row.Offset, ZykTokenBytes(Row.Width));
}

/** Whether the row's rule lets its value through for this buffer. **/
STATIC BOOLEAN ZykTokenAdmitted(IN CONST UINT8 *Buffer, IN CONST ZYK_TOKEN_ROW &Row) {
  UINT32 Value = ZykTokenValue(Buffer, Row);
  // Computed for every row, even for rules that ignore it; the hash row reads Buffer[0].
  BOOLEAN ParentHolds = Buffer[Row.RuleOffset] == Row.RuleValue;

  switch (Row.Rule) {
  case ZykTokenAlways:
    return TRUE;
  // Example: with Auto 0 and an option byte of 0, the token is not written; any other value is.
  case ZykTokenUnlessAuto:
    return Value != Row.Auto;
  case ZykTokenWhileParent:
  case ZykTokenEnabledValue:
  // These three rules need only the parent byte to equal RuleValue.
  case ZykTokenWhenChoice:
    return ParentHolds;
  case ZykTokenWhileParentUnlessAuto:
    return ParentHolds && Value != Row.Auto;
  case ZykTokenEnable:
    return Value != 0;
  case ZykTokenProcessor:
    // Reads ProcessorProgram from the setup header at the start of the buffer.
    return ((CONST ZYK_SETUP_HEADER *)Buffer)->ProcessorProgram == 0;
  // An unknown rule keeps the token from being written.
  default:
    return FALSE;
  }
}

ZYK_CONFIG_BLOCK_SERVICE *ZykLocateConfigBlockService(VOID) {
  ZYK_CONFIG_BLOCK_SERVICE *Service;

  if (EFI_ERROR(gBS->LocateProtocol(&mConfigBlockServiceGuid, NULL, (VOID **)&Service))) {
    return NULL;
  }
  return Service;
}

EFI_STATUS ZykWriteConfigBlockTokens(IN CONST UINT8 *Buffer, IN ZYK_CONFIG_BLOCK_SERVICE *Service) {
  EFI_STATUS Status;

  if (Buffer == NULL || Service == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // On failure nothing is written and Release is not called.
  Status = Service->Acquire(Service);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Its result is not checked.
  Service->SetLevel(Service, ZYK_CONFIG_BLOCK_LEVEL);
  for (const ZYK_TOKEN_ROW &Row : mTokenTable.Rows) {
    if (!ZykTokenAdmitted(Buffer, Row)) {
      continue;
    }
    UINT32 Value = ZykTokenValue(Buffer, Row);
    switch (Row.Width) {
    case ZykTokenBoolean:
      Service->SetBoolean(Service, ZYK_CONFIG_BLOCK_LEVEL, Row.Token, (BOOLEAN)Value);
      break;
    case ZykToken8:
      Service->Set8(Service, ZYK_CONFIG_BLOCK_LEVEL, Row.Token, (UINT8)Value);
      break;
    case ZykToken16:
      Service->Set16(Service, ZYK_CONFIG_BLOCK_LEVEL, Row.Token, (UINT16)Value);
      break;
    // ZykToken32, and any other width, goes through Set32.
    default:
      Service->Set32(Service, ZYK_CONFIG_BLOCK_LEVEL, Row.Token, Value);
      break;
    }
  }
  // Commit comes before Release. The statuses of the setters, Commit and Release are not checked,
  // so success only means that Acquire worked.
  Service->Commit(Service);
  Service->Release(Service);
  return EFI_SUCCESS;
}

// Count must be 1 to 31, because 0 would shift by 32. The hash uses only 15 and 13.
STATIC UINT32 ZykRotateLeft(IN UINT32 Value, IN UINT32 Count) {
  return (Value << Count) | (Value >> (32 - Count));
}

/** One block step of the 32-bit hash. **/
STATIC UINT32 ZykHashStep(IN UINT32 Hash, IN UINT32 Word) {
  // Each word is multiplied, rotated and multiplied again before it is mixed into Hash.
  Word *= 0xCC9E2D51u;
  Word = ZykRotateLeft(Word, 15);
  Word *= 0x1B873593u;
  Hash ^= Word;
  Hash = ZykRotateLeft(Hash, 13);
  return Hash * 5 + 0xE6546B64u;
}

#define ZYK_HASH_SEED 0xACB55EEDu

UINT32 ZykComputeSetupHash(IN CONST UINT8 *Buffer) {
  UINT32 Hash = ZYK_HASH_SEED;

  for (UINTN Index = 1; Index < ZYK_TOKEN_ROWS; Index++) {
    Hash = ZykHashStep(Hash, ZykTokenValue(Buffer, mTokenTable.Rows[Index]));
  }
  // The revision is hashed last, so a revision change alters the hash even when all token values
  // are equal.
  Hash = ZykHashStep(Hash, ZYK_SETUP_REVISION);
  Hash ^= ZYK_TOKEN_ROWS;
  // The final shifts and multiplies spread every input bit across the result.
  Hash ^= Hash >> 16;
  Hash *= 0x85EBCA6Bu;
  Hash ^= Hash >> 13;
  Hash *= 0xC2B2AE35u;
  Hash ^= Hash >> 16;
  // The reset mark must never pass for a genuine hash.
  return Hash == ZYK_CONFIG_BLOCK_RESET_MARK ? ZYK_CONFIG_BLOCK_RESET_MARK + 1 : Hash;
}

VOID ZykSyncConfigBlock(IN OUT UINT8 *Buffer) {
  ZYK_CONFIG_BLOCK_SERVICE *Service;
  ZYK_SETUP_HEADER *Header = (ZYK_SETUP_HEADER *)Buffer;
  UINT8 Flag;
  UINT32 Stored;
  UINT32 Hash;
  EFI_STATUS Status;

  Service = ZykLocateConfigBlockService();
  if (Service == NULL) {
    return;
  }
  Flag = 0;
  Stored = 0;
  // Flag and Stored were preset to zero, so a failed read leaves known values.
  Status = Service->Get32(Service, &Flag, ZYK_HASH_TOKEN, &Stored);
  Hash = ZykComputeSetupHash(Buffer);
  // Skips writing when the block's stored hash token equals the header's ConfigHash.
  if (!EFI_ERROR(Status) && Stored == Header->ConfigHash) {
    return;
  }
  // The fresh hash goes into the header before the tokens are written; the write status is
  // ignored.
  Header->ConfigHash = Hash;
  ZykWriteConfigBlockTokens(Buffer, Service);
}
