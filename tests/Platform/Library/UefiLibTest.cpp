// UefiLib over the fake firmware: console output, configuration tables,
// event helpers, name-table lookup and variable reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Guid/GlobalVariable.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include <Uefi.h>

#include "FakeFirmware.h"

namespace platform::test {
namespace {

using UefiLibTest = FirmwareTest;

// Compares bytes, because EFI_GUID is a plain C struct with no equality operator.
bool sameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0;
}

// Keeps only the service names, so whole call sequences compare in one expectation.
std::vector<std::string> callNames(const std::vector<ServiceCall> &calls) {
  std::vector<std::string> names;
  for (const auto &call : calls)
    names.push_back(call.name);
  return names;
}

const EFI_GUID guidA = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
// Differs from guidA only in its last byte, so a lookup must compare the whole GUID to tell the
// two apart.
const EFI_GUID guidB = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 5}};

// Does nothing; tests compare its address with the function the fake recorded.
VOID EFIAPI notifySink(EFI_EVENT, VOID *) {}

TEST_F(UefiLibTest, PrintSendsCarriageReturnsWithLineFeeds) {
  // A lone \n is sent as \r\n, but an existing \r\n is not doubled. The count, 8, is the length of
  // the text after that expansion.
  EXPECT_EQ(Print(u"a\nb %d\r\n", 5), 8u);
  EXPECT_EQ(AsciiPrint("%s=%d\n", "x", 1), 5u);
  EXPECT_EQ(firmware.conOut, u"a\r\nb 5\r\nx=1\r\n");
  // ErrorPrint writes to the standard-error console.
  EXPECT_EQ(ErrorPrint(u"%a!", "bad"), 4u);
  EXPECT_EQ(firmware.stdErr, u"bad!");
}

TEST_F(UefiLibTest, PrintCutsLongOutputAndSendsItInChunks) {
  const std::string longText(3000, 'x');
  // The 3000 characters are cut to 1024, and the count reports what was kept.
  EXPECT_EQ(Print(u"%a", longText.c_str()), 1024u);
  EXPECT_EQ(firmware.conOut, std::u16string(1024, u'x'));
  // More than one OutputString call shows that the text reaches the console in pieces.
  EXPECT_GT(firmware.conOutCalls.size(), 1u);
}

TEST_F(UefiLibTest, PrintWithoutConsoleDoesNothing) {
  // The fixture is rebuilt for each test, so the console needs no restoring.
  firmware.systemTable.ConOut = nullptr;
  EXPECT_EQ(Print(u"lost"), 0u);
  EXPECT_EQ(AsciiPrint("lost"), 0u);
}

