/** @file
  Console messages, prompts, banners, boxes, progress displays and the log
  file of the flash engine. Three run modes shape the output: quiet (no
  progress-style text), summarized display (8-bit text to the serial port)
  and hosted (the firmware shows progress; only errors reach the console).
**/
#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Z4KPrint.h>
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

CONST CHAR16 mBoxRule[] = u"#==============================================================================#";
CONST CHAR16 mBoxBlankLine[] = u"                                                                                ";
CONST CHAR16 mVersionFormat[] = u"%s.%s";
CONST CHAR16 mNotice[] = u"Copyright (C) Orvane Corporation. All rights reserved.";

constexpr UINTN kWrapChars = 76;
constexpr UINTN kBannerColumns = 79;
constexpr UINTN kBannerMessageChars = 80;
constexpr UINTN kLogPathChars = 256;
constexpr UINTN kReadDotsPerTrail = 5;
constexpr INT32 kBarFirstTallRow = 22;
constexpr INT32 kBarLastTallRow = 24;
constexpr INT32 kBarTopRow = 21;
constexpr UINTN kBarPercentColumn = 65;
constexpr UINT8 kHookPercentStep = 5;
constexpr UINT32 kProgressReportCode = 1;

constexpr UINT32 kPitFrequency = 1193180;
constexpr UINT16 kPitCommandPort = 0x43;
constexpr UINT16 kPitChannel2Port = 0x42;
constexpr UINT8 kPitChannel2Square = 0xB6;
constexpr UINT16 kSpeakerPort = 0x61;
constexpr UINT8 kSpeakerBits = 0x03;

WFLASH_SETTINGS &Settings() {
  return gFlash.Settings;
}

BOOLEAN Summarized() {
  return Settings().SummarizeDisplay;
}

/// Console write; lone line feeds get their carriage return, as the shell's print does.
VOID ConsoleWrite(CONST CHAR16 *Text) {
  // Twice the message size so that each added carriage return still fits; text past that is cut
  // without notice.
  CHAR16 Expanded[WFLASH_MESSAGE_CHARS * 2];
  UINTN Out = 0;
  // With no console output nothing is written and no error is returned.
  if (gST == NULL || gST->ConOut == NULL) {
    return;
  }
  // The bound Out + 2 leaves room for a carriage return, the character and the terminator, so
  // Expanded always stays terminated.
  for (UINTN Index = 0; Text[Index] != 0 && Out + 2 < ARRAY_SIZE(Expanded); Index++) {
    // Only a line feed without a preceding carriage return gains one: "a\nb" becomes "a\r\nb",
    // while "a\r\nb" passes unchanged.
    if (Text[Index] == u'\n' && (Index == 0 || Text[Index - 1] != u'\r')) {
      Expanded[Out++] = u'\r';
    }
    Expanded[Out++] = Text[Index];
  }
  Expanded[Out] = 0;
  gST->ConOut->OutputString(gST->ConOut, Expanded);
}

/// Low byte of each unit, at most 255 characters.
UINTN Narrow(CONST CHAR16 *Text, CHAR8 *Narrowed) {
  UINTN Count = 0;
  // Stops after WFLASH_NARROW_TEXT_CHARS characters, so callers size Narrowed with one extra
  // element for the terminator. Characters above 0xFF keep only their low byte, so U+2588 becomes
  // 0x88.
  while (Text[Count] != 0 && Count < WFLASH_NARROW_TEXT_CHARS) {
    Narrowed[Count] = (CHAR8)(Text[Count] & 0xFF);
    Count++;
  }
  Narrowed[Count] = 0;
  return Count;
}

/// Console, or the serial port in summarized display.
VOID Emit(CONST CHAR16 *Text) {
  // In summarized display the text goes out as 8-bit bytes on the serial port and the console is
  // not touched.
  if (Summarized()) {
    CHAR8 Narrowed[WFLASH_NARROW_TEXT_CHARS + 1];
    UINTN Count = Narrow(Text, Narrowed);
    SerialPortWrite((UINT8 *)Narrowed, Count);
    return;
  }
  ConsoleWrite(Text);
}

VOID EmitFormatted(CONST CHAR16 *Format, VA_LIST Marker) {
  CHAR16 Text[WFLASH_MESSAGE_CHARS];
  // The size is given in bytes, so the formatted text is cut to WFLASH_MESSAGE_CHARS - 1
  // characters.
  UnicodeVSPrint(Text, sizeof(Text), Format, Marker);
  Emit(Text);
}

