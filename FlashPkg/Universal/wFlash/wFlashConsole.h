/** @file
  Console messages, prompts, progress displays and the log file of the
  flash engine. All user-visible text of the engine goes through these.
**/
#ifndef FLASHPKG_WFLASH_CONSOLE_H_
#define FLASHPKG_WFLASH_CONSOLE_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>

//
// Log levels used by the engine.
//
#define WFLASH_LOG_ERROR 0
#define WFLASH_LOG_TRACE 2
#define WFLASH_LOG_DETAIL 4
#define WFLASH_LOG_LEVEL_MAX 4

/// Formatting buffer of the conditional console operations and of the log (2048 bytes).
#define WFLASH_MESSAGE_CHARS 1024
/// Longest text sent to the log or the serial port.
#define WFLASH_NARROW_TEXT_CHARS 255

#define WFLASH_DEFAULT_LOG_NAME u"OrvaneFlash.Log"

//
// Text attributes.
//
#define WFLASH_ATTRIBUTE_WARNING 0x4F
#define WFLASH_ATTRIBUTE_NORMAL 0x0F
#define WFLASH_ATTRIBUTE_BAR_CELL 0x01

/// Columns of banners and boxes.
#define WFLASH_SCREEN_COLUMNS 80
#define WFLASH_BAR_CELLS 50

//
// Power status from the firmware.
//
#define WFLASH_POWER_NO_AC 1u
#define WFLASH_POWER_NO_BATTERY 2u
#define WFLASH_POWER_LOW_BATTERY 4u

/// Message slots of the configuration used by the displays.
#define WFLASH_MESSAGE_WARNING_BANNER 3
#define WFLASH_MESSAGE_NO_AC 4
#define WFLASH_MESSAGE_NO_BATTERY 6
#define WFLASH_MESSAGE_LOW_BATTERY 7

/// Default speaker frequency (Hz).
#define WFLASH_DEFAULT_BEEP_FREQUENCY 440

/** Progress-style text: not hosted, not quiet; serial port in summarized display. **/
VOID EFIAPI ShowProgressText(IN CONST CHAR16 *Format, ...);
/** Message text: not hosted; serial port in summarized display. **/
VOID EFIAPI ShowMessage(IN CONST CHAR16 *Format, ...);
/** Debug text: debug flag set and not hosted; serial port in summarized display. **/
VOID EFIAPI ShowDebugMessage(IN CONST CHAR16 *Format, ...);
/** The reason a run is refused: shown as ShowMessage shows, and kept in the log at the error level. **/
VOID EFIAPI ShowRefusal(IN CONST CHAR16 *Format, ...);
/** Append to the log when it is open and Level is not above the configured level. **/
VOID EFIAPI WriteLog(IN UINT8 Level, IN CONST CHAR16 *Format, ...);
/** Real-time clock stamp in the log: date and/or time. **/
VOID EFIAPI WriteTimeStamp(IN UINT8 Level, IN BOOLEAN Date, IN BOOLEAN Time);

/** Entry trace line of an engine operation (log level 2, console with the debug flag). **/
VOID EFIAPI TraceEnter(IN CONST CHAR8 *Message, IN CONST CHAR8 *File, IN UINTN Line, IN CONST CHAR8 *Function);
/** Exit trace line of an engine operation. **/
VOID EFIAPI TraceLeave(IN CONST CHAR8 *Message, IN CONST CHAR8 *File, IN UINTN Line, IN CONST CHAR8 *Function);

#define WFLASH_TRACE_ENTER(Message) TraceEnter((Message), __FILE__, __LINE__, __func__)
#define WFLASH_TRACE_LEAVE(Message) TraceLeave((Message), __FILE__, __LINE__, __func__)

/** Wait for a key, bracketed by firmware hook points 5 and 6. **/
EFI_INPUT_KEY EFIAPI WaitForKey(VOID);
/** Wait for a key and answer whether it was Y or y. **/
BOOLEAN EFIAPI WaitForYes(VOID);

/**
  Open the log from the settings: level, path (working directory and the
  name with "Driver" before its last '.'), append position. Failures leave
  the log closed.
**/
VOID EFIAPI OpenLogFile(VOID);
/** Close the log and its directory. **/
VOID EFIAPI CloseLogFile(VOID);
/** The log file name for a configured name: "Driver" inserted before the last '.'. **/
VOID EFIAPI BuildLogFileName(IN CONST CHAR16 *Name, OUT CHAR16 *Result, IN UINTN ResultChars);

/** The version banner; Extended adds ".00" to the version. **/
VOID EFIAPI ShowVersionBanner(IN BOOLEAN Extended);
/** "For example:" line with the front-end's arguments. **/
VOID EFIAPI ShowUsageExample(VOID);
/** The red power warning banner. **/
VOID EFIAPI ShowPowerWarningBanner(VOID);
/**
  Check the power status against the AC and battery settings and show the box
  for a problem.

  @param[in]  PowerStatus  Byte 0 AC, byte 1 battery present, byte 2 required %, byte 3 actual %.

  @retval TRUE   No problem.
  @retval FALSE  A box was shown.
**/
BOOLEAN EFIAPI CheckPowerStatus(IN UINT32 PowerStatus);

/** One step of the whole-file reading display (called after each 256 KiB). **/
VOID EFIAPI ShowReadProgress(VOID);
/** End the reading display. **/
VOID EFIAPI EndReadProgress(VOID);
/** Base address and total size of a block-writing phase; clears the display. **/
VOID EFIAPI StartBlockProgress(IN UINT32 Base, IN UINT32 Total);
/** Block-writing display, called before each block. **/
VOID EFIAPI ShowBlockProgress(IN UINT32 Address, IN UINT32 Size);
/** Text-only progress of summarized display. **/
VOID EFIAPI ShowTextProgress(IN UINT32 Address, IN UINT32 Size);

/** PC speaker on at Frequency Hz (0 uses the default). **/
VOID EFIAPI SpeakerOn(IN UINT32 Frequency);
/** PC speaker off. **/
VOID EFIAPI SpeakerOff(VOID);

#endif
