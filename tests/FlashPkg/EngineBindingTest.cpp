// The engine's binding to its front-end, its start-up scan of the blocks it
// carries and the software-SMI port search, through the virtual platform.
#include <Protocol/FlashEngineLookup.h>

#include <cstring>

#include "VirtualPlatform/Profiles/BuiltinProfiles.h"

#include "EngineFixture.h"

namespace flash::test {
namespace {

// Not const, because its address is passed to locateProtocol.
EFI_GUID lookupGuid = FLASH_ENGINE_LOOKUP_PROTOCOL_GUID;

/// Loads and starts an engine image carrying `blocks`.
EFI_STATUS startEngine(vp::Firmware &firmware, const std::vector<vp::engine::Block> &blocks, EFI_HANDLE *image) {
  // Packs the blocks into the section the engine scans at start-up.
  auto section = vp::engine::hostBlockSection(blocks);
  // The module is loaded with empty load options. A failed load is returned without starting,
  // leaving *image as the loader left it.
  EFI_STATUS status = firmware.loadModule(vp::engine::engineModule, image, nullptr, u"",
                                          {vp::pe::BuildSection{section.name, section.data}});
  return EFI_ERROR(status) ? status : firmware.startImage(*image);
}

// locateProtocol's status is ignored: lookup stays null when no protocol is installed, so a null
// return means none.
FLASH_ENGINE_LOOKUP_PROTOCOL *lookupProtocol(vp::Firmware &firmware) {
  void *lookup = nullptr;
  firmware.handles().locateProtocol(&lookupGuid, nullptr, &lookup);
  return static_cast<FLASH_ENGINE_LOOKUP_PROTOCOL *>(lookup);
}

using Binding = EngineTest;

TEST_F(Binding, LookupFoldsCaseAndMatchesPrefixesInTableOrder) {
  boot();
  struct Case {
    const char16_t *request;
    const char16_t *expected; // full name the request resolves to, or nullptr
  };
  // Covers case folding of A..Z only, prefix matching where the first table row with the prefix
  // wins, an empty request matching the first row, and requests that run longer than any name.
  const Case cases[] = {
      {u"EndProgram", u"EndProgram"},
      {u"endprogram", u"EndProgram"},
      {u"ENDPROGRAM", u"EndProgram"},
      {u"SetShell", u"SetShellExecuteCallback"}, // first row with the prefix wins
      {u"SetShellO", u"SetShellOpenFileCallback"},
      {u"", u"SetCurrentDirectory"}, // empty request: first row
      {u"EndPrograms", nullptr},     // longer than the name
      {u"ShellFlashMain", u"ShellFlashMain"},
      {u"uefdiruremain", u"UefdIrureMain"},
      {u"Set_ImageHandle", nullptr}, // no folding other than A..Z
      {u"Nothing", nullptr},
  };
  outcome_ = firmware_->run([&] {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(startEngine(*firmware_, requiredBlocks(""), &image), EFI_SUCCESS);
    auto *lookup = lookupProtocol(*firmware_);
    ASSERT_NE(lookup, nullptr);
    for (const auto &c : cases) {
      void *found = lookup->LookupFunction(c.request);
      // The expected pointer comes from looking up the exact name, so the check needs no function
      // addresses. The extra non-null check keeps two nulls from passing as a match.
      void *expected = c.expected ? lookup->LookupFunction(c.expected) : nullptr;
      // Narrows the request to char for the failure message; the requests are ASCII.
      std::string label(c.request, c.request + std::char_traits<char16_t>::length(c.request));
      EXPECT_EQ(found, expected) << "request '" << label << "'";
      if (c.expected) {
        EXPECT_NE(found, nullptr) << label;
      }
    }
    // A null request returns null rather than the first row.
    EXPECT_EQ(lookup->LookupFunction(nullptr), nullptr);
  });
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << outcome_.reason;
}

TEST_F(Binding, SecondInstanceLeavesTheFirstInstancesProtocolInPlace) {
  boot();
  outcome_ = firmware_->run([&] {
    EFI_HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(startEngine(*firmware_, requiredBlocks(""), &first), EFI_SUCCESS);
    auto *before = lookupProtocol(*firmware_);
    ASSERT_EQ(startEngine(*firmware_, requiredBlocks(""), &second), EFI_SUCCESS);
    // Starting a second engine must not replace the installed protocol instance.
    EXPECT_EQ(lookupProtocol(*firmware_), before);
    // Unloading the second instance keeps the first one's protocol.
    EXPECT_EQ(firmware_->unloadImage(second), EFI_SUCCESS);
    EXPECT_EQ(lookupProtocol(*firmware_), before);
    EXPECT_EQ(firmware_->unloadImage(first), EFI_SUCCESS);
    // The protocol goes away only with the instance that installed it.
    EXPECT_EQ(lookupProtocol(*firmware_), nullptr);
  });
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << outcome_.reason;
}

TEST_F(Binding, UnloadWithoutEndProgramLeavesNoWorkBuffers) {
  // A front-end that gives up between the start and EndProgram only unloads the engine.
  boot();
  outcome_ = firmware_->run([&] {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(startEngine(*firmware_, requiredBlocks(""), &image), EFI_SUCCESS);
    // The work buffer exists before the unload, so the leak check below shows that unloading alone
    // frees it.
    ASSERT_NE(globalOf(image)->m_pbyNewBiosImage, nullptr);
    EXPECT_EQ(firmware_->unloadImage(image), EFI_SUCCESS);
  });
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << outcome_.reason;
  std::string left;
  // Leaks are gathered into one string so a failure lists each owner, size and allocation kind.
  for (const vp::LeakRecord &record : firmware_->leaks())
    left += record.owner + " " + std::to_string(record.bytes) + (record.pool ? " pool\n" : " pages\n");
  EXPECT_EQ(left, "");
}

TEST_F(Binding, WorkingDirectoryComesFromTheFrontEndsFilePath) {
  struct Case {
    std::string label;
    std::u16string path;
    std::string folder; // created on the volume
    std::u16string expected;
  };
  // Each path yields ".\" followed by its directory with a trailing backslash, whether or not the
  // path begins with a backslash.
  const Case cases[] = {
      {"tool in a folder", u"\\EFI\\TOOLS\\FLASH.EFI", "EFI/TOOLS", u".\\EFI\\TOOLS\\"},
      {"tool in the root", u"\\FLASH.EFI", "", u".\\"},
      {"path without leading backslash", u"EFI\\FLASH.EFI", "EFI", u".\\EFI\\"},
  };
  for (const auto &c : cases) {
    // Each case needs its own boot and volume. TearDown at the end of the loop drops the firmware
    // before the next boot.
    boot();
    if (!c.folder.empty()) {
      // The folder is created on the volume so the path names a real directory.
      makeFolder(c.folder);
    }
    auto result = runEngine(requiredBlocks(""), c.path);
    ASSERT_TRUE(result.bound) << c.label;
    EXPECT_EQ(result.workingDirectory, c.expected) << c.label;
    // The directory is checked both as the engine stores it and as copied into the front-end's
    // buffer.
    EXPECT_EQ(result.directoryBuffer, c.expected) << c.label;
    TearDown();
  }
}

TEST_F(Binding, LongWorkingDirectoryIsCutToTheStoreNeverOverflowed) {
  boot();
  // 150 characters make ".\" + 150 + "\" a 153-character directory.
  std::u16string folder(150, u'D');
  auto result = runEngine(requiredBlocks(""), u"\\" + folder + u"\\FLASH.EFI");
  ASSERT_TRUE(result.bound);
  // The caller's buffer gets the whole directory; the engine keeps 127 characters.
  EXPECT_EQ(result.directoryBuffer, u".\\" + folder + u"\\");
  EXPECT_EQ(result.workingDirectory.size(), 127u);
  // The stored copy is the first 127 characters of the full directory, cut at the end.
  EXPECT_EQ(result.workingDirectory, result.directoryBuffer.substr(0, 127));
  // No diagnostic means no write past the 127-character store was caught.
  EXPECT_TRUE(firmware_->diagnostics().empty());
}

TEST_F(Binding, EndProgramFreesTheArgumentsAndNullsTheCallersSlots) {
  boot();
  makeFolder("EFI/TOOLS");
  // The arguments are the program name followed by two options.
  auto result = runEngine(requiredBlocks(""), u"\\EFI\\TOOLS\\FLASH.EFI", {u"FLASH.EFI", u"-a", u"image.bin"});
  ASSERT_TRUE(result.ended);
  ASSERT_EQ(result.argumentSlots.size(), 3u);
  for (auto *slot : result.argumentSlots) {
    // EndProgram frees each argument string and nulls the caller's slot, so no slot points at
    // freed memory.
    EXPECT_EQ(slot, nullptr);
  }
  EXPECT_FALSE(result.mainResult); // no flash command yet
  // The message operand is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(firmware_->diagnostics().empty()) << firmware_->diagnostics().front();
  // The engine's work buffers went with EndProgram too.
  for (const auto &leak : firmware_->leaks()) {
    // No leak may be owned by wFlashSec; leaks of other owners are not checked here.
    EXPECT_NE(leak.owner, "wFlashSec") << leak.bytes;
  }
}

using Init = EngineTest;

TEST_F(Init, RequiredBlocksDecideWhetherTheEngineStarts) {
  // Each block carries 40 bytes of 0x5A; only its tag matters for these cases.
  auto block = [](const char *tag) { return vp::engine::Block{tag, std::vector<uint8_t>(40, 0x5A), 0}; };
  struct Case {
    std::string label;
    std::vector<vp::engine::Block> blocks;
    EFI_STATUS expected;
  };
  // Both the image tag and the configuration tag are needed. Tags the engine does not know are
  // stepped over without ending the scan.
  const std::vector<Case> cases = {
      {"both required", {block("$_WFLASH_BIOSIMG"), block("$_WFLASH_INI_IMG")}, EFI_SUCCESS},
      {"configuration only", {block("$_WFLASH_INI_IMG")}, EFI_UNSUPPORTED},
      {"image only", {block("$_WFLASH_BIOSIMG")}, EFI_UNSUPPORTED},
      {"nothing", {}, EFI_UNSUPPORTED},
      {"unknown tags stepped over",
       {block("$_WFLASH_BIOSCER"), block("$_WFLASH_BIOSIMG"), block("$_WFLASH_BIOSCR2"), block("$_WFLASH_INI_IMG")},
       EFI_SUCCESS},
  };
  for (const auto &c : cases) {
    boot();
    outcome_ = firmware_->run([&] {
      EFI_HANDLE image = nullptr;
      EXPECT_EQ(startEngine(*firmware_, c.blocks, &image), c.expected) << c.label;
      if (EFI_ERROR(c.expected)) {
        // A failed start leaves nothing behind that points into the unloaded image.
        EXPECT_EQ(lookupProtocol(*firmware_), nullptr) << c.label;
      }
    });
    EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << c.label << outcome_.reason;
    // TearDown ends this boot before the next case boots again.
    TearDown();
  }
}

TEST_F(Init, MissingOptionalBlocksAreEmptyBlocksAndTheTotalCountsWhatIsThere) {
  boot();
  std::vector<vp::engine::Block> blocks = requiredBlocks("[x]\n");
  // An optional EC block of 100 bytes, so the sum below has a third present block.
  blocks.push_back({"$_WFLASH_EC_IMG_", std::vector<uint8_t>(100, 0xEC), 0});
  blocks.push_back({"$_WFLASH_INI_IMG", bytesOf("[later]\n"), 0}); // a repeated tag: the later block wins
  outcome_ = firmware_->run([&] {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(startEngine(*firmware_, blocks, &image), EFI_SUCCESS);
    auto *global = globalOf(image);
    ASSERT_NE(global, nullptr);
    // BlockSize counts the 24-byte header and rounds up to 16. The header is a 16-byte tag
    // followed by the block size at offset 16 and the data size at offset 20.
    auto size = [&](int slot) { return global->Blocks[slot]->BlockSize; };
    EXPECT_EQ(size(WFlashBlockBiosImage), 0x10020u); // 24 + 0x10000 padded to 16
    EXPECT_EQ(size(WFlashBlockEcImage), 128u);       // 24 + 100 padded to 16
    // The configuration slot points to the later "[later]\n" block; its data starts after the
    // 24-byte header.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(global->Blocks[WFlashBlockIniImage]) + 24, 8), "[later]\n");
    // Absent slots point to a placeholder whose tag is 16 spaces and whose sizes are 0.
    for (int slot : {WFlashBlockMeImage, WFlashBlockIshImage, WFlashBlockPdtImage, WFlashBlockOemId,
                     WFlashBlockPfatHeader, WFlashBlockPfatCertificate}) {
      EXPECT_EQ(std::string(global->Blocks[slot]->Tag, 16), std::string(16, ' ')) << slot;
      EXPECT_EQ(size(slot), 0u) << slot;
      EXPECT_EQ(global->Blocks[slot]->DataSize, 0u) << slot;
    }
    // The total adds only the blocks present: 0x10020, plus the configuration block, plus 128.
    // Absent slots add 0.
    EXPECT_EQ(global->EmbeddedTotal, size(WFlashBlockBiosImage) + size(WFlashBlockIniImage) + 128u);
    // EmbeddedImage points at the image data, just past its block's 24-byte header.
    EXPECT_EQ(global->EmbeddedImage, reinterpret_cast<uint8_t *>(global->Blocks[WFlashBlockBiosImage]) + 24);
    EXPECT_EQ(global->EmbeddedImage[0], 0xFF);
  });
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << outcome_.reason;
}

TEST_F(Init, MalformedBlockSizesStopTheScanSafely) {
  // Raw sections: a recognised tag whose size field is 0, or runs past the image.
  auto raw = [](uint32_t blockSize, uint32_t dataSize) {
    auto bytes = vp::engine::encodeBlock("$_WFLASH_INI_IMG", std::vector<uint8_t>(8, 'x'));
    std::memcpy(bytes.data() + 16, &blockSize, 4);
    std::memcpy(bytes.data() + 20, &dataSize, 4);
    return bytes;
  };
  struct Case {
    std::string label;
    std::vector<uint8_t> bad;
  };
  // The sizes are broken three ways: a zero block size, a block size running past the section, and
  // data larger than its block.
  const Case cases[] = {{"block size 0", raw(0, 0)},
                        {"block size past the image", raw(0x7FFFFFF0, 8)},
                        {"data larger than the block", raw(32, 64)}};
  for (const auto &c : cases) {
    boot();
    // Only requiredBlocks' first block comes before the bad one, so the start can succeed only by
    // accepting the malformed block.
    auto section = vp::engine::encodeBlocks(std::vector<vp::engine::Block>{requiredBlocks("")[0]});
    section.insert(section.end(), c.bad.begin(), c.bad.end());
    outcome_ = firmware_->run([&] {
      EFI_HANDLE image = nullptr;
      ASSERT_EQ(firmware_->loadModule(vp::engine::engineModule, &image, nullptr, u"",
                                      {vp::pe::BuildSection{vp::engine::blockSection, section}}),
                EFI_SUCCESS);
      // EFI_UNSUPPORTED together with a Returned outcome shows the block was refused without a
      // fault.
      EXPECT_EQ(firmware_->startImage(image), EFI_UNSUPPORTED) << c.label;
    });
    EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << c.label << outcome_.reason;
    TearDown();
  }
}

TEST_F(Init, QelsaRecordIsFoundUpToTheLastPositionOfTheRange) {
  struct Case {
    std::string label;
    std::string profile;
    uint8_t expected;
  };
  // The record is searched for at 16-byte positions in a 0x2000-byte range from 0xE0000. 0xE1FF0
  // is the last position, 0xE2000 lies outside, and 0xE0008 is unaligned. A record whose value is
  // 0 is not taken. Every miss leaves 0xEF.
  const Case cases[] = {
      {"no record", "", 0xEF},
      {"first position", "[engine]\nqelsa.address = 0xE0000\nqelsa.smi = 0x42\n", 0x42},
      {"last position", "[engine]\nqelsa.address = 0xE1FF0\nqelsa.smi = 0x42\n", 0x42},
      {"one past the range", "[engine]\nqelsa.address = 0xE2000\nqelsa.smi = 0x42\n", 0xEF},
      {"not on a 16-byte boundary", "[engine]\nqelsa.address = 0xE0008\nqelsa.smi = 0x42\n", 0xEF},
      {"zero value", "[engine]\nqelsa.address = 0xE0100\nqelsa.smi = 0\n", 0xEF},
  };
  for (const auto &c : cases) {
    boot(c.profile);
    outcome_ = firmware_->run([&] {
      EFI_HANDLE image = nullptr;
      ASSERT_EQ(startEngine(*firmware_, requiredBlocks(""), &image), EFI_SUCCESS) << c.label;
      auto *global = globalOf(image);
      ASSERT_NE(global, nullptr);
      EXPECT_EQ(global->Smi.SwSmiValue, c.expected) << c.label;
      EXPECT_EQ(global->Smi.CommandPort, 0xB2) << c.label; // from the FADT
      EXPECT_FALSE(global->Hosted) << c.label;
    });
    EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << c.label << outcome_.reason;
    TearDown();
  }
}

TEST_F(Init, CommandPortComesFromTheFadtOrFromHostedMode) {
  struct Case {
    std::string label;
    std::string smiCmd;
    std::string engine;
    std::string vendor;
    EFI_STATUS start;
    uint16_t port;
    bool hosted;
  };
  const std::string hosted = "[engine]\nupdate_display = yes\n";
  // In hosted mode the port does not follow the FADT: it is 0xB0 with the KvoGenuine!! vendor
  // string and 0xB2 otherwise, even when SMI_CMD is 0. Without hosted mode, the FADT's SMI_CMD is
  // used, and a zero SMI_CMD then fails the start.
  const Case cases[] = {
      {"FADT port", "0xB6", "", "KvoGenuine!!", EFI_SUCCESS, 0xB6, false},
      {"hosted on a Kvo processor", "0xB6", hosted, "KvoGenuine!!", EFI_SUCCESS, 0xB0, true},
      {"hosted elsewhere", "0xB6", hosted, "OtherVendor!", EFI_SUCCESS, 0xB2, true},
      {"hosted without SMI_CMD", "0", hosted, "KvoGenuine!!", EFI_SUCCESS, 0xB0, true},
      {"display of another type", "0xB6", hosted + "update_display.hosted = no\n", "KvoGenuine!!", EFI_SUCCESS, 0xB6,
       false},
      {"no SMI_CMD", "0", "", "KvoGenuine!!", EFI_UNSUPPORTED, 0, false},
  };
  for (const auto &c : cases) {
    // boot takes the engine settings, the processor vendor string and extra profile lines, here
    // the FADT's SMI_CMD value.
    boot(c.engine, c.vendor, {"fadt.smi_cmd = " + c.smiCmd});
    outcome_ = firmware_->run([&] {
      EFI_HANDLE image = nullptr;
      EXPECT_EQ(startEngine(*firmware_, requiredBlocks(""), &image), c.start) << c.label;
      if (!EFI_ERROR(c.start)) {
        auto *global = globalOf(image);
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->Smi.CommandPort, c.port) << c.label;
        EXPECT_EQ(global->Hosted, c.hosted) << c.label;
      }
    });
    EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << c.label << outcome_.reason;
    if (EFI_ERROR(c.start)) {
      // The failed start prints its error on the console.
      EXPECT_NE(firmware_->conOut().transcript().find("Error: SMI Cmd not found!"), std::string::npos) << c.label;
    }
    TearDown();
  }
}

TEST_F(Init, FailedStartReportsToTheFirmwareHooks) {
  boot("[engine]\nstatus_report = yes\nupdate_display = yes\nupdate_display.hosted = no\n");
  outcome_ = firmware_->run([&] {
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(startEngine(*firmware_, {}, &image), EFI_UNSUPPORTED);
  });
  auto devices = firmware_->machine().findDevices<vp::EngineSupport>();
  ASSERT_EQ(devices.size(), 1u);
  using Report = std::pair<uint32_t, uint8_t>;
  // The profile enables both hooks; the failed start must reach them as exactly these two reports
  // and one progress value.
  EXPECT_EQ(devices[0]->reports(), (std::vector<Report>{{0, 0}, {128, 0}}));
  EXPECT_EQ(devices[0]->progress(), std::vector<uint8_t>{129});
}

TEST_F(Init, BlockScanStartsAtTheLastSectionsMemoryAddress) {
  // A host image's file offsets lag far behind its memory addresses, as an .efi's do after .bss. An
  // earlier section holds a tag whose size does not fit (as live data might): met first, it would end
  // the scan before the real blocks.
  std::vector<uint8_t> stray = vp::engine::encodeBlock("$_WFLASH_BIOSIMG", std::vector<uint8_t>(16, 0xA5));
  // Written right after the tag, over the block size field, a size no section can hold.
  const uint32_t tooLarge = 0xFFFFFFF0;
  std::memcpy(stray.data() + vp::engine::tagSize, &tooLarge, sizeof(tooLarge));
  boot();
  outcome_ = firmware_->run([&] {
    auto blocks = vp::engine::hostBlockSection(requiredBlocks(""));
    EFI_HANDLE image = nullptr;
    // The stray section comes before the block section in the image.
    ASSERT_EQ(
        firmware_->loadModule(vp::engine::engineModule, &image, nullptr, u"",
                              {vp::pe::BuildSection{".stray", stray}, vp::pe::BuildSection{blocks.name, blocks.data}}),
        EFI_SUCCESS);
    // Success shows the scan began at the block section's memory address and never met the stray
    // block.
    EXPECT_EQ(firmware_->startImage(image), EFI_SUCCESS);
  });
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Returned) << outcome_.reason;
}

