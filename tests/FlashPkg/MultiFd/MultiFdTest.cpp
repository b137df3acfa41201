// Multi-FD rules against a booted virtual platform: a board strap at port
// 0xC0, a PCI function at 00:1F.0 and a value in memory; the probes go through
// the firmware's PCI root bridge I/O and CPU I/O protocols.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineDouble.h"
#include "LibraryBootTest.h"
#include "VirtualPlatform/Devices/PlatformIo/PlatformIo.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Firmware.h"

#include <FlashEngineGlobal.h>
#include <Library/UefiBootServicesTableLib.h>
#include "MultiFdBrick/MultiFd.h"

namespace multifd::test {
namespace {

using flash::testing::narrow;

// The profile gives the PCI function at 00:1f.0 vendor 0x8086 and device 0x3B0B, so its
// configuration dword at offset 0 reads 0x3B0B8086 (device ID in the high half). It also sets
// straps of 0x5AABFE02 at port 0xC0 and 0x100 at port 0x538. Every PCI and IO rule value below is
// compared against these.
constexpr const char *kBoard = "[machine]\nram.base = 0x10000\nram.top = 0x4000000\n[acpi]\nregion.base = 0x3F00000\n"
                               "[pci.function]\nbdf = 00:1f.0\nvendor = 0x8086\ndevice = 0x3B0B\n"
                               "[platform.io]\nstrap.0xC0 = 0x5AABFE02\nstrap.0x538 = 0x00000100\n";

class MultiFdTest : public ::testing::Test {
protected:
  // Builds a fresh platform from the profile text and boots it. The boot-services library is then
  // pointed at that firmware's system table, so this has to follow the boot. Zeroing gFlash drops
  // rule lines from an earlier boot, which is why looping tests call boot() for each case.
  void boot(const std::string &profile = kBoard) {
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("multifd", profile));
    firmware_ = &platform_->boot();
    // Its address is passed as the image handle; being static, that address stays valid after
    // boot() returns.
    static int image;
    UefiBootServicesTableLibConstructor(&image, firmware_->systemTable());
    std::memset(&gFlash, 0, sizeof(gFlash));
    // ProcessMultiFd reports no match while this is FALSE, as ModeOffOrNoMatchLeavesTheNamesEmpty
    // shows, so every boot turns it on.
    gFlash.Settings.MultiFd = TRUE;
    options::test::engine().clear();
  }
  void SetUp() override { boot(); }
  void TearDown() override { platform_.reset(); }

  // Rule numbers are 1-based: rule n lands in FdEntry[n-1]. At most WFLASH_INI_STRING_SIZE-1
  // characters are copied, so the last byte keeps the zero left by the memset in boot().
  void rules(const std::vector<std::pair<int, std::string>> &lines) {
    for (const auto &[number, text] : lines)
      std::strncpy(gFlash.Config.FdEntry[number - 1], text.c_str(), WFLASH_INI_STRING_SIZE - 1);
  }