BOOLEAN ProgressAllowed() {
  // Either hosted mode or the quiet setting suppresses everything sent through ShowProgressText.
  return !gFlash.Hosted && !Settings().Quiet;
}

VOID SetAttribute(UINTN Attribute) {
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->SetAttribute(gST->ConOut, Attribute);
  }
}

VOID MoveCursor(INT32 Column, INT32 Row) {
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->SetCursorPosition(gST->ConOut, (UINTN)Column, (UINTN)Row);
  }
}

// Reports column 0, row 0 when there is no console mode to read.
VOID CursorPosition(INT32 *Column, INT32 *Row) {
  *Column = 0;
  *Row = 0;
  if (gST != NULL && gST->ConOut != NULL && gST->ConOut->Mode != NULL) {
    *Column = gST->ConOut->Mode->CursorColumn;
    *Row = gST->ConOut->Mode->CursorRow;
  }
}

// Each unit goes through ShowProgressText, so quiet and hosted modes print none of the repeats.
VOID RepeatText(CONST CHAR16 *Unit, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    ShowProgressText(u"%s", Unit);
  }
}

VOID SendHooks(UINT8 Percent) {
  ReportStatusHook(kProgressReportCode, Percent);
  ShowProgressHook(Percent);
}

/// Hosted or not: new percentages that are multiples of 5 go to the firmware.
VOID ReportPercent(UINT8 Percent) {
  WFLASH_PROGRESS &Progress = gFlash.Progress;
  // Only a rising percentage counts, and StartBlockProgress resets LastPercent to 0. The sequence
  // 3, 5, 7, 10 sends hooks for 5 and 10, and a repeated 10 sends nothing.
  if (Percent > Progress.LastPercent) {
    Progress.LastPercent = Percent;
    if (Percent % kHookPercentStep == 0) {
      SendHooks(Percent);
    }
  }
}

UINT8 PercentDone(UINT32 Address, UINT32 Size) {
  WFLASH_PROGRESS &Progress = gFlash.Progress;
  // Bytes covered from Base through the end of this block. The 64-bit sum keeps Address + Size
  // from wrapping at 4 GiB.
  UINT64 Done = (UINT64)Address + Size - Progress.Base;
  UINT64 Percent;
  if (Progress.Total == 0) {
    return 100;
  }
  // A total under 100 bytes would divide by zero with total / 100.
  Percent = (Progress.Total >= 100) ? Done / (Progress.Total / 100) : Done * 100 / Progress.Total;
  // For Total 1000 and Done 250 the divisor is 10, giving 25. Any result above 100 is clamped to
  // 100.
  return (UINT8)((Percent > 100) ? 100 : Percent);
}

/**
  One wrapped line of a configured text: "# " + 76 characters + " #".
**/
VOID WrapText(CONST CHAR8 *Text) {
  CHAR8 Chunk[kWrapChars + 1];
  CHAR8 Padding[kWrapChars + 1];
  UINTN Length = AsciiStrLen(Text);
  UINTN Start = 0;

  // Full 76-character chunks come first. A 170-character text gives two full lines (152
  // characters), then 18 characters padded with 58 spaces. An empty text prints nothing.
  while (Length - Start > kWrapChars) {
    CopyMem(Chunk, &Text[Start], kWrapChars);
    Chunk[kWrapChars] = 0;
    ShowProgressText(u"# %a #", Chunk);
    Start += kWrapChars;
  }
  if (Length > Start) {
    UINTN Rest = Length - Start;
    CopyMem(Chunk, &Text[Start], Rest);
    Chunk[Rest] = 0;
    // The padding brings the last line to the same 76 characters as the full ones.
    SetMem(Padding, kWrapChars - Rest, ' ');
    Padding[kWrapChars - Rest] = 0;
    ShowProgressText(u"# %a%a #", Chunk, Padding);
  }
}

