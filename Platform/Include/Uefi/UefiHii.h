/** @file
  HII package formats: package headers, string packages and their blocks,
  and the internal form representation (IFR) opcodes a form package holds.
**/
#ifndef PLATFORM_UEFI_HII_H_
#define PLATFORM_UEFI_HII_H_

#include <Uefi/UefiBaseType.h>

// EFI_HII_HANDLE is opaque: callers only pass it back to HII services and never dereference it.
typedef VOID *EFI_HII_HANDLE;
// EFI_STRING points to CHAR16 text ending in a 0 character.
typedef CHAR16 *EFI_STRING;
typedef UINT16 EFI_STRING_ID;
typedef UINT16 EFI_QUESTION_ID;
typedef UINT16 EFI_FORM_ID;
typedef UINT16 EFI_VARSTORE_ID;
typedef UINT16 EFI_DEFAULT_ID;

#pragma pack(push, 1)

/// Every package starts with a 24-bit length and an 8-bit type.
typedef struct {
  // Length counts the whole package, including this 4-byte header, so it cannot exceed 0xFFFFFF
  // bytes. The Length/Type split relies on the compiler allocating bit-fields low-first in one
  // 32-bit unit.
  UINT32 Length : 24;
  UINT32 Type : 8;
} EFI_HII_PACKAGE_HEADER;
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4, "package header layout");

// EFI_HII_PACKAGE_TYPE_ALL works as a filter meaning every type, not as a package's own type.
#define EFI_HII_PACKAGE_TYPE_ALL 0x00
#define EFI_HII_PACKAGE_TYPE_GUID 0x01
#define EFI_HII_PACKAGE_FORMS 0x02
#define EFI_HII_PACKAGE_STRINGS 0x04
#define EFI_HII_PACKAGE_FONTS 0x05
#define EFI_HII_PACKAGE_IMAGES 0x06
#define EFI_HII_PACKAGE_SIMPLE_FONTS 0x07
#define EFI_HII_PACKAGE_DEVICE_PATH 0x08
#define EFI_HII_PACKAGE_KEYBOARD_LAYOUT 0x09
#define EFI_HII_PACKAGE_ANIMATIONS 0x0A
// EFI_HII_PACKAGE_END ends the list of packages in a package list.
#define EFI_HII_PACKAGE_END 0xDF

typedef struct {
  // The size is a 16-byte GUID plus a 4-byte PackageLength, giving the asserted 20. PackageLength
  // covers this header and every package after it.
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;
} EFI_HII_PACKAGE_LIST_HEADER;
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20, "package list header layout");

/// String package header; the RFC 4646 language code (ASCII, NUL-terminated) follows.
typedef struct {
  // The size is 4 + 4 + 4 + 32 + 2 + 1 = 47, counting only the first byte of Language. HdrSize
  // includes the full language string. StringInfoOffset, taken from the package start, locates the
  // first string block.
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;
  CHAR8 Language[1];
} EFI_HII_STRING_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_STRING_PACKAGE_HDR) == 47, "string package header layout");

// Each string block starts with one of these type bytes, and EFI_HII_SIBT_END ends the blocks.
// String ids follow block order from 1. SKIP1 and SKIP2 advance the id by a 1- or 2-byte count,
// and DUPLICATE reuses an earlier id's text.
#define EFI_HII_SIBT_END 0x00
#define EFI_HII_SIBT_STRING_SCSU 0x10
#define EFI_HII_SIBT_STRING_SCSU_FONT 0x11
#define EFI_HII_SIBT_STRINGS_SCSU 0x12
#define EFI_HII_SIBT_STRINGS_SCSU_FONT 0x13
#define EFI_HII_SIBT_STRING_UCS2 0x14
#define EFI_HII_SIBT_STRING_UCS2_FONT 0x15
#define EFI_HII_SIBT_STRINGS_UCS2 0x16
#define EFI_HII_SIBT_STRINGS_UCS2_FONT 0x17
#define EFI_HII_SIBT_DUPLICATE 0x20
#define EFI_HII_SIBT_SKIP2 0x21
#define EFI_HII_SIBT_SKIP1 0x22
#define EFI_HII_SIBT_EXT1 0x30
#define EFI_HII_SIBT_EXT2 0x31
#define EFI_HII_SIBT_EXT4 0x32
#define EFI_HII_SIBT_FONT 0x40