  struct Selection {
    bool matched;
    std::string fd, me, ini;
  };
  // The default model matches the "ID,KVO-MODEL" case. All three names are read back even without
  // a match, so tests can check that they stay empty.
  Selection select(const CHAR16 *model = u"KVO-MODEL") {
    bool matched = ProcessMultiFd(&gFlash.Settings, model) != FALSE;
    return {matched, narrow(gFlash.Settings.MultiFdFile), narrow(gFlash.Settings.MultiFdMeFile),
            narrow(gFlash.Settings.MultiFdIniFile)};
  }

  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

struct RuleCase {
  const char *rule;
  bool matches;
  const char *fd, *me, *ini;
};

// Traces behind the cases: "IO,C0,03,02" gives 0x5AABFE02 & 0x03 = 0x02, a match. A word read at
// 0xC2 gives 0x5AAB, the upper half of the strap. "PCI,...,FFFF,8087" fails because 0x3B0B8086 &
// 0xFFFF is 0x8086. MPCIIO with a count of 2 matches when either sub-rule matches, and fails when
// both fail. Fields are trimmed of spaces, but rule type and ID text are case-sensitive. A count
// of 0, or one above the number of sub-rules, refuses the rule.
TEST_F(MultiFdTest, EachRuleTypeAlone) {
  const RuleCase cases[] = {
      {"IO,C0,5AABFE02,5AABFE02,9.fd,ME.fd", true, "9.fd", "ME.fd", ""},
      {"IO,C0,5AABFE02,5AABFE03,9.fd", false, "", "", ""},
      {"IO,C0,03,02,7.fd", true, "7.fd", "", ""},
      {"IO,C0,03,01,7.fd", false, "", "", ""},
      {"IO,C2,FFFF,5AAB,w.fd", true, "w.fd", "", ""},
      {"IO,C0,FFF,2,odd-mask.fd", false, "", "", ""},
      {" PCI , 0 , 1F , 0 , 00 , FFFFFFFF , 3B0B8086 , pci.fd , me.bin , pci.ini ", true, "pci.fd", "me.bin",
       "pci.ini"},
      {"PCI,0,1F,0,00,FFFF,8087,pci.fd", false, "", "", ""},
      {"OS,32,32bios.bin,,32.ini", false, "", "", ""},
      {"OS,64,64bios.bin,me.bin,64.ini", true, "64bios.bin", "me.bin", "64.ini"},
      {"ID,KVO-MODEL,id.fd", true, "id.fd", "", ""},
      {"ID,kvo-model,id.fd", false, "", "", ""},
      {"MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-3B0B8086,IO-538-0100-0000,9.fd,ME.fd", true, "9.fd", "ME.fd", ""},
      {"MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-12345678,IO-538-0100-0100,io.fd", true, "io.fd", "", ""},
      {"MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-12345678,IO-538-0100-0000,no.fd", false, "", "", ""},
      {"MPCIIO,0,IO-538-0100-0100,no.fd", false, "", "", ""},
      {"MPCIIO,3,IO-538-0100-0100,no.fd", false, "", "", ""},
      {"MPCIIO,1,XX-538-0100-0100,no.fd", false, "", "", ""},
      {"MPCIIO,1,IO-538,no.fd", false, "", "", ""},
      {"io,C0,03,02,lower.fd", false, "", "", ""},
      {"PCI,0,1F,0", false, "", "", ""},
      {"IO,C0,03", false, "", "", ""},
      {"MEMORY,1G", false, "", "", ""},
      {"SMBIOS,1,2,3", false, "", "", ""},
      {"", false, "", "", ""},
  };
  // Each case reboots, so the gFlash fields and device counters left by the previous rule cannot
  // affect it.
  for (const RuleCase &c : cases) {
    boot();
    rules({{1, c.rule}});
    Selection s = select();
    EXPECT_EQ(s.matched, c.matches) << c.rule;
    EXPECT_EQ(s.fd, c.fd) << c.rule;
    EXPECT_EQ(s.me, c.me) << c.rule;
    EXPECT_EQ(s.ini, c.ini) << c.rule;
  }
}

TEST_F(MultiFdTest, MemoryRuleReadsThePhysicalAddress) {
  VOID *buffer = nullptr;
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 16, &buffer), EFI_SUCCESS);
  const uint32_t value = 0xCAFE1234;
  std::memcpy(buffer, &value, sizeof(value));
  char rule[128];
  // The address is written as bare hex digits, because MultiFdHex returns 0 for a "0x" prefix (see
  // HexFields). 0xCAFE1234 & 0xFFFF0000 = 0xCAFE0000, so the rule matches.
  std::snprintf(rule, sizeof(rule), "MEMORY,%llx,FFFF0000,CAFE0000,mem.fd",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)));
  // Entry 3 is used with entries 1 and 2 left empty, so empty entries do not end the scan.
  rules({{3, rule}});
  EXPECT_TRUE(select().matched);
  EXPECT_EQ(narrow(gFlash.Settings.MultiFdFile), "mem.fd");
  gBS->FreePool(buffer);
}

TEST_F(MultiFdTest, LowerNumberedRuleWinsAndIsLogged) {
  // Both rules match the platform; rule 5 is chosen over rule 12 although it is added second. The
  // log shows each name's length in parentheses: 4 for "9.fd", 5 for "ME.fd" and 0 for the empty
  // INI.
  rules({{12, "OS,64,64bios.bin,me.bin,64.ini"}, {5, "IO,C0,5AABFE02,5AABFE02,9.fd,ME.fd"}});
  Selection s = select();
  ASSERT_TRUE(s.matched);
  EXPECT_EQ(s.fd, "9.fd");
  std::string log = options::test::engine().logText(4);
  EXPECT_NE(log.find("Current Platform - [KVO-MODEL]\r\n"), std::string::npos);
  EXPECT_NE(log.find("FD Match at 5.\r\nFD  - 9.fd(4)\r\nME  - ME.fd(5)\r\nINI - (0)\r\n"), std::string::npos);
}