/// Replace every Token in Text by Value in decimal.
VOID ReplaceToken(CONST CHAR8 *Text, CONST CHAR8 *Token, UINT32 Value, CHAR8 *Result, UINTN ResultChars) {
  // Twelve characters hold the ten digits of any UINT32 plus the terminator.
  CHAR8 Number[12];
  UINTN TokenLength = AsciiStrLen(Token);
  UINTN Out = 0;
  AsciiSPrint(Number, sizeof(Number), "%d", Value);
  // The token is tested at every position and skipped whole on a match. "%BatteryBound%%" with 30
  // gives "30%". Output stops when Result is full and is always terminated.
  for (UINTN In = 0; Text[In] != 0 && Out + 1 < ResultChars;) {
    if (AsciiStrnCmp(&Text[In], Token, TokenLength) == 0) {
      for (UINTN Digit = 0; Number[Digit] != 0 && Out + 1 < ResultChars; Digit++) {
        Result[Out++] = Number[Digit];
      }
      In += TokenLength;
      continue;
    }
    Result[Out++] = Text[In++];
  }
  Result[Out] = 0;
}

VOID BoxEnd() {
  // Restores the normal colour after a box drawn in the warning attribute.
  SetAttribute(WFLASH_ATTRIBUTE_NORMAL);
  ShowProgressText(u"\r\n");
}

VOID ShowErrorBox() {
  ShowProgressText(u"%s", mBoxBlankLine);
  ShowProgressText(u"#==================================== ERROR ===================================#");
  ShowProgressText(u"#                                                                              #");
  ShowProgressText(u"#                         System must plug-in AC cord                          #");
  // "%%" prints as a single percent sign.
  ShowProgressText(u"#                and DC capacity should over 20%% during flash BIOS             #");
  ShowProgressText(u"#                                                                              #");
  ShowProgressText(u"#==============================================================================#");
}

VOID ShowTextBox(CONST CHAR16 *Title, CONST CHAR8 *Text) {
  ShowProgressText(u"%s", mBoxBlankLine);
  ShowProgressText(u"%s", mBoxRule);
  ShowProgressText(u"%s", Title);
  WrapText(Text);
  ShowProgressText(u"%s", mBoxRule);
}

VOID ShowCombinedBox(UINT8 Required) {
  ShowProgressText(u"%s", mBoxBlankLine);
  ShowProgressText(u"%s", mBoxRule);
  ShowProgressText(u"#                 Warning: No AC Connected or Battery Too Low                  #");
  ShowProgressText(u"# This process requires AC power and a %d%% full battery to avoid accidental    #", Required);
  ShowProgressText(u"# power-off during update.                                                     #");
  ShowProgressText(u"%s", mBoxRule);
}

/// Message string N of the configuration ([MessageStringTable] messagestringN).
CONST CHAR8 *ConfigMessage(UINTN Number) {
  // Number counts from 1: message 1 is Message[0].
  return gFlash.Settings.Message[Number - 1];
}

} // namespace

// Progress-style text is dropped when quiet or hosted.
VOID EFIAPI ShowProgressText(IN CONST CHAR16 *Format, ...) {
  VA_LIST Marker;
  if (!ProgressAllowed()) {
    return;
  }
  VA_START(Marker, Format);
  EmitFormatted(Format, Marker);
  VA_END(Marker);
}

// Unlike progress text, this is shown in quiet mode too; only hosted mode drops it.
VOID EFIAPI ShowMessage(IN CONST CHAR16 *Format, ...) {
  VA_LIST Marker;
  if (gFlash.Hosted) {
    return;
  }
  VA_START(Marker, Format);
  EmitFormatted(Format, Marker);
  VA_END(Marker);
}

VOID EFIAPI ShowDebugMessage(IN CONST CHAR16 *Format, ...) {
  VA_LIST Marker;
  // Needs the debug setting and a non-hosted run.
  if (!gFlash.Settings.Debug || gFlash.Hosted) {
    return;
  }
  VA_START(Marker, Format);
  EmitFormatted(Format, Marker);
  VA_END(Marker);
}

// The message is always logged at error level, even when hosted; the screen or serial port sees it
// only outside hosted mode.
VOID EFIAPI ShowRefusal(IN CONST CHAR16 *Format, ...) {
  CHAR16 Text[WFLASH_MESSAGE_CHARS];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UnicodeVSPrint(Text, sizeof(Text), Format, Marker);
  VA_END(Marker);
  if (!gFlash.Hosted) {
    Emit(Text);
  }
  WriteLog(WFLASH_LOG_ERROR, u"%s", Text);
}