/// Font-change characters: the text between them is drawn with wide glyphs.
#define WIDE_CHAR 0xFFF1
// NARROW_CHAR ends a wide run begun by WIDE_CHAR. Both sit inside the CHAR16 text, so character
// counts include them.
#define NARROW_CHAR 0xFFF0

//
// Internal form representation.
//
typedef struct {
  UINT8 OpCode;
  // Length is the size of the whole opcode, including this header, so at most 127 bytes. Scope set
  // means later opcodes nest until a matching EFI_IFR_END_OP. Both share one byte in
  // compiler-defined bit order.
  UINT8 Length : 7;
  UINT8 Scope : 1;
} EFI_IFR_OP_HEADER;
static_assert(sizeof(EFI_IFR_OP_HEADER) == 2, "IFR op header layout");

typedef struct {
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
} EFI_IFR_STATEMENT_HEADER;

typedef struct {
  EFI_IFR_STATEMENT_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  EFI_VARSTORE_ID VarStoreId;
  union {
    // VarOffset is the question's byte offset into a buffer varstore. VarName is the name's string
    // id for name/value storage.
    EFI_STRING_ID VarName;
    UINT16 VarOffset;
  } VarStoreInfo;
  // The size is 2 + 2 + 2 + 2 + 2 + 1 = 11. Flags takes the EFI_IFR_FLAG_* bits below.
  UINT8 Flags;
} EFI_IFR_QUESTION_HEADER;
static_assert(sizeof(EFI_IFR_QUESTION_HEADER) == 11, "IFR question header layout");

#define EFI_IFR_FORM_OP 0x01
#define EFI_IFR_SUBTITLE_OP 0x02
#define EFI_IFR_TEXT_OP 0x03
#define EFI_IFR_ONE_OF_OP 0x05
#define EFI_IFR_CHECKBOX_OP 0x06
#define EFI_IFR_NUMERIC_OP 0x07
#define EFI_IFR_ONE_OF_OPTION_OP 0x09
#define EFI_IFR_SUPPRESS_IF_OP 0x0A
#define EFI_IFR_FORM_SET_OP 0x0E
#define EFI_IFR_REF_OP 0x0F
#define EFI_IFR_EQ_ID_VAL_OP 0x12
#define EFI_IFR_NOT_OP 0x17
#define EFI_IFR_GRAY_OUT_IF_OP 0x19
#define EFI_IFR_VARSTORE_OP 0x24
#define EFI_IFR_END_OP 0x29
#define EFI_IFR_DEFAULT_OP 0x5B
#define EFI_IFR_DEFAULTSTORE_OP 0x5C
#define EFI_IFR_GUID_OP 0x5F

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_STRING_ID FormSetTitle;
  EFI_STRING_ID Help;
  // Each class GUID counted in Flags adds 16 bytes after this structure. With one class GUID,
  // Header.Length is 23 + 16 = 39.
  UINT8 Flags; ///< Number of class GUIDs that follow (bits 1:0).
} EFI_IFR_FORM_SET;
static_assert(sizeof(EFI_IFR_FORM_SET) == 23, "IFR form set layout");

typedef struct {
  EFI_IFR_OP_HEADER Header;
  UINT16 FormId;
  EFI_STRING_ID FormTitle;
} EFI_IFR_FORM;

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  UINT8 Flags;
} EFI_IFR_SUBTITLE;

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_STRING_ID TextTwo;
} EFI_IFR_TEXT;

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  // FormId names the form in the same form set that the reference opens.
  EFI_FORM_ID FormId;
} EFI_IFR_REF;

/// One-of and numeric share this layout; the range triple follows, sized by Flags.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  // Flags & EFI_IFR_NUMERIC_SIZE sets the width of the minimum, maximum and step values that
  // follow. With EFI_IFR_NUMERIC_SIZE_4 these are three UINT32s, so Header.Length is 14 + 12 = 26.
  UINT8 Flags;
} EFI_IFR_NUMERIC_HEAD;
static_assert(sizeof(EFI_IFR_NUMERIC_HEAD) == 14, "IFR numeric head layout");

/// One-of option; the value, sized by Type, follows.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Option;
  UINT8 Flags;
  // Type sets the value's size: the NUM_SIZE types take 1, 2, 4 or 8 bytes, BOOLEAN takes 1, and
  // STRING takes a 2-byte EFI_STRING_ID.
  UINT8 Type;
} EFI_IFR_ONE_OF_OPTION_HEAD;

