/** @file
  Shapes of the setup page's option table and the "KvoSetup" variable it
  describes. One row per stored question; the form package, the string
  package, the default record and the configuration-block token table are
  all derived from the rows, so they cannot disagree.
**/
#ifndef ZYK_SETUP_OPTIONS_H_
#define ZYK_SETUP_OPTIONS_H_

#include <Uefi.h>

/// Vendor GUID of "KvoSetup", of the package list and of the device-path node.
#define ZYK_SETUP_VARIABLE_GUID                                                                                        \
  {                                                                                                                    \
    0x3a997502, 0x647a, 0x4c82, {                                                                                      \
      0x99, 0x8e, 0x52, 0xef, 0x94, 0x86, 0xa2, 0x47                                                                   \
    }                                                                                                                  \
  }

#define ZYK_SETUP_FORMSET_GUID                                                                                         \
  {                                                                                                                    \
    0xb04535e3, 0x3004, 0x4946, {                                                                                      \
      0x9e, 0xb7, 0x14, 0x94, 0x28, 0x98, 0x30, 0x53                                                                   \
    }                                                                                                                  \
  }

#define ZYK_SETUP_VARIABLE_NAME u"KvoSetup"
#define ZYK_SETUP_VARSTORE_NAME "KvoSetup"
#define ZYK_SETUP_VARSTORE_ID 0x5000
#define ZYK_SETUP_VARIABLE_SIZE 1460
#define ZYK_SETUP_VARIABLE_ATTRIBUTES                                                                                  \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

#define ZYK_SETUP_REVISION 0x0271772Fu
#define ZYK_SETUP_DATA_SIZE 436
#define ZYK_SETUP_DEFAULT_HASH 0x3B1CA61Bu

/// Variable header; the option values follow from ZYK_SETUP_FIRST_OPTION.
#pragma pack(push, 1)
typedef struct {
  UINT32 Revision;
  UINT32 DataSize;
  UINT32 ConfigHash;
  UINT16 PlatformValue;
  UINT8 Reserved[18];
  UINT8 ProcessorProgram;
} ZYK_SETUP_HEADER;
#pragma pack(pop)
static_assert(sizeof(ZYK_SETUP_HEADER) == 33, "KvoSetup header layout");
static_assert(__builtin_offsetof(ZYK_SETUP_HEADER, PlatformValue) == 12, "KvoSetup header layout");
static_assert(__builtin_offsetof(ZYK_SETUP_HEADER, ProcessorProgram) == 32, "KvoSetup header layout");

#define ZYK_SETUP_FIRST_OPTION 32

/// Offsets the driver itself reads or writes.
#define ZYK_OFFSET_OC_MODE 53
#define ZYK_OFFSET_CUSTOM_PSTATE0 56
#define ZYK_OFFSET_PSTATE0_FREQ 57
#define ZYK_OFFSET_PSTATE0_VID 61
#define ZYK_OFFSET_SATA_CONTROLLER 226
#define ZYK_OFFSET_SATA_MODE 228

/// Question ids the Callback acts on.
#define ZYK_QUESTION_OC_MODE 0x700D
#define ZYK_QUESTION_CUSTOM_PSTATE0 0x7011
#define ZYK_QUESTION_SATA_CONTROLLER 0x7032

#define ZYK_FIRST_INTERACTIVE_QUESTION 0x7000

typedef enum { ZykOneOf, ZykNumeric } ZYK_QUESTION_KIND;

typedef enum { ZykConditionNone, ZykConditionSuppress, ZykConditionGrayOut } ZYK_CONDITION_KIND;

typedef enum { ZykTokenNone, ZykTokenBoolean, ZykToken8, ZykToken16, ZykToken32 } ZYK_TOKEN_WIDTH;

/// When a row of the token table is pushed to the configuration block.
typedef enum {
  ZykTokenNever,                 ///< Not in the token table.
  ZykTokenAlways,                ///< Always written.
  ZykTokenUnlessAuto,            ///< Unless the value is the option's Auto value.
  ZykTokenWhileParent,           ///< Only while the option at RuleOffset holds RuleValue.
  ZykTokenWhileParentUnlessAuto, ///< Both of the above.
  ZykTokenEnable,                ///< An enable byte: unless it is 0.
  ZykTokenEnabledValue,          ///< The value of an enable byte: only when that byte holds 1.
  ZykTokenWhenChoice,            ///< Only when the selector at RuleOffset holds RuleValue.
  ZykTokenProcessor              ///< Only when ProcessorProgram is 0.
} ZYK_TOKEN_RULE;

#define ZYK_OPTION_HEX 0x01      ///< A numeric shown in hexadecimal.
#define ZYK_OPTION_HAS_AUTO 0x02 ///< A one-of with an "Auto" choice; Auto holds its value.

typedef struct {
  EFI_STRING_ID Label;
  UINT32 Value;
} ZYK_SETUP_CHOICE;

typedef struct {
  UINT16 FormId;
  EFI_STRING_ID Title;
} ZYK_SETUP_FORM;

typedef struct {
  UINT16 FormId;
  UINT16 Target;
  EFI_STRING_ID Prompt;
  EFI_QUESTION_ID QuestionId;
} ZYK_SETUP_REFERENCE;

typedef struct {
  UINT16 FormId;
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
  EFI_STRING_ID TextTwo;
} ZYK_SETUP_TEXT;

typedef struct {
  UINT16 Offset;
  UINT8 Width;
  UINT8 Kind;
  EFI_QUESTION_ID QuestionId;
  UINT16 FormId;
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
  UINT16 FirstChoice;
  UINT8 ChoiceCount;
  UINT8 Flags;
  UINT32 Minimum;
  UINT32 Maximum;
  UINT32 Default;
  UINT32 Auto;
  UINT8 Condition;
  UINT16 ConditionOffset;
  UINT16 ConditionValue;
  UINT32 Token;
  UINT8 TokenWidth;
  UINT8 TokenRule;
  UINT16 RuleOffset;
  UINT8 RuleValue;
} ZYK_SETUP_OPTION;

/// The hash row that leads the token table.
#define ZYK_HASH_TOKEN 0xB331378Eu
#define ZYK_HASH_OFFSET 8

/// Number of rows of the token table, the hash row included.
#define ZYK_TOKEN_ROWS 131

#endif