VOID EFIAPI WriteLog(IN UINT8 Level, IN CONST CHAR16 *Format, ...) {
  CHAR16 Text[WFLASH_MESSAGE_CHARS];
  CHAR8 Narrowed[WFLASH_NARROW_TEXT_CHARS + 1];
  VA_LIST Marker;
  WFLASH_LOG &Log = gFlash.Log;

  // Messages whose Level is above the configured level are dropped, as is everything while no log
  // file is open.
  if (!Log.Open || Log.File == NULL || Level > Log.Level) {
    return;
  }
  VA_START(Marker, Format);
  UnicodeVSPrint(Text, sizeof(Text), Format, Marker);
  VA_END(Marker);
  UINTN Count = Narrow(Text, Narrowed);
  // A message that narrows to nothing writes nothing.
  if (Count == 0) {
    return;
  }
  Log.File->Write(Log.File, &Count, Narrowed);
  // Each message is flushed at once so that it reaches the file even if the run stops afterwards.
  Log.File->Flush(Log.File);
}

VOID EFIAPI WriteTimeStamp(IN UINT8 Level, IN BOOLEAN Date, IN BOOLEAN Time) {
  EFI_TIME Now;
  if (!gFlash.Log.Open || gRT == NULL || EFI_ERROR(gRT->GetTime(&Now, NULL))) {
    return;
  }
  // With neither Date nor Time set nothing is written.
  if (Date && Time) {
    WriteLog(Level, u"[%04d/%02d/%02d %02d:%02d:%02d] ", Now.Year, Now.Month, Now.Day, Now.Hour, Now.Minute,
             Now.Second);
  } else if (Date) {
    WriteLog(Level, u"[%04d/%02d/%02d] ", Now.Year, Now.Month, Now.Day);
  } else if (Time) {
    WriteLog(Level, u"[%02d:%02d:%02d] ", Now.Hour, Now.Minute, Now.Second);
  }
}

VOID EFIAPI TraceEnter(IN CONST CHAR8 *Message, IN CONST CHAR8 *File, IN UINTN Line, IN CONST CHAR8 *Function) {
  CHAR8 Name[64];
  Z4KSourceBaseName(File, Name, sizeof(Name));
  // The entry line gets a time stamp and then its line feed in the log.
  WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() ===> %a ", Name, (UINT32)Line, Function, Message);
  WriteTimeStamp(WFLASH_LOG_TRACE, FALSE, TRUE);
  WriteLog(WFLASH_LOG_TRACE, u"\n");
  // The debug echo uses Print directly, so it ignores the hosted and quiet modes.
  if (gFlash.Settings.Debug) {
    Print(u"[%a:%d] %a() ===> %a\r\n", Name, (UINT32)Line, Function, Message);
  }
}

VOID EFIAPI TraceLeave(IN CONST CHAR8 *Message, IN CONST CHAR8 *File, IN UINTN Line, IN CONST CHAR8 *Function) {
  CHAR8 Name[64];
  Z4KSourceBaseName(File, Name, sizeof(Name));
  WriteLog(WFLASH_LOG_TRACE, u"[%a:%d] %a() <=== %a\n", Name, (UINT32)Line, Function, Message);
  if (gFlash.Settings.Debug) {
    Print(u"[%a:%d] %a() <=== %a\r\n", Name, (UINT32)Line, Function, Message);
  }
}

EFI_INPUT_KEY EFIAPI WaitForKey(VOID) {
  SMI_ApHookPoint(5);
  EFI_INPUT_KEY Key = Z4KGetKey();
  SMI_ApHookPoint(6);
  return Key;
}

BOOLEAN EFIAPI WaitForYes(VOID) {
  EFI_INPUT_KEY Key = WaitForKey();
  // Only Y or y counts as yes; any other key means no.
  return Key.UnicodeChar == u'Y' || Key.UnicodeChar == u'y';
}

// Inserts "Driver" before the last dot, so "wflash.log" becomes "wflashDriver.log" and ".log"
// becomes "Driver.log". A name without a dot is copied unchanged, cut to ResultChars - 1
// characters.
VOID EFIAPI BuildLogFileName(IN CONST CHAR16 *Name, OUT CHAR16 *Result, IN UINTN ResultChars) {
  UINTN Length = StrLen(Name);
  UINTN Dot = Length;
  for (UINTN Index = Length; Index > 0; Index--) {
    if (Name[Index - 1] == u'.') {
      Dot = Index - 1;
      break;
    }
  }
  if (Dot == Length) {
    StrnCpyS(Result, ResultChars, Name, ResultChars - 1);
    return;
  }
  // %.*s prints exactly Dot characters, the part before the last dot.
  UnicodeSPrint(Result, ResultChars * sizeof(CHAR16), u"%.*sDriver%s", Dot, Name, &Name[Dot]);
}

