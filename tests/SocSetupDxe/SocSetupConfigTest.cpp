// What the form browser sees of the setup page: ExtractConfig, RouteConfig
// and Callback on good and malformed input, the interactive rules, and a
// walk through the page that changes a value, saves, resets and finds it.
#include "SocSetupFixture.h"

#include <Protocol/HiiConfigAccess.h>

#include "VirtualPlatform/Services/Hii/ConfigString.h"

namespace kvo::test {
namespace {

// The HII configuration-access protocol GUID; SetUp locates the first interface published under
// it, which the tests treat as the page driver's.
const EFI_GUID configAccessGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;

// Each test starts from a booted firmware with the page driver started, its config-access
// interface in hand, and a form browser bound to the same firmware instance.
class SetupConfig : public SocSetupTest {
protected:
  void SetUp() override {
    bootSetup();
    startSetup();
    // The lookup comes after startSetup so that it sees whatever the page driver published while
    // starting.
    ASSERT_EQ(fw_->handles().locateProtocol(&configAccessGuid, nullptr, reinterpret_cast<void **>(&access_)),
              EFI_SUCCESS);
    browser_ = std::make_unique<vp::SetupBrowser>(*fw_);
  }

  struct Extracted {
    EFI_STATUS status;
    std::u16string results;
    std::ptrdiff_t progress; // characters into the request; -1 for NULL
  };

  // Runs one ExtractConfig inside the firmware context. The initial EFI_LOAD_ERROR and progress of
  // -2 mark a call that never ran, since the driver never returns those.
  Extracted extract(const std::u16string *request) {
    Extracted out{EFI_LOAD_ERROR, {}, -2};
    inFirmware([&] {
      // Progress is seeded with the non-null value 1, so a NULL read back afterwards can only have
      // been written by the driver; it is then reported as -1.
      EFI_STRING progress = reinterpret_cast<EFI_STRING>(1);
      EFI_STRING results = nullptr;
      auto *text = request == nullptr ? nullptr : const_cast<CHAR16 *>(request->c_str());
      out.status = access_->ExtractConfig(access_, text, &progress, &results);
      // Turns the returned pointer into a character offset into the request; for example, a
      // 40-character request that is consumed completely gives 40.
      out.progress = progress == nullptr ? -1 : progress - text;
      // The results string is copied, then returned to the firmware pool, so no allocation from
      // one case carries over into the next.
      if (results != nullptr) {
        out.results = results;
        fw_->freePool(results);
      }
    });
    return out;
  }

  // Same pattern for RouteConfig. Progress starts as NULL here, and the offset is reported only
  // when the caller asks for it.
  EFI_STATUS route(const std::u16string &configuration, std::ptrdiff_t *progressAt = nullptr) {
    EFI_STATUS status = EFI_LOAD_ERROR;
    inFirmware([&] {
      EFI_STRING progress = nullptr;
      auto *text = const_cast<CHAR16 *>(configuration.c_str());
      status = access_->RouteConfig(access_, text, &progress);
      if (progressAt != nullptr)
        *progressAt = progress == nullptr ? -1 : progress - text;
    });
    return status;
  }

  // Opens the form set titled "KVO ZYK" and returns the browser's GUID/NAME/PATH header, which
  // every request in these tests starts with.
  std::u16string header() {
    EXPECT_EQ(browser_->open("KVO ZYK"), EFI_SUCCESS);
    return browser_->header();
  }

