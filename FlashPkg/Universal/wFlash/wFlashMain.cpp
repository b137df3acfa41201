/** @file
  The engine's two main flows. The shell flow runs up to the dispatch; the
  commands it dispatches to (save, queries, writing an image) and the UEFI
  flow report that they are not available in this build.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include "IniSettings.h"
#include "RomMap.h"
#include "ShellFlashFlow.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

/// LoadOption rewrites its text: it works on a copy of the carried block.
VOID LoadCarriedConfiguration() {
  WFLASH_EMBEDDED_BLOCK *Ini = gFlash.Blocks[WFlashBlockIniImage];
  if (Ini == NULL) {
    return;
  }
  UINT32 Length = Ini->DataSize;
  CHAR8 *Text = (CHAR8 *)AllocatePool(Length + 1);
  if (Text == NULL) {
    return;
  }
  CopyMem(Text, (UINT8 *)Ini + sizeof(WFLASH_EMBEDDED_BLOCK), Length);
  Text[Length] = 0;
  LoadOption(Text, &Length);
  FreePool(Text);
}

BOOLEAN RunPlaceholder(CONST CHAR8 *Name, CONST CHAR16 *Title) {
  InitialFunctionalSwitch(FALSE);
  ResetIniSettings(); // the configuration record starts over on every call
  RomRunReset();
  LoadCarriedConfiguration();
  TraceEnter(Name, __FILE__, __LINE__, Name);
  ShowVersionBanner(FALSE);
  Print(u"%s: no flash command in this build; nothing changed.\r\n", Title);
  WriteLog(WFLASH_LOG_ERROR, u"%s: no flash command is available in this build\n", Title);
  WriteLog(WFLASH_LOG_DETAIL, u"Working directory: %s\n", gFlash.Binding.WorkingDirectory);
  WriteLog(WFLASH_LOG_DETAIL, u"Arguments: %d\n", gFlash.Binding.Argc);
  WriteLog(WFLASH_LOG_DETAIL, u"SMI command port: %x, software SMI: %x\n", gFlash.Smi.CommandPort,
           gFlash.Smi.SwSmiValue);
  TraceLeave("Not available", __FILE__, __LINE__, Name);
  return FALSE;
}

} // namespace

BOOLEAN EFIAPI ShellFlashMain(VOID) {
  return RunShellFlash();
}

BOOLEAN EFIAPI UefdIrureMain(VOID) {
  return RunPlaceholder("UefdIrureMain", u"UefdIrureMain");
}
