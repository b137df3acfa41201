#include "ServicesFixture.h"

#include <stdexcept>

#include "VirtualPlatform/Services/Console.h"

namespace vp::test {
namespace {

using Console = ServicesTest;

TEST_F(Console, TextLandsInCellsWithAttributesAndWraps) {
  auto *out = st_->ConOut;
  ASSERT_EQ(out->SetAttribute(out, 0x4F), EFI_SUCCESS);
  ASSERT_EQ(out->OutputString(out, const_cast<CHAR16 *>(u"Hi\r\n")), EFI_SUCCESS);
  ASSERT_EQ(out->SetAttribute(out, 0x0F), EFI_SUCCESS);
  std::u16string longLine(85, u'x');
  ASSERT_EQ(out->OutputString(out, longLine.data()), EFI_SUCCESS);
  auto &screen = firmware_->conOut();
  EXPECT_EQ(screen.cell(0, 0).ch, u'H');
  EXPECT_EQ(screen.cell(0, 0).attribute, 0x4F);
  EXPECT_EQ(screen.cell(79, 1).attribute, 0x0F);
  EXPECT_EQ(screen.rowText(2), "xxxxx"); // wrapped after 80 columns
  EXPECT_EQ(screen.cursorRow(), 2u);
  EXPECT_EQ(screen.cursorColumn(), 5u);
  EXPECT_EQ(screen.transcript().substr(0, 4), "Hi\r\n");
}

TEST_F(Console, ModesCursorAndClear) {
  auto *out = st_->ConOut;
  UINTN columns = 0, rows = 0;
  ASSERT_EQ(out->QueryMode(out, 0, &columns, &rows), EFI_SUCCESS);
  EXPECT_EQ(columns, 80u);
  EXPECT_EQ(rows, 25u);
  EXPECT_EQ(out->QueryMode(out, out->Mode->MaxMode, &columns, &rows), EFI_UNSUPPORTED);
  EXPECT_EQ(out->SetCursorPosition(out, 80, 0), EFI_UNSUPPORTED);
  ASSERT_EQ(out->SetCursorPosition(out, 10, 24), EFI_SUCCESS);
  ASSERT_EQ(out->OutputString(out, const_cast<CHAR16 *>(u"bottom\r\nnext")), EFI_SUCCESS);
  // The last row scrolled up by one.
  EXPECT_EQ(firmware_->conOut().rowText(23), "          bottom");
  EXPECT_EQ(firmware_->conOut().rowText(24), "next");
  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  EXPECT_EQ(firmware_->conOut().screenText(), "");
  EXPECT_EQ(out->Mode->CursorRow, 0);
}

TEST(KeyScript, NamedKeysAndCharacters) {
  auto keys = parseKeyScript("y{ENTER}{ESC}{F10}");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].unicode, u'y');
  EXPECT_EQ(keys[1].unicode, u'\r');
  EXPECT_EQ(keys[2].scanCode, SCAN_ESC);
  EXPECT_EQ(keys[3].scanCode, SCAN_F10);
  EXPECT_THROW(parseKeyScript("{NOPE}"), std::invalid_argument);
  EXPECT_THROW(parseKeyScript("{ESC"), std::invalid_argument);
}

} // namespace
} // namespace vp::test
