/** @file
  Usage text of the flash tool, filtered by the firmware's switch filter.
**/
#include "CommandLine.h"
#include "wFlashConsole.h"
#include <Library/UefiLib.h>

#include "ArgFltrBrick/ArgFltrBrick.h"

namespace {

// One usage line. Byte and Bit give the switch's position in the firmware's filter, and Lines is
// the number of screen lines Text takes; it is 2 for texts with an embedded "\n\r".
struct HELP_ENTRY {
  UINT8 Byte;
  UINT8 Bit; ///< 128 and above: shown only without a filter
  UINT8 Lines;
  CONST CHAR16 *Text;
};

// The Bit value given to entries meant to appear only when no filter is passed. It is at least
// 128, the range the Bit field reserves for this.
constexpr UINT8 kHiddenWithFilter = 129;
// Screen lines already used when the first entry is printed. The first page therefore holds 19
// one-line entries.
constexpr UINTN kFirstLine = 4;
// Lines per page. An entry that would bring the count above this first triggers a key wait.
constexpr UINTN kLinesPerPage = 23;

// Entries print in this order. Entries that share a Byte and Bit, such as -EC and -EP, are shown
// or hidden together by the filter.
constexpr HELP_ENTRY kHelpTable[] = {
    {6, 0, 1, u"-? , H            This flash utility help."},
    {4, 0, 1, u"-AB               Check battery life percent."},
    {4, 1, 1, u"-AC               Do not check ac plug in."},
    {4, 2, 1, u"-ACB              Check AC plug-in & battery percentage."},
    {0, 0, 1, u"-ALL              Flash all."},
    {0, 1, 1, u"-B                Flash PEI volume."},
    {2, 0, 1, u"-BIOS             Flash BIOS region."},
    {0, kHiddenWithFilter, 1, u"-C                Clear CMOS."},
    {9, 3, 1, u"-CM               Clear CMOS after flash complete."},
    {6, 7, 1, u"-DC               Disable comparison in force flash process."},
    {2, 3, 1, u"-DELAYEXIT:Times  Delay time after flashing completed (unit:second)"},
    {2, 3, 1, u"-DESC             Flash DESC region."},
    {0, kHiddenWithFilter, 1, u"-DI               Disable ID display."},
    {9, 8, 1, u"-DF               Use Direct Flash to Update Flash"},
    {8, 0, 1, u"-E                Flash EC"},
    {0, kHiddenWithFilter, 2,
     u"-E:Offset(Hex),Size(Hex),Address(Hex)\n\r                          Update fix size from file offset to "
     u"physical address."},
    {3, 4, 1, u"-ECBP             Flash EC with BIOS with percentage"},
    {3, 3, 1, u"-ECB              Flash EC with BIOS"},
    {3, 2, 1, u"-ECP              Flash EC with percentage"},
    {3, 1, 1, u"-EC               Flash EC"},
    {3, 1, 1, u"-EP               Pause while error occurred."},
    {3, 8, 1, u"-ESP              Secure Flash via ESP."},
    {0, 4, 1, u"-FD               Flash DXE."},
    {0, 5, 1, u"-FE               Flash EC."},
    {0, 6, 1, u"-FL               Flash Logo."},
    {0, 2, 1, u"-FM               Flash CPU Microcode."},
    {1, 0, 1, u"-FN               Flash OEM NVS."},
    {0, 7, 1, u"-FP               Flash password."},
    {1, 1, 1, u"-FT:Type          Flash OEM special type."},
    {0, 3, 1, u"-FV               Flash Variable"},
    {6, 2, 1, u"-G                Save current BIOS to file."},
    {2, 1, 1, u"-GbE              Flash GbE region."},
    {2, 2, 1, u"-ME               Flash ME region."},
    {7, 0, 1, u"-N                Do not reboot after flash."},
    {8, 1, 1, u"-NV               Flash OEM NVS."},
    {8, 2, 1, u"-O                Save current BIOS to file. "},
    {8, 3, 1, u"-P                Flash DXE. "},
    {2, 4, 1, u"-PDR              Flash Platform Data region."},
    {0, kHiddenWithFilter, 1, u"-PN               Flash non-SPI flash part."},
    {6, 5, 1, u"-PQ               Query ROM protection MAP in current ROM."},
    {6, 6, 1, u"-PR               Query region MAP in current ROM."},
    {0, kHiddenWithFilter, 1, u"-PS               Flash SPI flash part."},
    {8, 4, 1, u"-Q                Quiet Mode"},
    {7, 1, 1, u"-R                Reboot after flash."},
    {8, 5, 1, u"-RA               Preserve all SMBIOS Structure. "},
    {9, 6, 1,
     u"-RMC              Compare regions between the BIOS image\n\r                          and onboard ROM."},
    {9, 6, 1, u"-RMP              Show All Rom Map in BIOS."},
    {8, 6, 1, u"-REBOOT           Reboot after flash."},
    {0, kHiddenWithFilter, 1,
     u"-RT:Times,Delay   When SMI error, retry how many times and\n\r                          delay how many "
     u"milliseconds between each retry."},
    {9, 9, 1, u"-RVA              Preserve Variable Region. "},
    {8, 7, 1, u"-Rx               Preserve Typex SMBIOS Structure. "},
    {7, 2, 1, u"-S                Shutdown after flash."},
    {9, 0, 1, u"-SB               Get and Display New Bios ID."},
    {9, 1, 1, u"-SC               Display Current Bios ID."},
    {9, 1, 1, u"-SDT              Display Buuld Date and Time."},
    {9, 3, 1, u"-SPN              Flash NV Storage on security platform."},
    {9, 4, 1, u"-SPO              Flash OEM Data Area."},
    {9, 5, 1, u"-SPV              Flash Variable Area."},
    {9, 6, 1, u"-SP:Type(Hex)     Flash TypeXX Area."},
    {2, 5, 1, u"-SRC              Skip Platform Region Check"},
    {9, 7, 1, u"-SSB              Skip Secure Boot Protect NV region."},
    {6, 3, 1, u"-U                Show confirm message."},
    {0, kHiddenWithFilter, 1, u"-V                Verify file integrity."},
    {0, kHiddenWithFilter, 1, u"-VRT:Times        When verify error, retry how many times."},
    {9, 2, 1, u"-Y                Always 'yes' automatically when querying. "},
};

} // namespace

