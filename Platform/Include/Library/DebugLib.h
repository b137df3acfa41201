/** @file
  Debug messages and assertions, written to the serial port.
**/
#ifndef PLATFORM_LIBRARY_DEBUG_LIB_H_
#define PLATFORM_LIBRARY_DEBUG_LIB_H_

#include <Base.h>

/* Levels are bit flags; DEBUG_PRINT_ERROR_LEVEL_DEFAULT (0x8000004F) holds the other six bits here
   but not DEBUG_VERBOSE, so verbose messages appear only when a module's level adds bit
   0x00400000. */
#define DEBUG_INIT 0x00000001u
#define DEBUG_WARN 0x00000002u
#define DEBUG_LOAD 0x00000004u
#define DEBUG_FS 0x00000008u
#define DEBUG_INFO 0x00000040u
#define DEBUG_VERBOSE 0x00400000u
#define DEBUG_ERROR 0x80000000u

VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);
BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel);

/* Takes its arguments in double parentheses, as in DEBUG((DEBUG_INFO, "%d", N)), so the inner list
   becomes _DEBUG_PRINT's arguments; the do-while makes it act as one statement after an unbraced
   if. */
#define DEBUG(Expression)                                                                                              \
  do {                                                                                                                 \
    _DEBUG_PRINT Expression;                                                                                           \
  } while (FALSE)
/* Format arguments are evaluated only when the level is enabled, so any side effects in them do
   not happen at other levels. */
#define _DEBUG_PRINT(Level, ...)                                                                                       \
  do {                                                                                                                 \
    if (DebugPrintLevelEnabled(Level)) {                                                                               \
      DebugPrint(Level, __VA_ARGS__);                                                                                  \
    }                                                                                                                  \
  } while (FALSE)

/* Expression is evaluated once and stringized for the report; on the host target a failed
   assertion ends the run through the bridge's Halt. */
#define ASSERT(Expression)                                                                                             \
  do {                                                                                                                 \
    if (!(Expression)) {                                                                                               \
      DebugAssert(__FILE__, __LINE__, #Expression);                                                                    \
    }                                                                                                                  \
  } while (FALSE)

/* Reports fixed text rather than the status value, so a message naming the status must come from a
   separate DEBUG call. */
#define ASSERT_EFI_ERROR(StatusParameter)                                                                              \
  do {                                                                                                                 \
    if (EFI_ERROR(StatusParameter)) {                                                                                  \
      DebugAssert(__FILE__, __LINE__, "!EFI_ERROR(Status)");                                                           \
    }                                                                                                                  \
  } while (FALSE)

/* TestSignature is ignored: this is BASE_CR's plain field-to-container step with no signature
   check. */
#define CR(Record, TYPE, Field, TestSignature) BASE_CR(Record, TYPE, Field)

#endif