/// Default value; the value, sized by Type, follows.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  // DefaultId picks the default store this value belongs to, such as
  // EFI_HII_DEFAULT_CLASS_STANDARD.
  UINT16 DefaultId;
  UINT8 Type;
} EFI_IFR_DEFAULT_HEAD;

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DefaultName;
  UINT16 DefaultId;
} EFI_IFR_DEFAULTSTORE;

/// Buffer storage; the ASCII name follows.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_VARSTORE_ID VarStoreId;
  // The size is 2 + 16 + 2 + 2 = 22. A NUL-terminated name follows, so Header.Length is 22 plus
  // the name's length plus 1. Size is the byte length of the storage.
  UINT16 Size;
} EFI_IFR_VARSTORE_HEAD;
static_assert(sizeof(EFI_IFR_VARSTORE_HEAD) == 22, "IFR varstore layout");

typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  // The condition is true when the question QuestionId currently holds Value. It is used inside
  // suppress-if or gray-out-if scopes.
  UINT16 Value;
} EFI_IFR_EQ_ID_VAL;

/// Framework class and subclass extension: GUID, extended opcode, 16-bit value.
typedef struct {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  // ExtendOpCode is EFI_IFR_EXTEND_OP_CLASS or EFI_IFR_EXTEND_OP_SUBCLASS, and Guid must be
  // EFI_IFR_TIANO_GUID. The size is 2 + 16 + 1 + 2 = 21.
  UINT16 Value;
} EFI_IFR_GUID_CLASS;
static_assert(sizeof(EFI_IFR_GUID_CLASS) == 21, "IFR class extension layout");

#pragma pack(pop)

#define EFI_IFR_FLAG_READ_ONLY 0x01
#define EFI_IFR_FLAG_CALLBACK 0x04
#define EFI_IFR_FLAG_RESET_REQUIRED 0x10

// EFI_IFR_NUMERIC_SIZE masks bits 1:0 of a numeric or one-of Flags. EFI_IFR_DISPLAY masks bits
// 5:4, which select decimal or hex display.
#define EFI_IFR_NUMERIC_SIZE 0x03
#define EFI_IFR_NUMERIC_SIZE_1 0x00
#define EFI_IFR_NUMERIC_SIZE_2 0x01
#define EFI_IFR_NUMERIC_SIZE_4 0x02
#define EFI_IFR_NUMERIC_SIZE_8 0x03
#define EFI_IFR_DISPLAY 0x30
#define EFI_IFR_DISPLAY_UINT_DEC 0x00
#define EFI_IFR_DISPLAY_UINT_HEX 0x20

// These option flags mark which option is the standard default and which is the manufacturing
// default.
#define EFI_IFR_OPTION_DEFAULT 0x10
#define EFI_IFR_OPTION_DEFAULT_MFG 0x20

#define EFI_IFR_TYPE_NUM_SIZE_8 0x00
#define EFI_IFR_TYPE_NUM_SIZE_16 0x01
#define EFI_IFR_TYPE_NUM_SIZE_32 0x02
#define EFI_IFR_TYPE_NUM_SIZE_64 0x03
#define EFI_IFR_TYPE_BOOLEAN 0x04
#define EFI_IFR_TYPE_STRING 0x07

#define EFI_HII_DEFAULT_CLASS_STANDARD 0x0000
#define EFI_HII_DEFAULT_CLASS_MANUFACTURING 0x0001

#define EFI_IFR_EXTEND_OP_CLASS 0x01
#define EFI_IFR_EXTEND_OP_SUBCLASS 0x02

// 0xFFFF in VarOffset means the question has no storage offset.
#define EFI_VAROFFSET_INVALID 0xFFFF

/// Form-set class of the pages a platform's setup front page lists.
#define EFI_HII_PLATFORM_SETUP_FORMSET_GUID                                                                            \
  {                                                                                                                    \
    0x93039971, 0x8545, 0x4b04, {                                                                                      \
      0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e                                                                   \
    }                                                                                                                  \
  }

/// Extension GUID of the class and subclass opcodes.
#define EFI_IFR_TIANO_GUID                                                                                             \
  {                                                                                                                    \
    0x0f0b1735, 0x87a0, 0x4193, {                                                                                      \
      0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce                                                                   \
    }                                                                                                                  \
  }

#endif