VOID EFIAPI OpenLogFile(VOID) {
  CHAR16 FileName[kLogPathChars];
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  WFLASH_LOG &Log = gFlash.Log;
  UINT8 Level = Settings().LogLevel;

  // Closing first lets OpenLogFile be called again without leaking the previous file.
  CloseLogFile();
  // Levels above WFLASH_LOG_LEVEL_MAX are clamped to it.
  Log.Level = (Level > WFLASH_LOG_LEVEL_MAX) ? (UINT8)WFLASH_LOG_LEVEL_MAX : Level;
  BuildLogFileName(Settings().LogFileName[0] != 0 ? Settings().LogFileName : WFLASH_DEFAULT_LOG_NAME, FileName,
                   ARRAY_SIZE(FileName));
  // The path is joined to the working directory that SetCurrentDirectory stored. It is built
  // before the LogEnable check, so Log.Path is set even when logging is off.
  UnicodeSPrint(Log.Path, sizeof(Log.Path), u"%s%s", gFlash.Binding.WorkingDirectory, FileName);
  if (!Settings().LogEnable) {
    return;
  }
  if (gFlash.Binding.ImageHandle == NULL || EFI_ERROR(GetVolumeRoot(&Root))) {
    return;
  }
  if (EFI_ERROR(
          Root->Open(Root, &File, Log.Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0))) {
    return;
  }
  // Room for the file information plus a file name of up to 256 characters.
  UINT8 InfoBuffer[SIZE_OF_EFI_FILE_INFO + kLogPathChars * sizeof(CHAR16)];
  UINTN InfoSize = sizeof(InfoBuffer);
  if (EFI_ERROR(File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, InfoBuffer)) ||
      EFI_ERROR(File->SetPosition(File, ((EFI_FILE_INFO *)InfoBuffer)->FileSize))) {
    File->Close(File);
    return;
  }
  Log.File = File;
  // CloseLogFile only forgets this directory handle; it does not close it.
  Log.Directory = Root;
  Log.Open = TRUE;
  Log.WriteEnable = TRUE;
}

VOID EFIAPI CloseLogFile(VOID) {
  WFLASH_LOG &Log = gFlash.Log;
  // Can be called with no file open; it then only resets the state.
  if (Log.File != NULL) {
    Log.File->Close(Log.File);
  }
  Log.File = NULL;
  Log.Directory = NULL;
  Log.Open = FALSE;
  Log.WriteEnable = FALSE;
}

VOID EFIAPI ShowVersionBanner(IN BOOLEAN Extended) {
  CHAR16 Version[32];
  // Neither summarized display nor NoBanner shows the banner, and quiet or hosted mode also
  // suppresses it through ShowProgressText.
  if (Summarized() || Settings().NoBanner) {
    return;
  }
  if (Extended) {
    UnicodeSPrint(Version, sizeof(Version), mVersionFormat, WFLASH_VERSION_STRING, WFLASH_VERSION_EXTENSION);
  } else {
    StrCpyS(Version, ARRAY_SIZE(Version), WFLASH_VERSION_STRING);
  }
  ShowProgressText(u"\n\n");
  ShowProgressText(u"          Orvane Z4KFFT (Flash Firmware Tool) Version (TQR) %s\n", Version);
  ShowProgressText(u"         %s\n", mNotice);
  ShowProgressText(u"\n\n");
}

VOID EFIAPI ShowUsageExample(VOID) {
  WFLASH_BINDING &Binding = gFlash.Binding;
  // Argv[0] gives the program name, or an empty string when there are no arguments. The remaining
  // arguments are then listed after the sample file name.
  CONST CHAR16 *Program = (Binding.Argc > 0 && Binding.Argv != NULL) ? Binding.Argv[0] : u"";
  Print(u"For example:\n    %s ovflash.bin ", Program);
  for (UINT32 Index = 1; Index < Binding.Argc && Binding.Argv != NULL; Index++) {
    Print(u"%s ", Binding.Argv[Index]);
  }
  Print(u"\n");
}

