// ShellFlashMain end to end: the host front-end runs the engine on the
// default profile; the screen, the log, the files on the volume and the calls
// the reference firmware served are the evidence.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "Tools/PackageTool/PackageTool.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"

namespace flash::test {
namespace {

/// Argument 0 without ".efi": the engine reads "FLASH.efi" from its folder as its own file.
const std::u16string kProgram = u"FLASH";
const std::string kProgramFile = "EFI/TOOLS/FLASH.efi";

class ShellFlow : public EngineTest {
protected:
  /// Boots, creates the front-end's folder and file and, when given, platform.ini.
  void prepare(const std::string &extraProfile = "", const std::string &platformIni = "",
               const std::vector<uint8_t> &frontEndFile = std::vector<uint8_t>(512, 0x4D)) {
    boot(extraProfile);
    makeFolder("EFI/TOOLS");
    write(kProgramFile, frontEndFile);
    if (!platformIni.empty())
      write("EFI/TOOLS/platform.ini", std::vector<uint8_t>(platformIni.begin(), platformIni.end()));
  }
  void write(const std::string &relative, const std::vector<uint8_t> &data) {
    std::ofstream(dir_ / relative, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  vp::engine::FrontEndResult run(std::vector<std::u16string> arguments = {}) {
    arguments.insert(arguments.begin(), kProgram);
    return runEngine(requiredBlocks(""), u"\\EFI\\TOOLS\\FLASH.EFI", arguments);
  }
  std::string screen() { return firmware_->conOut().transcript(); }
  /// Whether the transcript holds the text, line ends compared without carriage returns.
  bool shows(const std::string &text) { return plain(screen()).find(plain(text)) != std::string::npos; }
  static std::string plain(std::string text) {
    std::erase(text, '\r');
    return text;
  }
  vp::qelsa::QelsaFirmware &qelsa() {
    auto *model = firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>();
    EXPECT_NE(model, nullptr);
    return *model;
  }
};

using MainFlow = ShellFlow;
using Wrappers = ShellFlow;
using MultiFd = ShellFlow;
using Package = ShellFlow;

TEST_F(MainFlow, NoArgumentsRunsTheQueryWithAnEmptyPath) {
  prepare();
  auto result = run();
  ASSERT_TRUE(result.ended);
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("No image file name input\n")) << screen();
}

TEST_F(MainFlow, ImageNameGoesToTheWriteCommandWithTheFullPath) {
  // The file is found in the front-end's folder; having no BVDT, it is refused before any write.
  prepare();
  write("EFI/TOOLS/new.bin", std::vector<uint8_t>(4096, 0x00));
  auto result = run({u"new.bin"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Loading New BIOS Image File: ")) << screen();
  EXPECT_TRUE(shows("Done\n\nError: Get image platform info - Unsupported\n")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
}

TEST_F(MainFlow, ImageLargerThanMemorySaysTheAllocationFailed) {
  // A sparse 3 GiB file: its size is known, no memory of the machine holds it.
  prepare();
  write("EFI/TOOLS/huge.bin", {});
  std::filesystem::resize_file(dir_ / "EFI/TOOLS/huge.bin", 3ull << 30);
  auto result = run({u"huge.bin"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error: Allocate memory failed - Out of Resources\n")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
}

TEST_F(MainFlow, HelpWithAnImageShowsTheUsageAndSucceeds) {
  prepare();
  firmware_->conIn().push("          "); // the usage text pages
  auto result = run({u"new.bin", u"-h"});
  EXPECT_TRUE(result.mainResult);
  EXPECT_FALSE(shows("not available yet")) << screen();
  EXPECT_TRUE(shows("Press a key to continue")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
}

TEST_F(MainFlow, OnlyTheFirstRejectedSwitchIsReported) {
  prepare();
  auto result = run({u"-zz", u"-yy"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error command: -zz (Invalid command)")) << screen();
  EXPECT_FALSE(shows("-yy (Invalid command)")) << screen();
}

TEST_F(MainFlow, SaveWithoutAFileNameShowsTheExample) {
  prepare();
  auto result = run({u"-g"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("No image file name input\nFor example:\n    FLASH ovflash.bin -g \n")) << screen();
}

TEST_F(MainFlow, AdvancedFlashRefusedByTheFirmware) {
  prepare();
  auto result = run({u"new.bin", u"-alp"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error command: -alp (Invalid command)\nBIOS not allow ALP feature!\n")) << screen();
  EXPECT_FALSE(shows("not available yet")) << screen();
}

TEST_F(MainFlow, MissingFrontEndFileEndsTheRunBeforeTheFirmware) {
  prepare();
  std::filesystem::remove(dir_ / kProgramFile);
  auto result = run({u"new.bin"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(qelsa().callsTo(0x10).empty());
}

TEST_F(MainFlow, SwitchRefusedByTheFirmwareFilterPausesOnlyWithEp) {
  // The filter permits -all only: -fd is refused after the platform information was read (the
  // Multi-FD rules need the model), before anything else.
  struct Case {
    std::vector<std::u16string> arguments;
    bool pauses;
  };
  for (const Case &c : {Case{{u"-fd", u"-ep"}, true}, Case{{u"-fd"}, false}}) {
    boot("", "KvoGenuine!!", {"customer_id = 0x1F19\ncmdfilt = \"01 00 00 00 00 00 00 00\""});
    makeFolder("EFI/TOOLS");
    write(kProgramFile, std::vector<uint8_t>(512, 0x4D));
    firmware_->conIn().push("x");
    auto result = run(c.arguments);
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("Error command: -fd (Not supports on current platform)\n\n")) << screen();
    EXPECT_EQ(shows("Error command: -fd (Not supports on current platform)\n\n"
                    "Error occurred, press any key to exit.\r\n"),
              c.pauses)
        << screen();
    // The pause takes the key, inside the hook points around a key wait.
    EXPECT_EQ(firmware_->conIn().empty(), c.pauses);
    auto hooks = qelsa().hookPoints();
    EXPECT_EQ(std::find(hooks.begin(), hooks.end(), 5u) != hooks.end(), c.pauses);
    EXPECT_EQ(qelsa().callsTo(0x11).size(), 1u);
    EXPECT_TRUE(qelsa().callsTo(0x12).empty());
    EXPECT_FALSE(shows("not available yet")) << screen();
    TearDown();
  }
}

using FlowSafety = ShellFlow;

// Guards: the pause texts of the refused-switch and platform-information exits through the message
// channel, which hosted mode keeps off the screen; the key wait stays.
TEST_F(FlowSafety, RefusedSwitchPausesWithoutTextWhenHosted) {
  for (bool hosted : {false, true}) {
    boot(hosted ? "[engine]\nupdate_display = yes\n" : "", "KvoGenuine!!",
         {"customer_id = 0x1F19\ncmdfilt = \"01 00 00 00 00 00 00 00\""});
    makeFolder("EFI/TOOLS");
    write(kProgramFile, std::vector<uint8_t>(512, 0x4D));
    firmware_->conIn().push("x");
    auto result = run({u"-fd", u"-ep"});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("Error command: -fd (Not supports on current platform)\n\n")) << screen();
    EXPECT_EQ(shows("Error occurred, press any key to exit."), !hosted) << screen();
    EXPECT_TRUE(firmware_->conIn().empty()) << "the pause still waits for its key";
    TearDown();
  }
}

// Guards: the platform information read before the Multi-FD selection, whose ID rules match the
// model the firmware reports.
TEST_F(FlowSafety, MultiFdIdRuleMatchesTheReportedModel) {
  prepare("", "[MULTI_FD]\nFlag=1\nFD#01=ID,KVO-DT1,id.fd\n");
  // Only the selected file exists; it is read (and found to be no image).
  write("EFI/TOOLS/id.fd", std::vector<uint8_t>(4096, 0x00));
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_FALSE(shows("No match file in Multi-FD.")) << screen();
  EXPECT_TRUE(shows("Done\n\nError: Get image platform info - Unsupported\n")) << screen();
}

// Guards: a platform query that fails releases the engine's buffers at once, once only, and says so.
TEST_F(FlowSafety, FailedPlatformQueryFreesTheBuffersAndEndsTheRun) {
  prepare("[qelsa.fault]\nkind = fail\nfunction = 0x11\n", iniWithLog(4));
  auto result = run({u"new.bin"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Get Platform Information Fail.\n")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x12).empty()) << "no flash call after the failed query";
  auto log = readFile("EFI/TOOLS/OrvaneFlashDriver.Log");
  auto failed = log.find("<=== Initialize (Get platform info fail)");
  ASSERT_NE(failed, std::string::npos) << log;
  auto freed = log.rfind("<=== FreeResource", failed);
  ASSERT_NE(freed, std::string::npos) << "the buffers go before the query reports its failure\n" << log;
  EXPECT_GT(freed, log.rfind("InitGetPlatformInfo() ===>", failed)) << log;
  // Freed twice (here and at the end of the program) would show as service misuse.
  EXPECT_TRUE(firmware_->diagnostics().empty()) << firmware_->diagnostics().front();
  EXPECT_TRUE(firmware_->leaks().empty());
}

TEST_F(MainFlow, ConfigurationLeftInAVariableIsDeleted) {
  // Text a secure update left for the firmware's own path must not outlive a shell run, even
  // one that stops at its command line; a run without it goes on as usual.
  const EFI_GUID guid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
  for (bool leftover : {true, false}) {
    prepare();
    if (leftover) {
      std::string text = "[ui]\nquiet=1\n";
      ASSERT_EQ(firmware_->variables().set(u"FlashINISettings", &guid, 7, text.size(), text.data()), EFI_SUCCESS);
    }
    auto result = run({u"-zz"});
    EXPECT_TRUE(result.ended);
    UINTN size = 0;
    uint32_t attributes = 0;
    EXPECT_EQ(firmware_->variables().get(u"FlashINISettings", &guid, &attributes, &size, nullptr), EFI_NOT_FOUND);
    EXPECT_TRUE(shows("Error command: -zz (Invalid command)")) << screen();
    TearDown();
  }
}

TEST_F(Wrappers, PlatformNotSupportedAfterEveryRetry) {
  struct Case {
    const char *ini;
    size_t calls;
  };
  for (const Case &c : {Case{"", 5}, Case{"[Others]\nSMIErrorRetry=3\n", 3}}) {
    prepare("[qelsa.fault]\nkind = fail\nfunction = 0x10\nstatus = 0x86\n", c.ini);
    auto result = run({u"new.bin"});
    EXPECT_FALSE(result.mainResult);
    EXPECT_EQ(qelsa().callsTo(0x10).size(), c.calls) << c.ini;
    EXPECT_TRUE(shows("SMI_IsSupport (BIOS return not suppport) Status = ")) << screen();
    EXPECT_TRUE(shows("Platform not support! 0, 0")) << screen();
    EXPECT_FALSE(shows("not available yet")) << screen();
    TearDown();
  }
}

TEST_F(Wrappers, StallsBetweenTriesAndNotAfterTheLast) {
  // One second between tries: two stalls for three tries, none after the last.
  prepare("[qelsa.fault]\nkind = fail\nfunction = 0x10\n", "[Others]\nSMIErrorRetry=3\nSMIErrorRetryDelay=1000000\n");
  uint64_t before = firmware_->machine().clock().now();
  run({u"new.bin"});
  uint64_t elapsed = firmware_->machine().clock().now() - before;
  EXPECT_EQ(qelsa().callsTo(0x10).size(), 3u);
  EXPECT_GE(elapsed, 2'000'000'000ull);
  EXPECT_LT(elapsed, 3'000'000'000ull);
}

TEST_F(Wrappers, OneFailureIsRetriedAndTheRunGoesOn) {
  prepare("[qelsa.fault]\nkind = fail\nfunction = 0x10\ncount = 1\n");
  run({u"new.bin"});
  EXPECT_EQ(qelsa().callsTo(0x10).size(), 2u);
  // Past the support query: the platform information is asked for.
  EXPECT_FALSE(shows("Platform not support!")) << screen();
  EXPECT_FALSE(qelsa().callsTo(0x11).empty());
}

TEST_F(Wrappers, OldFirmwareInterfaceIsRefused) {
  prepare("", "", std::vector<uint8_t>(512, 0x4D));
  TearDown();
  boot("", "KvoGenuine!!", {"version = 0x1503"});
  makeFolder("EFI/TOOLS");
  write(kProgramFile, std::vector<uint8_t>(512, 0x4D));
  auto result = run({u"new.bin"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("SMI_IsSupport (BIOS QELSA version too old)\n")) << screen();
  EXPECT_TRUE(shows("Platform not support! 21, 3")) << screen();
}

TEST_F(Wrappers, FirmwareFilterLeavesNothingAllocatedAfterEndProgram) {
  // The filter permits -all only: one run is refused by it, the other goes on to the query.
  for (const auto &arguments : {std::vector<std::u16string>{u"-fd"}, std::vector<std::u16string>{u"-all"}}) {
    boot("", "KvoGenuine!!", {"customer_id = 0x1F19\ncmdfilt = \"01 00 00 00 00 00 00 00\""});
    makeFolder("EFI/TOOLS");
    write(kProgramFile, std::vector<uint8_t>(512, 0x4D));
    auto result = run(arguments);
    ASSERT_TRUE(result.ended);
    EXPECT_FALSE(qelsa().callsTo(0x10).empty());
    EXPECT_TRUE(firmware_->diagnostics().empty()) << firmware_->diagnostics().front();
    // The engine's work buffers and anything its flows took, whichever image was running then.
    for (const auto &leak : firmware_->leaks()) {
      ADD_FAILURE() << leak.owner << ": " << leak.bytes << (leak.pool ? " bytes of pool" : " bytes of pages");
    }
    TearDown();
  }
}

TEST_F(MultiFd, CommandLineNameBeatsTheSelectedFile) {
  const std::string ini = "[MULTI_FD]\nFlag=1\nFD#01=IO,C0,03,02,board.fd,,board.ini\n";
  struct Case {
    std::vector<std::u16string> arguments;
    const char *shown;
  };
  // Only board.fd exists: the selected file is read, a name on the command line is looked for instead.
  for (const Case &c : {Case{{}, "Done\n\nError: Get image platform info - Unsupported\n"},
                        Case{{u"mine.bin"}, "Loading New BIOS Image File: ERROR\n"}}) {
    prepare("", ini);
    write("EFI/TOOLS/board.fd", std::vector<uint8_t>(4096, 0x00));
    run(c.arguments);
    EXPECT_TRUE(shows(c.shown)) << screen();
    TearDown();
  }
}

TEST_F(MultiFd, NoMatchingRuleStopsTheRun) {
  prepare("", "[MULTI_FD]\nFlag=1\nFD#01=IO,C0,03,01,never.fd\n");
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("No match file in Multi-FD.\n")) << screen();
}

TEST_F(MultiFd, MalformedRulesDoNotMatchAndTheRunGoesOn) {
  // Counts that wrap when added to, or that name more conditions than the rule has.
  for (const char *rule :
       {"MPCIIO,FFFFFFFFFFFFFFFD,zzz", "MPCIIO,FFFFFFFFFFFFFFFF,a,b", "MPCIIO,2,IO-C0-03-02,x.fd",
        "MPCIIO,1,IO-C0-03-02", "MPCIIO,1", "MPCIIO", "MPCIIO,0,IO-C0-03-02,x.fd", "PCI,0,1F", "IO,C0", ",,,",
        "MPCIIO,1,,x.fd",
        // PCI registers outside configuration space: no access is made.
        "PCI,0,1F,0,FD,FFFFFFFF,0,x.fd", "PCI,0,1F,0,100,FFFFFFFF,0,x.fd",
        "PCI,0,1F,0,FFFFFFFFFFFFFFFC,FFFFFFFF,0,x.fd", "PCI,0,20,0,00,0,0,x.fd", "PCI,0,1F,8,00,0,0,x.fd",
        "PCI,100,1F,0,00,0,0,x.fd", "MPCIIO,1,PCI-0-1F-0-FFFFFFFFFFFFFFFD-FFFFFFFF-0,x.fd"}) {
    prepare("", std::string("[MULTI_FD]\nFlag=1\nFD#01=") + rule + "\n");
    auto result = run();
    ASSERT_TRUE(result.ended) << rule;
    EXPECT_FALSE(result.mainResult) << rule;
    EXPECT_TRUE(shows("No match file in Multi-FD.\n")) << rule << screen();
    TearDown();
  }
  // The smallest well-formed mixed rule still matches and names its file.
  prepare("", "[MULTI_FD]\nFlag=1\nFD#01=MPCIIO,1,IO-C0-03-02,board.fd\n");
  write("EFI/TOOLS/board.fd", std::vector<uint8_t>(4096, 0x00));
  run();
  EXPECT_TRUE(shows("Done\n\nError: Get image platform info - Unsupported\n")) << screen();
}

TEST_F(Package, ExtractionWritesTheImagesAndEndsFalse) {
  vp::package::PackageContents contents;
  contents.application = std::vector<uint8_t>(512, 0x4D);
  contents.ini = "[UI]\nSilent=0\n";
  contents.extract = {{"bios.bin", {1, 2, 3}}, {"ec.bin", {4, 5}}};
  prepare("", "", vp::package::buildPackage(contents));
  // The output folder ".\out" is given to the front-end's create-a-file service as it is.
  makeFolder("out");
  // A platform.ini in the folder would be read outside a package: it must not be.
  write("EFI/TOOLS/platform.ini",
        {'[', 'M', 'U', 'L', 'T', 'I', '_', 'F', 'D', ']', '\n', 'F', 'l', 'a', 'g', '=', '1'});
  auto result = run({u"-extrfd", u"out"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_EQ(readFile("out/bios.bin"), std::string("\x01\x02\x03"));
  EXPECT_EQ(readFile("out/ec.bin"), std::string("\x04\x05"));
  EXPECT_FALSE(shows("No match file in Multi-FD")) << screen();
}

TEST_F(Package, TwoRunsInOneInstanceFreeNothingTwice) {
  vp::package::PackageContents contents;
  contents.application = std::vector<uint8_t>(512, 0x4D);
  contents.rom = std::vector<uint8_t>(4096, 0x00);
  contents.ini = "[UI]\nSilent=0\n";
  for (bool packaged : {true, false}) {
    prepare("", "", packaged ? vp::package::buildPackage(contents) : std::vector<uint8_t>(512, 0x4D));
    write("EFI/TOOLS/new.bin", std::vector<uint8_t>(4096, 0x00));
    // The second start of the front-end finds the engine loaded and runs it again.
    std::vector<std::u16string> arguments =
        packaged ? std::vector<std::u16string>{} : std::vector<std::u16string>{u"new.bin"};
    laterRuns_ = {{kProgram}};
    laterRuns_[0].insert(laterRuns_[0].end(), arguments.begin(), arguments.end());
    auto result = run(arguments);
    ASSERT_TRUE(result.ended);
    ASSERT_EQ(result.laterResults.size(), 1u);
    EXPECT_EQ(firmware_->diagnostics(), std::vector<std::string>{}) << (packaged ? "package" : "plain");
    // Both runs reached the image: the second one read the package (or the file) afresh.
    auto text = plain(screen());
    auto first = text.find("Error: Get image platform info - Unsupported\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("Error: Get image platform info - Unsupported\n", first + 1), std::string::npos) << text;
    TearDown();
    laterRuns_.clear();
  }
}

TEST_F(Package, ExtractionFolderTooLongIsRefusedAndKept) {
  vp::package::PackageContents contents;
  contents.application = std::vector<uint8_t>(512, 0x4D);
  contents.extract = {{"bios.bin", {1, 2, 3}}};
  // 509 characters: ".\" and the folder fill the 512-unit path, no room is left for the name.
  const std::string first(254, 'a'), second(254, 'b');
  for (const std::string &folder : {first + "\\" + second, first + "\\" + second + "c"}) {
    prepare("", "", vp::package::buildPackage(contents));
    auto host = dir_ / first / second;
    std::filesystem::create_directories(host);
    auto result = run({u"-extrfd", std::u16string(folder.begin(), folder.end())});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("-extrfd failed(output path too long)\n")) << screen();
    EXPECT_TRUE(std::filesystem::is_directory(host));
    EXPECT_TRUE(std::filesystem::is_empty(host));
    TearDown();
  }
}

TEST_F(Package, RestrictedPackageRefusesOtherSwitches) {
  vp::package::PackageContents contents;
  contents.application = std::vector<uint8_t>(512, 0x4D);
  contents.rom = std::vector<uint8_t>(16, 0xFF);
  contents.permitted = "/all /bios";
  contents.restrictSwitches = true;
  prepare("", "", vp::package::buildPackage(contents));
  auto result = run({u"-fd"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error command: -fd (Not supports on current package)\n")) << screen();
}

} // namespace
} // namespace flash::test
