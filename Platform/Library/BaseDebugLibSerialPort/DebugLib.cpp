/** @file
  Debug messages and assertions on the serial port. The port is set up on
  the first message, so modules need no constructor for it.
**/
#include <Base.h>
#include <Library/DebugLib.h>
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

/// Message levels that are printed.
#define DEBUG_PRINT_LEVEL_MASK (DEBUG_ERROR | DEBUG_WARN | DEBUG_INFO | DEBUG_INIT | DEBUG_LOAD)
/// Longest message in characters; longer ones are cut.
#define DEBUG_MESSAGE_MAX_LENGTH 512

STATIC BOOLEAN mSerialPortReady = FALSE;

/**
  Send a terminated message to the serial port, setting the port up first if needed.
**/
STATIC VOID InternalDebugWrite(CONST CHAR8 *Message) {
  if (!mSerialPortReady) {
    SerialPortInitialize();
    mSerialPortReady = TRUE;
  }
  SerialPortWrite((UINT8 *)Message, AsciiStrLen(Message));
}

/**
  Print a debug message if its level is enabled.

  @param[in]  ErrorLevel  DEBUG_* level of the message.
  @param[in]  Format      ASCII format string, followed by its arguments.
**/
VOID EFIAPI DebugPrint(IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[DEBUG_MESSAGE_MAX_LENGTH];
  VA_LIST Marker;

  if (Format == NULL || !DebugPrintLevelEnabled(ErrorLevel)) {
    return;
  }
  VA_START(Marker, Format);
  AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  VA_END(Marker);
  InternalDebugWrite(Buffer);
}

/**
  Report a failed assertion and stop for good.

  @param[in]  FileName     Source file.
  @param[in]  LineNumber   Source line.
  @param[in]  Description  The expression that was false.
**/
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description) {
  CHAR8 Buffer[DEBUG_MESSAGE_MAX_LENGTH];

  AsciiSPrint(Buffer, sizeof(Buffer), "ASSERT %a(%Lu): %a\n", FileName, (UINT64)LineNumber, Description);
  InternalDebugWrite(Buffer);
  CpuDeadLoop();
}

/**
  Report whether messages of a level are printed.

  @param[in]  ErrorLevel  DEBUG_* level.

  @retval TRUE   Some bit of ErrorLevel is enabled.
  @retval FALSE  None is.
**/
BOOLEAN EFIAPI DebugPrintLevelEnabled(IN CONST UINTN ErrorLevel) {
  return (BOOLEAN)((ErrorLevel & DEBUG_PRINT_LEVEL_MASK) != 0);
}