VOID EFIAPI ShowPowerWarningBanner(VOID) {
  CHAR16 Message[kBannerMessageChars + 1];
  CHAR16 Line[kBannerMessageChars + 1];
  // Read before the mode checks below; only used when drawing.
  CONST CHAR8 *Custom = ConfigMessage(WFLASH_MESSAGE_WARNING_BANNER);

  if (Settings().Quiet || Summarized() || gFlash.Hosted || gST == NULL || gST->ConOut == NULL) {
    return;
  }
  gST->ConOut->ClearScreen(gST->ConOut);
  SetAttribute(WFLASH_ATTRIBUTE_WARNING);

  if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1B62) {
    StrCpyS(Message, ARRAY_SIZE(Message),
            u"     Do Not Remove the AC Power and Turn Off Computer During BIOS Flashing!    ");
  } else if (Custom[0] != 0) {
    // The custom text is cut at 80 characters and centred in 79 columns. A 39-character text gets
    // (79 - 39) / 2 = 20 leading spaces, and 79 or more characters get none.
    UINTN Length = AsciiStrnLenS(Custom, kBannerMessageChars);
    UINTN Pad = (Length < kBannerColumns) ? (kBannerColumns - Length) / 2 : 0;
    UINTN Out = 0;
    for (; Out < Pad; Out++) {
      Message[Out] = u' ';
    }
    for (UINTN Index = 0; Index < Length; Index++) {
      // Casting through UINT8 keeps bytes from 0x80 to 0xFF from sign-extending into large code
      // units.
      Message[Out++] = (CHAR16)(UINT8)Custom[Index];
    }
    Message[Out] = 0;
  } else {
    StrCpyS(Message, ARRAY_SIZE(Message),
            u"                       Please do not remove the AC power!                      ");
  }
  // Pads the message to 79 columns so the warning colour fills the whole band. A longer message is
  // left as it is.
  for (UINTN Index = StrLen(Message); Index < kBannerColumns; Index++) {
    Message[Index] = u' ';
    Message[Index + 1] = 0;
  }
  // SetMem16 takes its length in bytes. The 79 blank cells draw a coloured band above and below
  // the message.
  SetMem16(Line, kBannerColumns * sizeof(CHAR16), u' ');
  Line[kBannerColumns] = 0;
  ConsoleWrite(Line);
  ConsoleWrite(u"\n");
  ConsoleWrite(Message);
  ConsoleWrite(u"\n");
  ConsoleWrite(Line);
  // Moves the cursor below the three banner lines before output resumes.
  MoveCursor(0, 4);
  SetAttribute(WFLASH_ATTRIBUTE_NORMAL);
}

BOOLEAN EFIAPI CheckPowerStatus(IN UINT32 PowerStatus) {
  CHAR8 LowBattery[WFLASH_CONFIG_MESSAGE_CHARS];
  CHAR8 Replaced[WFLASH_CONFIG_MESSAGE_CHARS];
  // PowerStatus packs byte 0 = AC present, byte 1 = battery present, byte 2 = required percent,
  // byte 3 = actual percent. For 0x1E320101 this gives AC and battery present, a requirement of 50
  // and an actual value of 30.
  BOOLEAN AcPresent = (PowerStatus & 0xFF) != 0;
  BOOLEAN BatteryPresent = ((PowerStatus >> 8) & 0xFF) != 0;
  UINT8 Required = (UINT8)(PowerStatus >> 16);
  UINT8 Actual = (UINT8)(PowerStatus >> 24);
  BOOLEAN AcCheck = Settings().AcCheck;
  BOOLEAN BatteryCheck = Settings().BatteryCheck;
  UINT32 Problems = 0;

  // For this customer ID the AC check also forces the battery check.
  if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1C3D && AcCheck) {
    BatteryCheck = TRUE;
  }
  if (AcCheck && !AcPresent) {
    Problems |= WFLASH_POWER_NO_AC;
  }
  // A missing battery is reported instead of a low one, never together with it. In the 0x1E320101
  // example, 30 < 50 gives the low-battery problem.
  if (BatteryCheck && !BatteryPresent) {
    Problems |= WFLASH_POWER_NO_BATTERY;
  } else if (BatteryCheck && Actual < Required) {
    Problems |= WFLASH_POWER_LOW_BATTERY;
  }
  if (Problems == 0) {
    return TRUE;
  }

  SetAttribute(WFLASH_ATTRIBUTE_WARNING);
  if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1B62) {
    ShowErrorBox();
  } else if (Problems == WFLASH_POWER_NO_AC) {
    ShowTextBox(u"#                           Warning: No AC Connected                           #",
                ConfigMessage(WFLASH_MESSAGE_NO_AC));
  } else if (Problems == WFLASH_POWER_NO_BATTERY) {
    ShowTextBox(u"#                        Warning: No Battery Connected                         #",
                ConfigMessage(WFLASH_MESSAGE_NO_BATTERY));
  } else if (Problems == WFLASH_POWER_LOW_BATTERY) {
    // Two passes fill both tokens: "needs %BatteryBound%%, has %ActualBatteryLife%%" with 50 and
    // 30 becomes "needs 50%, has 30%".
    ReplaceToken(ConfigMessage(WFLASH_MESSAGE_LOW_BATTERY), "%BatteryBound%", Required, Replaced, sizeof(Replaced));
    ReplaceToken(Replaced, "%ActualBatteryLife%", Actual, LowBattery, sizeof(LowBattery));
    ShowTextBox(u"#                           Warning: Battery Too Low                           #", LowBattery);
  } else {
    ShowCombinedBox(Required);
  }
  BoxEnd();
  // FALSE tells the caller that power is not acceptable after the box has been shown; TRUE returns
  // earlier when nothing is wrong.
  return FALSE;
}

