// The engine's console: banner, hosted mode, the log file and its levels,
// the block progress bar and the power boxes, checked on the console's cell
// grid and in the log file on the volume.
#include <cstdio>
#include <fstream>

#include "EngineFixture.h"
#include "Probe/EngineProbe.h"

namespace flash::test {
namespace {

// Its address is passed to locateProtocol in withProbe to find the probe started from the
// EngineProbe module.
EFI_GUID probeGuid = ENGINE_PROBE_PROTOCOL_GUID;

// iniWithLog configures a name with a dot, yet the tests read the log here, with "Driver" inserted
// before the extension. NameWithoutADotIsUsedUnchanged covers a name with no dot.
const std::string logPath = "EFI/TOOLS/OrvaneFlashDriver.Log";

// An empty part always counts as found.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The console and log layer seen through the unattended flow, which shows the
// banner and logs from the configuration the engine carries.
struct UnattendedEngineTest : EngineTest {
  // Set in the constructor so that every runEngine call in these tests passes unattended to the
  // front-end.
  UnattendedEngineTest() { unattended_ = true; }
};

using Console = UnattendedEngineTest;

TEST_F(Console, BannerIsDrawnAtTheTopOfTheScreen) {
  boot();
  makeFolder("EFI/TOOLS");
  // The configuration holds only an empty [UI] section, so the banner comes from defaults.
  auto result = runEngine(requiredBlocks("[UI]\n"));
  ASSERT_TRUE(result.ended);
  auto &screen = firmware_->conOut();
  // Under the power warning that the unattended flow draws first.
  EXPECT_EQ(screen.rowText(1).substr(0, 57), "                       Please do not remove the AC power!");
  EXPECT_EQ(screen.rowText(6).substr(0, 72),
            "          Orvane Z4KFFT (Flash Firmware Tool) Version (TQR) 200.02.00.02");
  // Row 7 is checked only for its layout, nine blank cells and then text at column 9, not for what
  // it says.
  EXPECT_EQ(screen.rowText(7).substr(0, 9), std::string(9, ' '));
  EXPECT_NE(screen.rowText(7)[9], ' ');
  // The carried image of 0xFF has no platform information.
  EXPECT_TRUE(contains(screen.screenText(), "Error: Get image platform info - Unsupported"));
}

TEST_F(Console, HostedModeHidesTheBannerButNotErrors) {
  // update_display = yes in the profile puts the engine into hosted mode. The empty configuration
  // text then produces an error that must still appear.
  boot("[engine]\nupdate_display = yes\n");
  makeFolder("EFI/TOOLS");
  auto result = runEngine(requiredBlocks(""));
  ASSERT_TRUE(result.ended);
  auto screen = firmware_->conOut().screenText();
  EXPECT_FALSE(contains(screen, "Orvane Z4KFFT")) << screen;
  EXPECT_TRUE(contains(screen, "Error: Settings buffer is empty!")) << screen;
}

using Log = UnattendedEngineTest;

TEST_F(Log, LevelsKeepWhatTheyShould) {
  struct Case {
    int level;
    bool traces;
    bool details;
  };
  // Level 0 keeps only errors, level 2 adds function entry and exit traces, and levels 4 and 7
  // also add the settings dump.
  const Case cases[] = {{0, false, false}, {2, true, false}, {4, true, true}, {7, true, true}};
  for (const auto &c : cases) {
    boot();
    makeFolder("EFI/TOOLS");
    auto result = runEngine(requiredBlocks(iniWithLog(c.level)));
    ASSERT_TRUE(result.ended) << c.level;
    auto log = readFile(logPath);
    // Every level keeps the error line.
    EXPECT_TRUE(contains(log, "Error: Get image platform info - Unsupported\n")) << c.level << log;
    EXPECT_EQ(contains(log, "[UefiFlashMain:"), c.traces) << c.level << log;
    EXPECT_EQ(contains(log, "] FreeResource() <=== FreeResource\n"), c.traces) << c.level << log;
    EXPECT_EQ(contains(log, "Platform.ini Settings Start"), c.details) << c.level << log;
    // Each round boots a new platform and folder, so TearDown runs here to release the previous
    // ones first.
    TearDown();
  }
}

TEST_F(Log, EntryLinesCarryATimeStampAndExitLinesTheOutcome) {
  boot();
  makeFolder("EFI/TOOLS");
  runEngine(requiredBlocks(iniWithLog(2)));
  auto log = readFile(logPath);
  // "[file:line] function() ===> message [hh:mm:ss] \n"
  auto enter = log.find("] FreeResource() ===> FreeResource [");
  ASSERT_NE(enter, std::string::npos) << log;
  // enter points at the "]" that begins the 36-character search string, so enter + 35 is its "[".
  // The next 12 characters, "[hh:mm:ss] \n", are the stamp: "[" at 0, the time at 1 to 8 and "]
  // \n" at 9 to 11.
  auto stamp = log.substr(enter + 35, 12);
  // substr returns fewer characters if the log ends early, so the size check catches a cut-off
  // stamp.
  EXPECT_EQ(stamp.size(), 12u);
  EXPECT_EQ(stamp[0], '[');
  EXPECT_EQ(stamp.substr(9), "] \n") << stamp;
  // Exit lines carry the outcome in parentheses after the function name.
  EXPECT_TRUE(contains(log, "] AppSecureUpdate() <=== AppSecureUpdate (Get Image info failed)\n")) << log;
}

TEST_F(Log, AppendsToAnExistingLog) {
  boot();
  makeFolder("EFI/TOOLS");
  {
    std::ofstream old(dir_ / logPath);
    old << "earlier run\n";
  }
  runEngine(requiredBlocks(iniWithLog(0)));
  auto log = readFile(logPath);
  // rfind with start position 0 matches only at position 0, so this checks that the old text is
  // still the beginning of the log.
  EXPECT_EQ(log.rfind("earlier run\n", 0), 0u) << log;
  EXPECT_TRUE(contains(log, "Get image platform info")) << log;
}

TEST_F(Log, FileThatCannotBeOpenedLeavesTheRunGoing) {
  boot();
  // No \EFI\TOOLS folder: the log cannot be created.
  auto result = runEngine(requiredBlocks(iniWithLog(4)));
  EXPECT_TRUE(result.ended);
  EXPECT_FALSE(std::filesystem::exists(dir_ / logPath));
  EXPECT_TRUE(contains(firmware_->conOut().screenText(), "Orvane Z4KFFT")) << firmware_->conOut().screenText();
}

TEST_F(Log, NameWithoutADotIsUsedUnchanged) {
  boot();
  makeFolder("EFI/TOOLS");
  // Level 0 and a file name without a dot; the file must appear under that exact name.
  runEngine(requiredBlocks("[Log_file]\nFlag=1\nLevel=0\nFileName=flashlog\n"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "EFI/TOOLS/flashlog"));
}

/// Runs `body` with the probe driver started; the probe has its own engine state.
class ProbeTest : public EngineTest {
protected:
  // The body runs inside the firmware run after the probe is loaded, started and located. A failed
  // ASSERT returns only from the inner lambda, so the outcome check afterwards still runs.
  void withProbe(const std::function<void(ENGINE_PROBE_PROTOCOL &)> &body) {
    outcome_ = firmware_->run([&] {
      EFI_HANDLE image = nullptr;
      ASSERT_EQ(firmware_->loadModule("EngineProbe", &image), EFI_SUCCESS);
      ASSERT_EQ(firmware_->startImage(image), EFI_SUCCESS);
      void *probe = nullptr;
      ASSERT_EQ(firmware_->handles().locateProtocol(&probeGuid, nullptr, &probe), EFI_SUCCESS);
      // Clearing the console means the checks see only what the body drew.
      firmware_->conOut().clear();
      body(*static_cast<ENGINE_PROBE_PROTOCOL *>(probe));
    });
    ASSERT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << outcome_.reason;
  }
  /// Characters of a row from the cell grid (one per cell, '?' outside ASCII).
  std::string cells(uint32_t row, uint32_t column, uint32_t count) {
    // Covers columns column to column + count - 1; any character at or above 0x80, such as a bar
    // block, reads as '?'.
    std::string text;
    for (uint32_t c = column; c < column + count; ++c) {
      char16_t ch = firmware_->conOut().cell(c, row).ch;
      text.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    }
    return text;
  }
  // Counts matching cells across the whole row width.
  int countCells(uint32_t row, char16_t ch) {
    int count = 0;
    for (uint32_t column = 0; column < firmware_->conOut().columns(); ++column) {
      count += firmware_->conOut().cell(column, row).ch == ch ? 1 : 0;
    }
    return count;
  }
};

using Progress = ProbeTest;

TEST_F(Progress, BarFillsFiftyCellsAndEndsAtOneHundredPercent) {
  // status_report and update_display are on, but update_display.hosted = no keeps the bar visible.
  boot("[engine]\nstatus_report = yes\nupdate_display = yes\nupdate_display.hosted = no\n");
  withProbe([&](ENGINE_PROBE_PROTOCOL &probe) {
    probe.Global->UpdateDisplay = nullptr; // the probe's state starts empty: take the hook from the platform
    // 0x100000 / 0x10000 gives 16 calls, and the last one shows block address FF0F0000.
    constexpr uint32_t base = 0xFF000000, total = 0x100000, block = 0x10000;
    probe.StartBlockProgress(base, total);
    for (uint32_t address = base; address < base + total; address += block) {
      probe.ShowBlockProgress(address, block);
    }
  });
  auto &screen = firmware_->conOut();
  uint32_t barRow = 0;
  // barRow keeps the last row found holding a full block.
  for (uint32_t row = 0; row < screen.rows(); ++row) {
    if (countCells(row, u'\u2588') > 0) {
      barRow = row;
    }
  }
  // All 50 cells are full and none are left shaded: 50 filled blocks at columns 11 to 60, then "
  // 100%" at 65 to 69.
  EXPECT_EQ(countCells(barRow, u'\u2588'), 50) << screen.screenText();
  EXPECT_EQ(countCells(barRow, u'\u2591'), 0);
  EXPECT_EQ(cells(barRow, 65, 5), " 100%");
  EXPECT_EQ(cells(barRow, 0, 11), std::string(11, ' '));
  EXPECT_EQ(cells(barRow, 11, 50), std::string(50, '?'));
  // The scale sits on the row above the bar, and the block address two rows above it.
  EXPECT_EQ(cells(barRow - 1, 10, 49), "0          25         50          75         100 ");
  auto addressRow = screen.rowText(barRow - 2);
  EXPECT_EQ(addressRow.substr(27, 27), "Updating Block at FF0F0000h") << addressRow;
  // Bar cells drawn after the first call use attribute 0x01.
  EXPECT_EQ(screen.cell(11 + 49, barRow).attribute, 0x01);
}

TEST_F(Progress, HostedModeShowsNoBarButReportsPercentages) {
  boot("[engine]\nstatus_report = yes\nupdate_display = yes\n");
  withProbe([&](ENGINE_PROBE_PROTOCOL &probe) {
    void *display = nullptr;
    // The display protocol is located and set by hand, and Hosted is forced, so the engine takes
    // its hosted path.
    EFI_GUID displayGuid = {0x142B9A2A, 0x2E71, 0x486F, {0x80, 0xBD, 0x5B, 0x7B, 0xDA, 0xC1, 0xDE, 0xEC}};
    firmware_->handles().locateProtocol(&displayGuid, nullptr, &display);
    probe.Global->UpdateDisplay = static_cast<WFLASH_UPDATE_DISPLAY_PROTOCOL *>(display);
    probe.Global->Hosted = TRUE;
    // Ten calls of 100 over a total of 1000 give 100/1000 = 10% after the first call, up to
    // 1000/1000 = 100% after the last.
    probe.StartBlockProgress(0, 1000);
    for (uint32_t address = 0; address < 1000; address += 100) {
      probe.ShowBlockProgress(address, 100);
    }
    probe.ShowMessage(u"not shown\r\n");
  });
  // In hosted mode neither the bar nor ShowMessage writes to the console; only the percentages
  // reach the EngineSupport device.
  EXPECT_EQ(firmware_->conOut().screenText(), "");
  auto devices = firmware_->machine().findDevices<vp::EngineSupport>();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->progress(), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

using Box = ProbeTest;

TEST_F(Box, PowerProblemsPickTheirBox) {
  struct Case {
    std::string label;
    uint32_t status; // AC, battery, required %, actual %
    bool acCheck;
    bool batteryCheck;
    uint16_t customer;
    bool passes;
    std::string title; // second line of the box
  };
  // Byte 0 is AC, byte 1 battery, byte 2 the required percent and byte 3 the actual percent. For
  // example, status(0, 1, 20, 90) = 0x5A140100.
  auto status = [](uint8_t ac, uint8_t battery, uint8_t required, uint8_t actual) {
    return uint32_t{ac} | uint32_t{battery} << 8 | uint32_t{required} << 16 | uint32_t{actual} << 24;
  };
  // With customer 0x1C3D the battery case is expected to fail under the AC check alone. Customer
  // 0x1B62 gets the ERROR box, whose title sits on row 1 instead of row 2. With both checks off,
  // every status passes.
  const Case cases[] = {
      {"all well", status(1, 1, 20, 90), true, true, 0x1F19, true, ""},
      {"no AC", status(0, 1, 20, 90), true, false, 0x1F19, false,
       "#                           Warning: No AC Connected                           #"},
      {"no battery", status(1, 0, 20, 90), false, true, 0x1F19, false,
       "#                        Warning: No Battery Connected                         #"},
      {"low battery", status(1, 1, 20, 10), false, true, 0x1F19, false,
       "#                           Warning: Battery Too Low                           #"},
      {"no AC and low battery", status(0, 1, 20, 10), true, true, 0x1F19, false,
       "#                 Warning: No AC Connected or Battery Too Low                  #"},
      {"battery follows AC check", status(1, 0, 20, 10), true, false, 0x1C3D, false,
       "#                        Warning: No Battery Connected                         #"},
      {"error box customer", status(0, 1, 20, 90), true, false, 0x1B62, false,
       "#==================================== ERROR ===================================#"},
      {"checks off", status(0, 0, 20, 10), false, false, 0x1F19, true, ""},
  };
  for (const auto &c : cases) {
    boot();
    withProbe([&](ENGINE_PROBE_PROTOCOL &probe) {
      probe.Global->Settings.AcCheck = c.acCheck;
      probe.Global->Settings.BatteryCheck = c.batteryCheck;
      probe.Global->Settings.CustomerId = c.customer;
      EXPECT_EQ(probe.CheckPowerStatus(c.status) != 0, c.passes) << c.label;
    });
    auto &screen = firmware_->conOut();
    if (!c.passes) {
      // A failing check draws row 0 as 80 blank cells in attribute 0x4F. The console attribute is
      // then expected back at 0x0F.
      EXPECT_EQ(cells(0, 0, 80), std::string(80, ' ')) << c.label;
      EXPECT_EQ(screen.cell(79, 0).attribute, 0x4F) << c.label;
      EXPECT_EQ(screen.rowText(c.customer == 0x1B62 ? 1 : 2), c.title) << c.label << "\n" << screen.screenText();
      EXPECT_EQ(screen.cell(0, 1).attribute, 0x4F) << c.label;
      EXPECT_EQ(firmware_->conOut().attribute(), 0x0F) << c.label;
    } else {
      // A passing check draws nothing.
      EXPECT_EQ(screen.screenText(), "") << c.label;
    }
    // Each case gets a fresh platform, so the previous one is released here.
    TearDown();
  }
}

TEST_F(Box, ConfiguredTextsWrapAndFillTheBatteryNumbers) {
  struct Case {
    std::string label;
    std::string text;
    std::vector<std::string> lines; // the wrapped lines, each 80 characters
  };
  std::string long160(160, 'x');
  const Case cases[] = {
      {"placeholders",
       "Need %BatteryBound%, have %ActualBatteryLife%; %BatteryBound%!",
       {"# Need 35, have 7; 35!" + std::string(76 - 20, ' ') + " #"}},
      {"160 characters",
       long160,
       {"# " + std::string(76, 'x') + " #", "# " + std::string(76, 'x') + " #",
        "# xxxxxxxx" + std::string(68, ' ') + " #"}},
      {"empty", "", {}},
  };
  for (const auto &c : cases) {
    boot();
    withProbe([&](ENGINE_PROBE_PROTOCOL &probe) {
      probe.Global->Settings.BatteryCheck = TRUE;
      // snprintf cuts the text to the size of Message[6] and always ends it with a zero.
      std::snprintf(probe.Global->Settings.Message[6], sizeof probe.Global->Settings.Message[6], "%s", c.text.c_str());
      // AC 1, battery 1, required 35 and actual 7, so the check fails as battery too low. The
      // placeholders then fill in as 35 and 7.
      EXPECT_FALSE(probe.CheckPowerStatus(1u | 1u << 8 | 35u << 16 | 7u << 24));
    });
    auto &screen = firmware_->conOut();
    // Box lines start at row 3, each "# " plus 76 padded characters plus " #". 160 characters wrap
    // as 76, 76 and 8; empty text writes no lines.
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(screen.rowText(static_cast<uint32_t>(3 + i)), c.lines[i]) << c.label;
    }
    // The closing border follows right after the last text line, so with empty text it lands on
    // row 3.
    EXPECT_EQ(screen.rowText(static_cast<uint32_t>(3 + c.lines.size())),
              std::string(1, '#') + std::string(78, '=') + "#")
        << c.label;
    TearDown();
  }
}

} // namespace
} // namespace flash::test
