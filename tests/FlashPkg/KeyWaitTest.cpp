// Key waits of the engine on the virtual platform: before each read it sleeps
// on the console's key event, as firmware applications do, instead of
// spinning on the read (which keeps a board's processor busy for as long as
// the user takes to answer).
#include <fstream>

#include "EngineFixture.h"

namespace flash::test {
namespace {

struct KeyCalls {
  int waitsOnKey = 0; // WaitForEvent calls that include the console's key event
  int reads = 0;
  int emptyReads = 0; // reads that found no key
};

KeyCalls gCalls;
EFI_WAIT_FOR_EVENT gWaitForEvent = nullptr;
EFI_INPUT_READ_KEY gReadKeyStroke = nullptr;
EFI_EVENT gKeyEvent = nullptr;

EFI_STATUS EFIAPI CountingWait(UINTN Count, EFI_EVENT *Events, UINTN *Index) {
  for (UINTN At = 0; At < Count; At++) {
    if (Events[At] == gKeyEvent) {
      gCalls.waitsOnKey++;
      break;
    }
  }
  return gWaitForEvent(Count, Events, Index);
}

EFI_STATUS EFIAPI CountingRead(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  EFI_STATUS Status = gReadKeyStroke(This, Key);
  gCalls.reads++;
  gCalls.emptyReads += Status == EFI_NOT_READY ? 1 : 0;
  return Status;
}

class KeyWait : public EngineTest {
protected:
  /// Boots, puts the front-end's file in place and counts the key calls of the boot services and console.
  void prepare(const std::string &keys) {
    boot();
    makeFolder("EFI/TOOLS");
    std::ofstream(dir_ / "EFI/TOOLS/FLASH.EFI", std::ios::binary) << std::string(512, 'M');
    firmware_->conIn().push(keys);
    EFI_SYSTEM_TABLE *st = firmware_->systemTable();
    gCalls = {};
    gWaitForEvent = st->BootServices->WaitForEvent;
    gReadKeyStroke = st->ConIn->ReadKeyStroke;
    gKeyEvent = st->ConIn->WaitForKey;
    st->BootServices->WaitForEvent = CountingWait;
    st->ConIn->ReadKeyStroke = CountingRead;
  }
};

TEST_F(KeyWait, PauseOnErrorSleepsOnTheKeyEventThenReadsOnce) {
  // -g without a file name fails, and -ep pauses for one key before the run ends.
  prepare("x");
  auto result = runEngine(requiredBlocks(""), u"\\EFI\\TOOLS\\FLASH.EFI", {u"FLASH.EFI", u"-g", u"-ep"});
  EXPECT_FALSE(result.mainResult);
  auto screen = firmware_->conOut().transcript();
  EXPECT_NE(screen.find("Error occurred, press any key to exit."), std::string::npos) << screen;
  EXPECT_EQ(gCalls.waitsOnKey, 1);
  EXPECT_EQ(gCalls.reads, 1) << "one read for the one key";
  EXPECT_EQ(gCalls.emptyReads, 0);
  EXPECT_EQ(firmware_->conIn().pending(), 0u);
}

} // namespace
} // namespace flash::test