// With Length 0 the filter is never consulted and every entry is printed; Filter may then be NULL.
// Otherwise each entry's Byte and Bit are checked against the filter.
VOID EFIAPI DisplayUsage(IN CONST UINT8 *Filter OPTIONAL, IN UINT32 Length) {
  WFLASH_TRACE_ENTER("DisplayUsage");
  UINTN LineCount = kFirstLine;
  for (CONST HELP_ENTRY &Entry : kHelpTable) {
    // Entries the filter rejects are skipped before the line count changes, so hidden entries take
    // no room on a page.
    if (Length != 0 && !IsFilterPositionPermitted(Filter, Length, Entry.Byte, Entry.Bit)) {
      continue;
    }
    // Example: with LineCount at 22, a two-line entry would reach 24, which is above 23. The run
    // waits for a key and then starts the new page with LineCount 2. A one-line entry at 22 fits
    // and brings the count to 23.
    if (LineCount + Entry.Lines > kLinesPerPage) {
      Print(u"\r\n Press a key to continue");
      WaitForKey();
      // The new page counts only the entry about to be printed; the prompt line is not counted.
      LineCount = Entry.Lines;
    } else {
      LineCount += Entry.Lines;
    }
    // Each entry starts on its own line with a fixed indent. Continuation lines carry their own
    // indentation inside Text.
    Print(u"\r\n        %s", Entry.Text);
  }
  // The closing text is printed after every entry, outside the page count, so it can follow a full
  // page without a key wait.
  Print(u"\r\n\r\n Questions and feedback on this tool: contact Orvane technical support.");
  Print(u"\r\n");
  WFLASH_TRACE_LEAVE("DisplayUsage");
}