  EFI_HII_CONFIG_ACCESS_PROTOCOL *access_ = nullptr;
  std::unique_ptr<vp::SetupBrowser> browser_;
};

TEST_F(SetupConfig, ExtractWithoutARequestReturnsTheWholeBlock) {
  auto out = extract(nullptr);
  ASSERT_EQ(out.status, EFI_SUCCESS);
  EXPECT_EQ(out.progress, -1);
  // WIDTH 0x5B4 is 1460 bytes. Decoded, the VALUE must equal the stored variable byte for byte.
  EXPECT_TRUE(out.results.starts_with(header() + u"&OFFSET=0&WIDTH=00000000000005B4&VALUE="));
  std::vector<uint8_t> block(variableSize);
  ASSERT_EQ(vp::hii::configToBlock(out.results, block).status, EFI_SUCCESS);
  EXPECT_EQ(block, variableBytes());
}

struct ExtractCase {
  const char *name;
  std::u16string suffix; // after the header, or the whole request when noHeader
  bool noHeader;
  EFI_STATUS status;
  std::ptrdiff_t progress; // -2: end of the request; -3: not checked
};

// Each request is either built on the browser's header or, with noHeader set, stands alone. A
// request that succeeds must consume all of its characters.
TEST_F(SetupConfig, ExtractRequestsGetTheStatusTheyDeserve) {
  std::u16string hdr = header();
  std::u16string wrongName = hdr;
  // "&NAME=" is 6 characters long, so the four hex digits replaced here are the first character of
  // the name; the GUID and PATH stay intact.
  wrongName.replace(wrongName.find(u"&NAME=") + 6, 4, u"004c"); // 'L' in place of 'K'
  std::u16string longerGuid = hdr;                              // our 32 digits and two more: another GUID field
  // The insertion point is "GUID=" (5 characters) plus 32 digits, so the header still begins with
  // the right GUID but carries two more digits after it.
  longerGuid.insert(5 + 32, u"00");
  // "width past the block": 0x5B0 + 8 = 0x5B8 is past the block's 0x5B4 bytes, which gives a
  // device error rather than an invalid parameter.
  const ExtractCase cases[] = {
      {"header only: the whole block", u"", false, EFI_SUCCESS, -2},
      {"one byte", u"&OFFSET=e2&WIDTH=1", false, EFI_SUCCESS, -2},
      {"width past the block", u"&OFFSET=5b0&WIDTH=8", false, EFI_DEVICE_ERROR, -3},
      {"no GUID", u"NAME=004b&PATH=00", true, EFI_NOT_FOUND, 0},
      {"neither OFFSET nor PATH", hdr.substr(0, hdr.find(u"&PATH=")), true, EFI_INVALID_PARAMETER, 0},
      {"another name", wrongName, true, EFI_NOT_FOUND, 0},
      {"our GUID digits followed by more", longerGuid, true, EFI_NOT_FOUND, 0},
      {"odd width digits", u"&OFFSET=0&WIDTH=x", false, EFI_INVALID_PARAMETER, -3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string request = c.noHeader ? c.suffix : hdr + c.suffix;
    auto out = extract(&request);
    EXPECT_EQ(out.status, c.status);
    // A progress of -2 requires the whole request to be consumed, -3 skips the check, and any
    // value of 0 or more is an exact offset; 0 means the driver stopped at the first character.
    if (c.progress == -2) {
      EXPECT_EQ(out.progress, static_cast<std::ptrdiff_t>(request.size()));
    } else if (c.progress >= 0) {
      EXPECT_EQ(out.progress, c.progress);
    }
  }
  std::u16string one = hdr + u"&OFFSET=e2&WIDTH=1";
  // Offset 0xE2 is byte 226, whose default of 0x0F is also the 15 that the driver test finds there
  // on first boot.
  EXPECT_EQ(extract(&one).results, hdr + u"&OFFSET=e2&WIDTH=1&VALUE=0f");
  std::u16string only = hdr;
  EXPECT_TRUE(extract(&only).results.starts_with(hdr + u"&OFFSET=0&WIDTH=00000000000005B4&VALUE="));
}

TEST_F(SetupConfig, ExtractRejectsNullOutputs) {
  EFI_STATUS status = EFI_SUCCESS;
  inFirmware([&] {
    EFI_STRING progress = nullptr;
    status = access_->ExtractConfig(access_, nullptr, &progress, nullptr);
  });
  EXPECT_EQ(status, EFI_INVALID_PARAMETER);
}

TEST_F(SetupConfig, RouteSavesTheVariableAndPushesTheTokens) {
  std::u16string hdr = header();
  // Clears the service log so that writes() holds only what this RouteConfig pushes to the
  // configuration block.
  services().reset();
  // Offset 0x23 (35) gets 2, 0x28 (40) gets 1, 0x29 (41) gets 1234 = 0x4D2 over four bytes, 0x46
  // (70) turns bandwidth control on, and 0x47 (71) holds its first child's value, 0x21.
  ASSERT_EQ(route(hdr + u"&OFFSET=23&WIDTH=1&VALUE=02&OFFSET=28&WIDTH=1&VALUE=01&OFFSET=29&WIDTH=4&VALUE=000004d2"
                        u"&OFFSET=46&WIDTH=1&VALUE=01&OFFSET=47&WIDTH=1&VALUE=21"),
            EFI_SUCCESS);
  auto bytes = variableBytes();
  EXPECT_EQ(bytes[35], 2);
  EXPECT_EQ(le(bytes, 41, 4), 1234u);
  // The rows named for the push, in table order, at level 3 and with their widths.
  using K = vp::ConfigBlockCall::Kind;
  std::vector<vp::ConfigBlockCall> named;
  // Four tokens are filtered but only three are expected, so the fourth must not be pushed for
  // this configuration.
  for (const auto &call : writes())
    for (uint32_t token : {0x9DA294C2u, 0x55876720u, 0xA7C33753u, 0xA11D447Du})
      if (call.token == token)
        named.push_back(call);
  EXPECT_EQ(named,
            (std::vector<vp::ConfigBlockCall>{
                {K::Set8, 3, 0x9DA294C2, 2}, {K::Set32, 3, 0xA7C33753, 1234}, {K::SetBoolean, 3, 0xA11D447D, 1}}));
  // With bandwidth control on, its twelve children follow it.
  auto calls = writes();
  auto control = std::find_if(calls.begin(), calls.end(), [](auto &c) { return c.token == 0xA11D447D; });
  ASSERT_NE(control, calls.end());
  // At least 13 entries must remain: the control itself plus its twelve children.
  ASSERT_GE(calls.end() - control, 13);
  // The first child carries 0x21, the value routed at offset 0x47.
  EXPECT_EQ((control + 1)->value, 0x21u);
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ((control + i)->kind, K::Set8) << i;
  // RouteConfig leaves the stored hash alone.
  EXPECT_EQ(le(bytes, 8, 4), 0x3B1CA61Bu);
}

// Every case runs against the same snapshot. Afterwards both the variable and the block log must
// be unchanged, so even "past the block", whose first element is valid, must be rejected before
// anything is written.
TEST_F(SetupConfig, MalformedConfigurationsWriteNothing) {
  std::u16string hdr = header();
  auto before = variableBytes();
  services().reset();
  struct Case {
    const char *name;
    std::u16string text;
    EFI_STATUS status;
  };
  std::u16string otherGuid = hdr;
  // Flips the first hex digit of the GUID, so only the GUID differs from the header.
  otherGuid[5] = otherGuid[5] == u'0' ? u'1' : u'0';
  std::u16string longerGuid = hdr;
  longerGuid.insert(5 + 32, u"00");
  const Case cases[] = {
      {"another GUID", otherGuid + u"&OFFSET=e2&WIDTH=1&VALUE=01", EFI_NOT_FOUND},
      {"our GUID digits followed by more", longerGuid + u"&OFFSET=e2&WIDTH=1&VALUE=01", EFI_NOT_FOUND},
      {"odd value digits", hdr + u"&OFFSET=e2&WIDTH=1&VALUE=011", EFI_INVALID_PARAMETER},
      {"value wider than its width", hdr + u"&OFFSET=e2&WIDTH=1&VALUE=0101", EFI_INVALID_PARAMETER},
      {"past the block", hdr + u"&OFFSET=e2&WIDTH=1&VALUE=01&OFFSET=5b3&WIDTH=2&VALUE=0101", EFI_DEVICE_ERROR},
      {"no value", hdr + u"&OFFSET=e2&WIDTH=1", EFI_INVALID_PARAMETER},
      {"not hexadecimal", hdr + u"&OFFSET=e2&WIDTH=1&VALUE=0g", EFI_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(route(c.text), c.status);
  }
  EXPECT_EQ(variableBytes(), before);
  EXPECT_TRUE(writes().empty());
  EFI_STATUS status = EFI_SUCCESS;
  // A NULL configuration and a NULL progress pointer together must be refused, not dereferenced.
  inFirmware([&] { status = access_->RouteConfig(access_, nullptr, nullptr); });
  EXPECT_EQ(status, EFI_INVALID_PARAMETER);
}

TEST_F(SetupConfig, CallbackGuardsItsArguments) {
  ASSERT_EQ(browser_->open("KVO ZYK"), EFI_SUCCESS);
  struct Case {
    const char *name;
    EFI_BROWSER_ACTION action;
    uint8_t type;
    bool value, request;
    uint16_t stringId;
    EFI_STATUS status;
  };
  const Case cases[] = {
      {"form close does nothing", EFI_BROWSER_ACTION_FORM_CLOSE, 0, false, false, 0, EFI_SUCCESS},
      {"submitted does nothing", EFI_BROWSER_ACTION_SUBMITTED, 0, false, false, 0, EFI_SUCCESS},
      {"no value", EFI_BROWSER_ACTION_CHANGED, 0, false, true, 0, EFI_INVALID_PARAMETER},
      {"no action request", EFI_BROWSER_ACTION_CHANGED, 0, true, false, 0, EFI_INVALID_PARAMETER},
      {"string without id", EFI_BROWSER_ACTION_CHANGED, EFI_IFR_TYPE_STRING, true, true, 0, EFI_INVALID_PARAMETER},
      {"string with id", EFI_BROWSER_ACTION_CHANGED, EFI_IFR_TYPE_STRING, true, true, 5, EFI_SUCCESS},
      {"form open", EFI_BROWSER_ACTION_FORM_OPEN, 0, true, true, 0, EFI_SUCCESS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EFI_IFR_TYPE_VALUE value{};
    value.string = c.stringId;
    // 0x55 is a sentinel. Any write by the driver to ActionRequest would change it, whatever the
    // case's status.
    EFI_BROWSER_ACTION_REQUEST request = 0x55;
    EFI_STATUS status = EFI_LOAD_ERROR;
    inFirmware([&] {
      // Every case targets question 0x0001. Only the action, the value type and which pointers are
      // NULL vary.
      status = browser_->callback(c.action, 0x0001, c.type, c.value ? &value : nullptr, c.request ? &request : nullptr);
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(request, 0x55u) << "ActionRequest is never set";
  }
  // Without a browser holding the storage, the values cannot be read.
  browser_->close();
  EFI_IFR_TYPE_VALUE value{};
  EFI_BROWSER_ACTION_REQUEST request = 0;
  EFI_STATUS status = EFI_LOAD_ERROR;
  inFirmware([&] { status = access_->Callback(access_, EFI_BROWSER_ACTION_CHANGED, 0x7032, 0, &value, &request); });
  EXPECT_EQ(status, EFI_NOT_FOUND);
}

TEST_F(SetupConfig, SataControllerAutoForcesAhci) {
  ASSERT_EQ(browser_->open("KVO ZYK"), EFI_SUCCESS);
  // In this order: leaving Auto for Enabled or Disabled leaves the mode, though the storage still holds Auto
  // when CHANGING comes.
  const struct { uint32_t controller, modeBefore, modeAfter; } cases[] = {{15, 1, 2}, {1, 1, 1}, {15, 5, 2}, {0, 5, 5}};
  for (const auto &c : cases) {
    ASSERT_EQ(browser_->change(0x7034, c.modeBefore), EFI_SUCCESS);
    EFI_STATUS status = EFI_LOAD_ERROR;
    inFirmware([&] { status = browser_->change(0x7032, c.controller); });
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(browser_->value(228, 1), c.modeAfter) << c.controller;
  }
}

TEST_F(SetupConfig, CustomPstate0ShowsTheCurrentDefinition) {
  // FID 0x7B, DID 0x0A, VID 0x4C: 0x7B * 200 / 10 = 2460, no rounding.
  bootSetup(edit(setupProfile(), "value = 0x8000000000000A7D", "value = 0x8000000000130A7B"));
  startSetup();
  vp::SetupBrowser browser(*fw_);
  ASSERT_EQ(browser.open("KVO ZYK"), EFI_SUCCESS);
  EFI_STATUS status = EFI_LOAD_ERROR;
  inFirmware([&] { status = browser.change(0x7011, 1); });
  EXPECT_EQ(status, EFI_SUCCESS);
  // Offset 57 receives the frequency in four bytes and offset 61 receives the VID in one byte.
  EXPECT_EQ(browser.value(57, 4), 2460u);
  EXPECT_EQ(browser.value(61, 1), 0x4Cu);
  // Auto leaves both alone.
  inFirmware([&] { status = browser.change(0x7011, 2); });
  EXPECT_EQ(browser.value(57, 4), 2460u);
}

TEST_F(SetupConfig, DefaultsFromTheBrowserComeThroughTheCallback) {
  ASSERT_EQ(browser_->open("KVO ZYK"), EFI_SUCCESS);
  // Moves byte 229 and question 0x7033 away from their defaults first, so that loadDefaults has
  // something to restore.
  ASSERT_EQ(browser_->change(browser_->questionAt(229)->id, 0), EFI_SUCCESS);
  ASSERT_EQ(browser_->change(0x7033, 1), EFI_SUCCESS);
  EFI_STATUS status = EFI_LOAD_ERROR;
  inFirmware([&] { status = browser_->loadDefaults(); });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(browser_->value(229, 1), 15u);
  EXPECT_EQ(browser_->value(227, 1), 15u);
  EXPECT_EQ(browser_->value(32, 1), 0u) << "the processor table applies";
  // Bytes 12 and 13 get back the platform value 0x5A17, the same value first boot writes there.
  EXPECT_EQ(browser_->value(12, 2), 0x5A17u);
}

TEST_F(SetupConfig, AControlSetToAutoHidesItsValueButKeepsIt) {
  ASSERT_EQ(browser_->open("KVO ZYK"), EFI_SUCCESS);
  const auto *mode = browser_->questionAt(228);
  ASSERT_EQ(browser_->change(0x7032, 1), EFI_SUCCESS);
  ASSERT_EQ(browser_->change(0x7034, 5), EFI_SUCCESS);
  EXPECT_FALSE(browser_->suppressed(*mode));
  // Setting the controller to 0 suppresses the mode question, yet byte 228 keeps the 5 that was
  // written before.
  ASSERT_EQ(browser_->change(0x7032, 0), EFI_SUCCESS);
  EXPECT_TRUE(browser_->suppressed(*mode));
  EXPECT_EQ(browser_->value(228, 1), 5u);
  // The processor-program byte hides "Combo ZYK" and "OC Mode" on this processor.
  EXPECT_TRUE(browser_->suppressed(*browser_->questionAt(32)));
  EXPECT_TRUE(browser_->suppressed(*browser_->questionAt(53)));
}

TEST_F(SetupConfig, AChangeSavedInTheBrowserSurvivesAReset) {
  ASSERT_EQ(browser_->open("KVO ZYK"), EFI_SUCCESS);
  inFirmware([&] { ASSERT_EQ(browser_->change(0x7032, 1), EFI_SUCCESS); });
  EFI_STATUS status = EFI_LOAD_ERROR;
  inFirmware([&] { status = browser_->save(); });
  ASSERT_EQ(status, EFI_SUCCESS);
  browser_->close();
  // The saved value is already in the stored variable before reboot. After reboot, the page reads
  // it back, and the boot does not reset it.
  EXPECT_EQ(variableBytes()[226], 1);

  reboot();
  startSetup();
  vp::SetupBrowser again(*fw_);
  ASSERT_EQ(again.open("KVO ZYK"), EFI_SUCCESS);
  EXPECT_EQ(again.value(226, 1), 1u);
  EXPECT_EQ(variableBytes()[226], 1);
}

} // namespace
} // namespace kvo::test