TEST_F(MultiFdTest, ModeOffOrNoMatchLeavesTheNamesEmpty) {
  rules({{1, "OS,64,64bios.bin"}});
  gFlash.Settings.MultiFd = FALSE;
  EXPECT_FALSE(select().matched);
  EXPECT_EQ(narrow(gFlash.Settings.MultiFdFile), "");
  gFlash.Settings.MultiFd = TRUE;
  rules({{1, "OS,32,32bios.bin"}});
  EXPECT_FALSE(select().matched);
}

TEST_F(MultiFdTest, NameThatDoesNotFitRefusesTheRule) {
  std::string longName(64, 'a');
  // The 64-character name does not fit, so rule 1 is skipped as a whole rather than cut short, and
  // rule 2 is used.
  rules({{1, "OS,64," + longName}, {2, "OS,64,short.fd"}});
  Selection s = select();
  ASSERT_TRUE(s.matched);
  EXPECT_EQ(s.fd, "short.fd");
}

TEST_F(MultiFdTest, WithoutTheProtocolsPortAndPciRulesDoNotMatch) {
  // The two lines are added to the [platform.io] section and turn off the PCI root bridge I/O and
  // CPU I/O protocols. The IO and PCI rules then cannot be probed, and selection falls through to
  // rule 3.
  boot(std::string(kBoard) + "pci_root_bridge = no\ncpu_io = no\n");
  rules({{1, "IO,C0,03,02,io.fd"}, {2, "PCI,0,1F,0,00,FFFFFFFF,3B0B8086,pci.fd"}, {3, "OS,64,os.fd"}});
  EXPECT_EQ(select().fd, "os.fd");
}

TEST_F(MultiFdTest, ProbesGoThroughTheFirmwareProtocols) {
  // The PCI sub-rule fails (0x3B0B8086 & 0xFFFFFFFF is not 0), and the IO sub-rule matches
  // (0x5AABFE02 & 0xFF = 0x02). The count of 2 shows both probes went through the protocols, and
  // that a failed first sub-rule does not stop the second.
  rules({{1, "MPCIIO,2,PCI-0-1F-0-00-FFFFFFFF-0,IO-C0-FF-02,x.fd"}});
  ASSERT_TRUE(select().matched);
  auto *device = firmware_->machine().findDevice<vp::PlatformIo>();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->protocolReads(), 2u);
}

TEST_F(MultiFdTest, PciRegisterOutsideConfigurationSpaceIsNotRead) {
  // Each would alias another function's register or fault the bridge; a mask of 0 would match any read.
  for (const char *rule : {"PCI,0,1F,0,FD,0,0,x.fd", "PCI,0,1F,0,100,0,0,x.fd", "PCI,0,1F,0,FFFFFFFFFFFFFFFC,0,0,x.fd",
                           "PCI,0,3F,0,00,0,0,x.fd", "PCI,0,1F,8,00,0,0,x.fd", "PCI,1FF,1F,0,00,0,0,x.fd",
                           "MPCIIO,1,PCI-0-1F-0-FFFFFFFFFFFFFFFD-0-0,x.fd"}) {
    boot();
    rules({{1, rule}, {2, "OS,64,os.fd"}});
    // With a mask of 0, the OS fallback is only reached if no read took place; the zero read count
    // confirms it.
    EXPECT_EQ(select().fd, "os.fd") << rule;
    EXPECT_EQ(firmware_->machine().findDevice<vp::PlatformIo>()->protocolReads(), 0u) << rule;
  }
  // The last register of the space is still read.
  boot();
  // At FC the dword ends exactly at 0x100, so it is read, and mask 0 then matches.
  rules({{1, "PCI,0,1F,0,FC,0,0,last.fd"}});
  EXPECT_EQ(select().fd, "last.fd");
}

TEST(MultiFdHexTest, HexFields) {
  struct Case {
    const char16_t *text;
    UINT64 value;
  };
  // Letter case does not matter. Any non-hex character, as in "1G" or "0x10", makes the whole
  // field 0 instead of keeping the digits before it. "64" is read as hex 0x64.
  for (const Case &c :
       {Case{u"5aabFE02", 0x5AABFE02}, Case{u"1G", 0}, Case{u"", 0}, Case{u"0x10", 0}, Case{u"64", 0x64}})
    EXPECT_EQ(MultiFdHex(c.text), c.value);
}

} // namespace
} // namespace multifd::test
