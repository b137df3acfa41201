/** @file
  Runtime library of the flash tool: the formatted-print engine, the console
  print operations built on it and the debug trace facility that the firmware
  call layer and the image code use for diagnostic lines.

  Diagnostic lines look like "[File:Line] Function() message" and are printed
  only while the trace is enabled and the level passes the mask:

    Z4K_DEBUG_TRACE (Z4K_TRACE_ENTER_EXIT, "Enter\n");
    Z4K_DEBUG_TRACE (4, "port %x\n", Port);

  The message format is 8-bit; %s and %S take 8-bit strings here, as with
  Z4KPrintf.
**/
#ifndef LIBZ4K_Z4K_PRINT_H_
#define LIBZ4K_Z4K_PRINT_H_

#include <Uefi.h>

//
// Print-engine flags, one set per call and per directive.
//
#define Z4K_PRINT_LEFT_JUSTIFY 0x0001
#define Z4K_PRINT_PREFIX_SIGN 0x0002
#define Z4K_PRINT_PREFIX_BLANK 0x0004
#define Z4K_PRINT_COMMA 0x0008
#define Z4K_PRINT_LONG 0x0010
#define Z4K_PRINT_ZERO_FILL 0x0020
#define Z4K_PRINT_OUTPUT_WIDE 0x0040
#define Z4K_PRINT_HEX 0x0080
#define Z4K_PRINT_FORMAT_WIDE 0x0100
#define Z4K_PRINT_WIDTH 0x0200
#define Z4K_PRINT_ARGUMENT_WIDE 0x0400
#define Z4K_PRINT_PRECISION 0x0800
#define Z4K_PRINT_REVERSED 0x1000
#define Z4K_PRINT_COUNT_ONLY 0x2000

//
// Debug mask: bits 3:0 are the verbosity level, bits 4 and up are categories.
//
#define Z4K_DEBUG_LEVEL_MASK 0x0000000Fu
#define Z4K_DEBUG_CATEGORY_TIMESTAMP 0x00000040u

//
// Levels the traced operations use.
//
#define Z4K_TRACE_ENTER_EXIT 3
#define Z4K_TRACE_DETAIL 4
#define Z4K_TRACE_MORE_DETAIL 5

/// Fixed-point value printed by %f: bit 63 sign, bits 62..30 integer, bits 29..0 fraction in 10^-9.
typedef UINT64 OrvaneDouble;

/// Where and how Z4KColorPrint writes; -1 in a field keeps the current value.
typedef struct {
  INT32 Foreground;
  INT32 Background;
  INT32 Column;
  INT32 Row;
} Z4K_PRINT_POSITION;

/**
  Format into a buffer.

  @param[out]  Buffer  Output, 8-bit or UTF-16 by Z4K_PRINT_OUTPUT_WIDE; may be NULL with count only.
  @param[in]   Size    Buffer size in characters of the output width.
  @param[in]   Flags   Z4K_PRINT_OUTPUT_WIDE, Z4K_PRINT_FORMAT_WIDE, Z4K_PRINT_COUNT_ONLY.
  @param[in]   Format  Format, 8-bit or UTF-16 by Z4K_PRINT_FORMAT_WIDE.
  @param[in]   Marker  Arguments.

  @return Characters written without the NUL (with count only: the characters that would be written).
**/
UINTN EFIAPI Z4KVSPrint(OUT VOID *Buffer, IN UINTN Size, IN UINTN Flags, IN CONST VOID *Format, IN VA_LIST Marker);

/** Z4KVSPrint with a variable argument list. **/
UINTN EFIAPI Z4KSPrint(OUT VOID *Buffer, IN UINTN Size, IN UINTN Flags, IN CONST VOID *Format, ...);

/**
  Print to the console; %s/%S take 8-bit strings, %p prints as %x, %u as %d.
  Lone line feeds become carriage return + line feed.

  @return Characters formatted, or 0 when the console refused the text.
**/
UINTN EFIAPI Z4KPrintf(IN CONST CHAR8 *Format, ...);

/** Z4KPrintf with an argument list. **/
UINTN EFIAPI Z4KVPrintf(IN CONST CHAR8 *Format, IN VA_LIST Marker);

/** The same text and result as Z4KPrintf (the file target is never enabled). **/
UINTN EFIAPI Z4KDebugPrintf(IN CONST CHAR8 *Format, ...);

/**
  Format into an 8-bit buffer of at least 4096 characters, with the directive
  rewrite of Z4KPrintf.

  @return Characters written.
**/
UINTN EFIAPI Z4KSPrintf(OUT CHAR8 *Buffer, IN CONST CHAR8 *Format, ...);

/** Z4KSPrintf with an explicit size and an argument list. **/
UINTN EFIAPI Z4KVSPrintfN(OUT CHAR8 *Buffer, IN UINTN Size, IN CONST CHAR8 *Format, IN VA_LIST Marker);

/** Print rows of 16 bytes: hex, then the printable characters. **/
VOID EFIAPI Z4KHexDump(IN CONST VOID *Buffer, IN UINTN Length);

/**
  Print at a position with colours; the attribute is restored afterwards.

  @return Characters formatted (texts of at most 255 characters).
**/
UINTN EFIAPI Z4KColorPrint(IN CONST Z4K_PRINT_POSITION *Position, IN CONST CHAR8 *Format, ...);

/** Wait for a key stroke on the console input. **/
EFI_INPUT_KEY EFIAPI Z4KGetKey(VOID);

/** Turn the debug trace on or off. **/
VOID EFIAPI Z4KEnableDebug(IN BOOLEAN Enable);

/**
  Change the debug mask: low nibble replaces the level, values above 15 add
  categories, negative values remove category -N, 0 clears the mask. An
  all-zero mask turns the trace off.
**/
VOID EFIAPI Z4KSetDebugLevel(IN INT32 Level);

/** TRUE when lines of Level pass the effective mask. **/
BOOLEAN EFIAPI Z4KDebugLevelEnabled(IN UINT32 Level);

/** TRUE while the trace is turned on. **/
BOOLEAN EFIAPI Z4KDebugEnabled(VOID);

/** The current mask (tests and the options dump). **/
UINT32 EFIAPI Z4KDebugMask(VOID);

/**
  Print "[File:Line] Function() " and the message when the trace is on and
  Level passes; with the time-stamp category a "[hh:mm:ss] " comes first.

  @param[in]  Level     Trace level (and categories).
  @param[in]  File      Source file path; only its base name is shown.
  @param[in]  Line      Source line.
  @param[in]  Function  Function name.
  @param[in]  Format    8-bit message format, Z4KPrintf rules.
**/
VOID EFIAPI Z4KDebugTrace(IN UINT32 Level, IN CONST CHAR8 *File, IN UINTN Line, IN CONST CHAR8 *Function,
                          IN CONST CHAR8 *Format, ...);

/** Print the time stamp "[hh:mm:ss] " of the trace (only when the stamp category is on). **/
VOID EFIAPI Z4KDebugTimeStamp(VOID);

/**
  The base name of a source path: after the last '\\' or '/', without the
  extension. Writes at most Size - 1 characters and a NUL.
**/
VOID EFIAPI Z4KSourceBaseName(IN CONST CHAR8 *Path, OUT CHAR8 *Name, IN UINTN Size);

#define Z4K_DEBUG_TRACE(Level, ...) Z4KDebugTrace((Level), __FILE__, __LINE__, __func__, __VA_ARGS__)

#endif
