// UefiDriverEntryPoint: the revision gate, and the order of constructors,
// entry and destructors. The lists the build generates per module are
// stood in for here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Library/UefiDriverEntryPoint.h>
#include <Uefi.h>

namespace platform::test {
namespace {

std::vector<std::string> entryLog;
EFI_STATUS entryStatus = EFI_SUCCESS;

} // namespace
} // namespace platform::test

// This module needs firmware of revision 2.30 or later.
const UINT32 _gUefiDriverRevision = (2 << 16) | 30;

VOID EFIAPI ProcessLibraryConstructorList(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  platform::test::entryLog.push_back("constructors");
}

VOID EFIAPI ProcessLibraryDestructorList(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  platform::test::entryLog.push_back("destructors");
}

EFI_STATUS EFIAPI ProcessModuleEntryPointList(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  platform::test::entryLog.push_back("entry");
  return platform::test::entryStatus;
}

namespace platform::test {
namespace {

struct EntryCase {
  const char *name;
  UINT32 firmwareRevision;
  EFI_STATUS entryResult;
  EFI_STATUS expected;
  std::vector<std::string> log;
};

TEST(DriverEntryPointTest, GatesOnRevisionAndUndoesFailedEntry) {
  const EntryCase cases[] = {
      {"newer firmware, entry succeeds", (2 << 16) | 70, EFI_SUCCESS, EFI_SUCCESS, {"constructors", "entry"}},
      {"same revision", (2 << 16) | 30, EFI_SUCCESS, EFI_SUCCESS, {"constructors", "entry"}},
      {"entry fails", (2 << 16) | 70, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, {"constructors", "entry", "destructors"}},
      {"older firmware", (2 << 16) | 10, EFI_SUCCESS, EFI_INCOMPATIBLE_VERSION, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    entryLog.clear();
    entryStatus = c.entryResult;
    EFI_SYSTEM_TABLE systemTable{};
    systemTable.Hdr.Revision = c.firmwareRevision;
    EXPECT_EQ(_ModuleEntryPoint(reinterpret_cast<EFI_HANDLE>(0x1234), &systemTable), c.expected);
    EXPECT_EQ(entryLog, c.log);
  }
}

} // namespace
} // namespace platform::test