VOID EFIAPI ShowReadProgress(VOID) {
  WFLASH_PROGRESS &Progress = gFlash.Progress;
  if (gFlash.Hosted) {
    return;
  }
  // The first call saves the cursor so that the dot trail always restarts at the same place.
  if (!Progress.Started) {
    CursorPosition(&Progress.ReadColumn, &Progress.ReadRow);
    Progress.ReadCalls = 0;
    Progress.Started = TRUE;
  }
  // Calls 0 to 4 add dots; call 5 blanks the five positions and starts again, and so on every
  // fifth call. EndReadProgress resets the trail for a new position.
  if (Progress.ReadCalls % kReadDotsPerTrail == 0) {
    MoveCursor(Progress.ReadColumn, Progress.ReadRow);
    ShowProgressText(u"     ");
    MoveCursor(Progress.ReadColumn, Progress.ReadRow);
  }
  ShowProgressText(u".");
  Progress.ReadCalls++;
}

VOID EFIAPI EndReadProgress(VOID) {
  gFlash.Progress.Started = FALSE;
  gFlash.Progress.ReadCalls = 0;
}

// Must precede ShowBlockProgress, because Base and Total set the range that percentages are taken
// from. Clearing Started makes the next call draw the frame again.
VOID EFIAPI StartBlockProgress(IN UINT32 Base, IN UINT32 Total) {
  WFLASH_PROGRESS &Progress = gFlash.Progress;
  Progress.Base = Base;
  Progress.Total = Total;
  Progress.Started = FALSE;
  Progress.LastPercent = 0;
  Progress.LastTextPercent = 0;
  Progress.Cells = 0;
}

VOID EFIAPI ShowBlockProgress(IN UINT32 Address, IN UINT32 Size) {
  WFLASH_PROGRESS &Progress = gFlash.Progress;
  // Summarized display uses the dot scale instead of the bar; hosted mode draws nothing but still
  // sends the hooks.
  if (Summarized()) {
    ShowTextProgress(Address, Size);
    return;
  }
  UINT8 Percent = PercentDone(Address, Size);
  if (!gFlash.Hosted) {
    // Each cell stands for two percent: 37% gives 18 filled cells.
    UINT32 Cells = Percent / 2;
    if (!Progress.Started) {
      INT32 Column;
      INT32 Row;
      ShowProgressText(u"\n\n");
      CursorPosition(&Column, &Row);
      // When the frame would start on rows 22 to 24, Row - 20 line feeds scroll the screen up and
      // drawing restarts at row 21. Row 23, for example, writes 3 line feeds.
      if (Row >= kBarFirstTallRow && Row <= kBarLastTallRow) {
        RepeatText(u"\n", (UINTN)(Row - 20));
        MoveCursor(0, kBarTopRow);
      }
      ShowProgressText(u"                           Updating Block at ");
      // The saved position lets later calls rewrite only the address in place.
      CursorPosition(&Progress.AddressColumn, &Progress.AddressRow);
    } else {
      MoveCursor(Progress.AddressColumn, Progress.AddressRow);
    }
    ShowProgressText(u"%08Xh", Address);
    if (!Progress.Started) {
      ShowProgressText(u"        \n          ");
      ShowProgressText(u"0");
      ShowProgressText(u"          25");
      ShowProgressText(u"         50");
      ShowProgressText(u"          75");
      ShowProgressText(u"         100");
      ShowProgressText(u"\n");
      ShowProgressText(u"          ");
      ShowProgressText(u" ");
      RepeatText(u"\x2591", WFLASH_BAR_CELLS);
      ShowProgressText(u"\r");
      ShowProgressText(u"          ");
      ShowProgressText(u" ");
      RepeatText(u"\x2588", Cells);
      Progress.Cells = Cells;
      // The end of the filled cells is saved as the place where the next cell goes.
      CursorPosition(&Progress.BarColumn, &Progress.BarRow);
    } else {
      // The current colour is saved so that each new cell can be drawn in the cell colour and the
      // previous colour restored afterwards.
      INT32 Saved = (gST != NULL && gST->ConOut != NULL) ? gST->ConOut->Mode->Attribute : WFLASH_ATTRIBUTE_NORMAL;
      while (Progress.Cells < Cells && Progress.Cells < WFLASH_BAR_CELLS) {
        MoveCursor(Progress.BarColumn, Progress.BarRow);
        SetAttribute(WFLASH_ATTRIBUTE_BAR_CELL);
        ShowProgressText(u"\x2588");
        SetAttribute((UINTN)Saved);
        CursorPosition(&Progress.BarColumn, &Progress.BarRow);
        Progress.Cells++;
      }
      // The percentage is printed at column 65 on the bar's row.
      MoveCursor((INT32)kBarPercentColumn, Progress.BarRow);
      ShowProgressText(u" %3d", Percent);
      ShowProgressText(u"%%");
    }
    ShowProgressText(u"\n");
    Progress.Started = TRUE;
  }
  ReportPercent(Percent);
}