TEST_F(UefiLibTest, FindsConfigurationTableByGuid) {
  // Only the addresses matter; they identify which table came back.
  int tableA = 0, tableB = 0;
  firmware.setConfigurationTables({{guidA, &tableA}, {guidB, &tableB}});
  VOID *table = nullptr;
  EFI_GUID wanted = guidB;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&wanted, &table), EFI_SUCCESS);
  EXPECT_EQ(table, &tableB);

  EFI_GUID absent = {0x99, 0, 0, {}};
  EXPECT_EQ(EfiGetSystemConfigurationTable(&absent, &table), EFI_NOT_FOUND);
  // A failed lookup resets the out pointer to null.
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(EfiGetSystemConfigurationTable(nullptr, &table), EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiGetSystemConfigurationTable(&wanted, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(UefiLibTest, ProtocolNotifyEventIsRegisteredThenSignalledOnce) {
  EFI_GUID protocol = guidA;
  int context = 0;
  VOID *registration = nullptr;
  EFI_EVENT event = EfiCreateProtocolNotifyEvent(&protocol, TPL_CALLBACK, notifySink, &context, &registration);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(registration, firmware.registrationToken);
  // Creation, registration, then exactly one signal, in that order, all on the same event.
  ASSERT_EQ(callNames(firmware.calls),
            (std::vector<std::string>{"CreateEvent", "RegisterProtocolNotify", "SignalEvent"}));
  const auto &create = firmware.calls[0];
  EXPECT_EQ(create.type, EVT_NOTIFY_SIGNAL);
  EXPECT_EQ(create.tpl, static_cast<EFI_TPL>(TPL_CALLBACK));
  EXPECT_EQ(create.function, notifySink);
  EXPECT_EQ(create.context, &context);
  EXPECT_EQ(create.event, event);
  EXPECT_TRUE(sameGuid(firmware.calls[1].guid, guidA));
  EXPECT_EQ(firmware.calls[1].event, event);
  EXPECT_EQ(firmware.calls[2].event, event);
}

TEST_F(UefiLibTest, ProtocolNotifyEventIsClosedWhenRegistrationFails) {
  // Makes the registration step fail so the cleanup path runs.
  firmware.registerNotifyStatus = EFI_OUT_OF_RESOURCES;
  EFI_GUID protocol = guidA;
  VOID *registration = nullptr;
  EXPECT_EQ(EfiCreateProtocolNotifyEvent(&protocol, TPL_NOTIFY, notifySink, nullptr, &registration), nullptr);
  EXPECT_EQ(callNames(firmware.calls),
            (std::vector<std::string>{"CreateEvent", "RegisterProtocolNotify", "CloseEvent"}));
  // The closed event is the one just created, so no event is left behind.
  EXPECT_EQ(firmware.calls[2].event, firmware.calls[0].event);
}

TEST_F(UefiLibTest, NamedEventsMeetThroughTheirGuid) {
  VOID *registration = nullptr;
  EXPECT_EQ(EfiNamedEventListen(&guidB, TPL_CALLBACK, notifySink, nullptr, &registration), EFI_SUCCESS);
  EXPECT_EQ(registration, firmware.registrationToken);
  EXPECT_EQ(EfiNamedEventSignal(&guidB), EFI_SUCCESS);
  // Listening creates an event and registers it on the GUID. Signalling installs an interface with
  // that GUID and then uninstalls it.
  ASSERT_EQ(callNames(firmware.calls),
            (std::vector<std::string>{"CreateEvent", "RegisterProtocolNotify", "InstallProtocolInterface",
                                      "UninstallProtocolInterface"}));
  EXPECT_TRUE(sameGuid(firmware.calls[1].guid, guidB));
  EXPECT_TRUE(sameGuid(firmware.calls[2].guid, guidB));
  EXPECT_TRUE(sameGuid(firmware.calls[3].guid, guidB));
  // The install must yield a handle, and the uninstall must target that same handle.
  EXPECT_NE(firmware.calls[2].handle, nullptr);
  EXPECT_EQ(firmware.calls[3].handle, firmware.calls[2].handle);
}

TEST_F(UefiLibTest, ReadyToBootEventJoinsTheGroup) {
  const EFI_GUID readyToBoot = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
  EFI_EVENT event = nullptr;
  // With no notify function given, the library substitutes EfiEventEmptyFunction, as calls[0]
  // shows.
  EXPECT_EQ(EfiCreateEventReadyToBootEx(TPL_CALLBACK, nullptr, nullptr, &event), EFI_SUCCESS);
  // &event serves as both context and output; only the recorded function and TPL are checked.
  EXPECT_EQ(EfiCreateEventReadyToBootEx(TPL_NOTIFY, notifySink, &event, &event), EFI_SUCCESS);
  ASSERT_EQ(callNames(firmware.calls), (std::vector<std::string>{"CreateEventEx", "CreateEventEx"}));
  for (const auto &call : firmware.calls) {
    EXPECT_EQ(call.type, EVT_NOTIFY_SIGNAL);
    EXPECT_TRUE(sameGuid(call.guid, readyToBoot));
  }
  EXPECT_EQ(firmware.calls[0].function, EfiEventEmptyFunction);
  EXPECT_EQ(firmware.calls[1].function, notifySink);
  EXPECT_EQ(firmware.calls[1].tpl, static_cast<EFI_TPL>(TPL_NOTIFY));
  // With nowhere to return the event, the call is refused.
  EXPECT_EQ(EfiCreateEventReadyToBootEx(TPL_CALLBACK, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

struct LookupCase {
  const char *language;
  const char *supported;
  bool iso639;
  EFI_STATUS expected;
  const char16_t *name;
};

TEST_F(UefiLibTest, LookupMatchesBothLanguageForms) {
  // The ISO table's language fields are single 3-letter codes, while the RFC table's entries list
  // tags separated by ';'. That lets en;en-US answer both en and en-US.
  CHAR8 isoEnglish[] = "eng", isoFrench[] = "fra", rfcEnglish[] = "en;en-US", rfcFrench[] = "fr-FR";
  CHAR16 english[] = u"Driver", french[] = u"Pilote";
  const EFI_UNICODE_STRING_TABLE isoTable[] = {{isoEnglish, english}, {isoFrench, french}, {nullptr, nullptr}};
  const EFI_UNICODE_STRING_TABLE rfcTable[] = {{rfcEnglish, english}, {rfcFrench, french}, {nullptr, nullptr}};

  // spa and de are listed as supported but have no table entry, so they are reported unsupported.
  const LookupCase cases[] = {
      {"eng", "engfra", true, EFI_SUCCESS, u"Driver"},         {"fra", "engfra", true, EFI_SUCCESS, u"Pilote"},
      {"ngf", "engfra", true, EFI_UNSUPPORTED, nullptr}, // codes are compared on 3-character steps
      {"spa", "engfraspa", true, EFI_UNSUPPORTED, nullptr},    {"deu", "engfra", true, EFI_UNSUPPORTED, nullptr},
      {"en-US", "en-US;fr-FR", false, EFI_SUCCESS, u"Driver"}, {"fr-FR", "en-US;fr-FR", false, EFI_SUCCESS, u"Pilote"},
      {"fr", "en-US;fr-FR", false, EFI_UNSUPPORTED, nullptr}, // tags match whole
      {"en", "en-US;en", false, EFI_SUCCESS, u"Driver"},       {"de", "en;de", false, EFI_UNSUPPORTED, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " in " << c.supported);
    CHAR16 *name = nullptr;
    // The last argument picks the language format for both strings and the table.
    EXPECT_EQ(LookupUnicodeString2(c.language, c.supported, c.iso639 ? isoTable : rfcTable, &name, c.iso639),
              c.expected);
    if (c.name != nullptr) {
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(std::u16string(name), c.name);
    }
  }
  CHAR16 *name = nullptr;
  // A missing language or output pointer is a parameter error, while a missing table only means no
  // match.
  EXPECT_EQ(LookupUnicodeString2(nullptr, "eng", isoTable, &name, TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LookupUnicodeString2("eng", "eng", isoTable, nullptr, TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LookupUnicodeString2("eng", "eng", nullptr, &name, TRUE), EFI_UNSUPPORTED);
}

TEST_F(UefiLibTest, GetVariableReadsWholeValueIntoPool) {
  const EFI_GUID globalVariable = EFI_GLOBAL_VARIABLE;
  firmware.variables[u"BootOrder"] = {globalVariable, {1, 0, 2, 0}};
  firmware.variables[u"Vendor"] = {guidA, {7}};

  VOID *value = nullptr;
  // Starts at 99 so the test sees the call overwrite it with the variable's length.
  UINTN size = 99;
  EXPECT_EQ(GetEfiGlobalVariable2(u"BootOrder", &value, &size), EFI_SUCCESS);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::vector<UINT8>(static_cast<UINT8 *>(value), static_cast<UINT8 *>(value) + 4),
            (std::vector<UINT8>{1, 0, 2, 0}));
  // The value is a pool block the caller must free; otherwise TearDown reports a leak.
  FreePool(value);

  // A null size pointer is accepted.
  EXPECT_EQ(GetVariable2(u"Vendor", &guidA, &value, nullptr), EFI_SUCCESS);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*static_cast<UINT8 *>(value), 7);
  FreePool(value);

  // The same name under guidB does not match because of the GUID, and both outputs are cleared.
  EXPECT_EQ(GetVariable2(u"Vendor", &guidB, &value, &size), EFI_NOT_FOUND);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(size, 0u);

  firmware.failPool = true;
  // When the pool cannot supply a buffer, the call reports out-of-resources and returns no value.
  EXPECT_EQ(GetEfiGlobalVariable2(u"BootOrder", &value, &size), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(value, nullptr);
}

} // namespace
} // namespace platform::test