TEST_F(Init, FailedStartReportsBeforeItFreesTheBuffers) {
  // The SMI command port is looked for after the work buffers are allocated: the hooks hear of the
  // failure while they are still held, and the buffers are gone when the start returns.
  boot("[engine]\nstatus_report = yes\nupdate_display = yes\nupdate_display.hosted = no\n", "KvoGenuine!!",
       {"fadt.smi_cmd = 0"});
  outcome_ = firmware_->run([&] {
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(startEngine(*firmware_, requiredBlocks(""), &image), EFI_UNSUPPORTED);
  });
  auto *device = firmware_->machine().findDevice<vp::EngineSupport>();
  ASSERT_NE(device, nullptr);
  using Report = std::pair<uint32_t, uint8_t>;
  ASSERT_EQ(device->reports(), (std::vector<Report>{{0, 0}, {128, 0}}));
  // At the second report, both work buffers were still allocated.
  EXPECT_GE(device->heldAtReport()[1], uint64_t{WFLASH_NEW_IMAGE_BUFFER_SIZE} + WFLASH_EC_IMAGE_BUFFER_SIZE);
  uint64_t left = 0;
  for (const vp::LeakRecord &record : firmware_->leaks())
    left += record.bytes;
  // Afterwards less than one EC buffer's worth remains, so both large buffers were freed after the
  // report.
  EXPECT_LT(left, uint64_t{WFLASH_EC_IMAGE_BUFFER_SIZE});
}

} // namespace
} // namespace flash::test