VOID EFIAPI ShowTextProgress(IN UINT32 Address, IN UINT32 Size) {
  WFLASH_PROGRESS &Progress = gFlash.Progress;
  // With BiosRegionOnly set, blocks below the BIOS region start show nothing and send no hooks.
  if (Progress.BiosRegionOnly && Address < Progress.BiosRegionStart) {
    return;
  }
  UINT64 Done = (UINT64)Address + Size - Progress.Base;
  UINT8 Percent = 100;
  if (Progress.Total != 0) {
    // Unlike PercentDone, this divides Done * 100 by Total directly and clamps at 100.
    UINT64 Value = Done * 100 / Progress.Total;
    Percent = (UINT8)((Value > 100) ? 100 : Value);
  }
  if (!Progress.Started) {
    ShowProgressText(u"\n");
    ShowProgressText(u"        0   10   20   30   40   50   60   70   80   90  100\n");
    ShowProgressText(u"        |----+----+----+----+----+----+----+----+----+----|\n");
    ShowProgressText(u"         ");
    Progress.Started = TRUE;
    Progress.LastTextPercent = 0;
  }
  // Catches up two percent per dot: going from 0 to 7% prints three dots (2, 4 and 6) and leaves
  // LastTextPercent at 6. Reaching 100 ends the scale with blank lines.
  while ((UINT32)Progress.LastTextPercent + 2 <= Percent) {
    Progress.LastTextPercent = (UINT8)(Progress.LastTextPercent + 2);
    ShowProgressText(u".");
    if (Progress.LastTextPercent == 100) {
      ShowProgressText(u"\n\n");
    }
  }
  ReportPercent(Percent);
}

VOID EFIAPI SpeakerOn(IN UINT32 Frequency) {
  // The timer divisor sets the tone: 1000 Hz gives 1193180 / 1000 = 1193. A zero frequency uses
  // the default.
  UINT32 Divisor = kPitFrequency / ((Frequency != 0) ? Frequency : WFLASH_DEFAULT_BEEP_FREQUENCY);
  IoWrite8(kPitCommandPort, kPitChannel2Square);
  IoWrite8(kPitChannel2Port, (UINT8)(Divisor & 0xFF));
  IoWrite8(kPitChannel2Port, (UINT8)((Divisor >> 8) & 0xFF));
  // The low and high bytes of the divisor are loaded first; setting the two low bits of the
  // speaker port then starts the tone without changing its other bits.
  IoWrite8(kSpeakerPort, (UINT8)(IoRead8(kSpeakerPort) | kSpeakerBits));
}

VOID EFIAPI SpeakerOff(VOID) {
  // Clears the same two bits that SpeakerOn set.
  IoWrite8(kSpeakerPort, (UINT8)(IoRead8(kSpeakerPort) & ~kSpeakerBits));
}
