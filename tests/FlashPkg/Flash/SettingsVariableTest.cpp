// The configuration text kept in "FlashINISettings" for the firmware's own
// update path: what is stored (no comments, no sections of this run only, in
// the normalised form) and what a store of nothing leaves behind.
#include <cstring>
#include <optional>

#include "FlashFixture.h"

namespace flash_write_test {
namespace {

const EFI_GUID kIniGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};

class SettingsStore : public FlashTest {
protected:
  /// Keeps Text as the run's configuration (normalised as a run keeps it) and stores it.
  bool store(const std::string &text) {
    void *copy = nullptr;
    EXPECT_EQ(firmware().systemTable()->BootServices->AllocatePool(EfiBootServicesData, text.size() + 1, &copy),
              EFI_SUCCESS);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    UINT32 length = static_cast<UINT32>(text.size());
    probe_->CheckLoadOption(static_cast<CHAR8 *>(copy), &length);
    return probe_->SetIniOverrideVariable();
  }
  /// The variable's bytes, or nullopt when it does not exist.
  std::optional<std::string> stored(uint32_t *attributes = nullptr) {
    char data[4096];
    UINTN size = sizeof data;
    uint32_t attr = 0;
    if (firmware().variables().get(u"FlashINISettings", &kIniGuid, &attr, &size, data) != EFI_SUCCESS)
      return std::nullopt;
    if (attributes != nullptr)
      *attributes = attr;
    return std::string(data, size);
  }
};

TEST_F(SettingsStore, OnlySectionsForTheNextBootAreKept) {
  struct Case {
    const char *label;
    std::string text;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"run-only sections left out, the last section kept",
       "[Version]\nVer=1\n[FDFile]\nFileName=a.bin\n[UI]\nConfirm=1\n", std::string("[ui]\nconfirm=1\n")},
      {"comment lines dropped", "[UI]\n;Confirm=0\nConfirm=1\n", std::string("[ui]\nconfirm=1\n")},
      {"only comments and run-only sections: no variable", ";x\n[PasswordCheck]\nPassword=abc\n[Option]\nA=1\n",
       std::nullopt},
      {"a section between two run-only ones", "[Multi_FD]\nFlag=0\n[Log_file]\nFlag=1\n[UpdateOEMME]\nCommand=-x\n",
       std::string("[log_file]\nflag=1\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot();
    EXPECT_TRUE(store(c.text));
    uint32_t attributes = 0;
    EXPECT_EQ(stored(&attributes), c.kept);
    if (c.kept) {
      EXPECT_EQ(attributes, 7u);
    }
  }
}

TEST_F(SettingsStore, LastLineWithoutLineFeedIsLost) {
  boot();
  // The normalised text ends each line with a line feed, so the loss shows only on a raw text.
  probe_->Global->IniText = nullptr;
  static char raw[] = "[ui]\nconfirm=1\nbeep=1";
  probe_->Global->IniText = raw;
  probe_->Global->IniLength = sizeof(raw) - 1;
  EXPECT_TRUE(probe_->SetIniOverrideVariable());
  EXPECT_EQ(stored(), std::string("[ui]\nconfirm=1\n"));
  probe_->Global->IniText = nullptr;
  probe_->Global->IniLength = 0;
}

TEST_F(SettingsStore, NothingToStoreWritesNothingAndAnOldVariableIsReplaced) {
  boot();
  const std::string old = "[ui]\nold=1\n";
  ASSERT_EQ(firmware().variables().set(u"FlashINISettings", &kIniGuid, 7, old.size(), old.data()), EFI_SUCCESS);
  probe_->Global->IniLength = 0;
  EXPECT_TRUE(probe_->SetIniOverrideVariable()) << "no configuration text: nothing to store";
  EXPECT_EQ(stored(), old);
  EXPECT_TRUE(store("[Beep]\nFlag=1\n"));
  EXPECT_EQ(stored(), std::string("[beep]\nflag=1\n"));
  probe_->ClearIniInVariable();
  EXPECT_EQ(stored(), std::nullopt);
}

} // namespace
} // namespace flash_write_test
