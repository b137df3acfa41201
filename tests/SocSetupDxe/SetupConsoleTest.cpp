// The setup browser on the console: a walk by keys to the SATA options, a
// change that shows a hidden question, F10, and the variable it saved.
#include "SocSetupFixture.h"

#include "VirtualPlatform/Services/Hii/SetupConsole.h"

namespace kvo::test {
namespace {

class SetupConsole : public SocSetupTest {
protected:
  /// Runs the page on `keys`; `leaves`: the keys end with the page left (else they run out inside it).
  std::string walk(const std::string &keys, bool leaves = true) {
    fw_->conIn().push(keys);
    std::string log;
    EXPECT_EQ(vp::runSetupConsole(*fw_, log), leaves);
    return log;
  }
  std::string row(uint32_t r) { return fw_->conOut().rowText(r); }
};

// Root: the seven option forms; "Controller Hub Common Options" is the fifth,
// and its SATA form follows its three own questions.
const std::string toSata = "{DOWN}{DOWN}{DOWN}{DOWN}{ENTER}{DOWN}{DOWN}{DOWN}{ENTER}";
// The key script ran out with the page still open (the screen stays as the last key left it).
const std::string ranOut =
    "setup: WaitForEvent on ConIn.WaitForKey: waiting for a key that the key script does not hold\n";

TEST_F(SetupConsole, TheSataFormShowsPromptsValuesAndHidesSataMode) {
  bootSetup();
  startSetup();
  EXPECT_EQ(walk(toSata, false), "setup: opened \"KVO ZYK\"\n" + ranOut + "setup: left\n");
  EXPECT_EQ(row(0), " SATA Configuration Options");
  EXPECT_EQ(row(2), "  SATA Controller                           [Auto]");
  EXPECT_EQ(row(3), "  SATA Auto Shutdown                        [Auto]");
  EXPECT_EQ(row(4), "  Sata RAS Support                          [Auto]") << "SATA Mode is hidden";
  EXPECT_EQ(fw_->conOut().cell(2, 2).attribute, 0x70) << "the first question is selected";
}

TEST_F(SetupConsole, AChangeSavedWithF10IsInTheVariable) {
  bootSetup();
  startSetup();
  auto log = walk(toSata + "-{F10}", false);
  EXPECT_EQ(log, "setup: opened \"KVO ZYK\"\n"
                 "setup: SATA Controller = [Enabled]\n"
                 "setup: saved\n"
                 "setup: variable \"KvoSetup\" offset 226: 0x0f -> 0x01\n" +
                     ranOut + "setup: left\n");
  EXPECT_EQ(row(4), "  SATA Mode                                 [Auto]") << "shown once the controller is on";
  EXPECT_EQ(variableBytes()[226], 1);
}

TEST_F(SetupConsole, EscLeavesFromTheFirstFormAndF9LoadsDefaults) {
  bootSetup();
  startSetup();
  auto log = walk(toSata + "-{F9}{F10}{ESC}{ESC}{ESC}{DOWN}");
  EXPECT_EQ(log, "setup: opened \"KVO ZYK\"\n"
                 "setup: SATA Controller = [Enabled]\n"
                 "setup: defaults loaded\n"
                 "setup: saved\n"
                 "setup: left\n");
  EXPECT_EQ(variableBytes()[226], 15);
}

} // namespace
} // namespace kvo::test
