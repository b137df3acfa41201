// The BVDT reader: the platform-information record of an image.
#include "ImageCheckFixture.h"

namespace imagecheck::test {
namespace {

// Expected results per case. date is compared with VersionSuffix and label_suffix with
// OemExtendedText. trace, when not empty, must be in the recorded trace.
struct BvdtCase {
  const char *label;
  imagetool::ImageDescription image;
  UINT16 customer;
  EFI_STATUS status;
  std::string model, version, date, label_suffix, trace;
};

// A 0x4000-byte image with the given BVDT. Its date bytes are BCD in the order year, month, day,
// hour, minute, second, and the two optional flags remove the version or model mark in the cases
// below.
imagetool::ImageDescription described(imagetool::BvdtDescription bvdt) {
  imagetool::ImageDescription d;
  d.size = 0x4000;
  d.bvdt = std::move(bvdt);
  return d;
}

// The table the labelled cases share, with dates 24 01 02 03 04 05 read as 01/02/2024 03:04:05,
// plus an OEM label.
imagetool::ImageDescription withLabel(std::string label) {
  imagetool::ImageDescription d = described({"V1.02", "KVO-DT1", {0x24, 1, 2, 3, 4, 5}});
  d.oemLabel = std::move(label);
  return d;
}

// Lets gtest print a case by its label.
void PrintTo(const BvdtCase &c, std::ostream *out) {
  *out << c.label;
}

class BvdtRecordTest : public ImageCheckTest, public ::testing::WithParamInterface<BvdtCase> {};

TEST_P(BvdtRecordTest, FillsTheRecord) {
  const BvdtCase &c = GetParam();
  // The customer id is a global setting read during the call, so it is set before each case.
  gFlash.Settings.CustomerId = c.customer;
  std::vector<uint8_t> image = imagetool::buildBios(c.image);
  Z4K_PLATFORM_INFO_RECORD info;
  // Failed cases still compare the record's text: with the model mark missing, the version is
  // already "V1".
  EXPECT_EQ(GetPlatformInfoFromImageBuffer(image.data(), image.size(), &info), c.status);
  EXPECT_EQ(narrow(info.ModelName), c.model);
  EXPECT_EQ(narrow(info.BiosVersion), c.version);
  EXPECT_EQ(narrow(info.VersionSuffix), c.date);
  EXPECT_EQ(narrow(info.OemExtendedText), c.label_suffix);
  if (!c.trace.empty()) {
    EXPECT_TRUE(record().traced(c.trace)) << c.trace;
  }
}

// 40 characters. The labelling customer's case keeps the first 30, in brackets after a space.
const std::string label40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";

// 24 05 31 13 45 09 prints as 05/31/2024 13:45:09. Year byte 0 prints N/A, and 0x99 becomes 2099.
// The trace places the table at 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, BvdtRecordTest,
    ::testing::Values(BvdtCase{"DateTimeInBcd", described({"V1.02", "KVO-DT1", {0x24, 0x05, 0x31, 0x13, 0x45, 0x09}}),
                               0x1F19, EFI_SUCCESS, "KVO-DT1", "V1.02", "05/31/2024 13:45:09", "",
                               " BVDT Location : 0x1000\n"},
                      BvdtCase{"YearZeroHasNoDate", described({"V1", "M", {0, 0x05, 0x31, 1, 2, 3}}), 0x1F19,
                               EFI_SUCCESS, "M", "V1", "N/A", "", ""},
                      BvdtCase{"Year99IsTwoDigits", described({"V1", "M", {0x99, 0x12, 0x01, 0, 0, 0}}), 0x1F19,
                               EFI_SUCCESS, "M", "V1", "12/01/2099 00:00:00", "", ""},
                      BvdtCase{"VersionWithoutMark", described({"V1", "M", {0x24, 1, 1, 0, 0, 0}, false, true}), 0x1F19,
                               EFI_UNSUPPORTED, "", "", "", "", "GetPlatformInfoFromImageBuffer (incorrect format)"},
                      BvdtCase{"ModelWithoutMark", described({"V1", "M", {0x24, 1, 1, 0, 0, 0}, true, false}), 0x1F19,
                               EFI_UNSUPPORTED, "", "V1", "", "", "GetPlatformInfoFromImageBuffer (incorrect format)"},
                      BvdtCase{"NoTable", imagetool::ImageDescription{}, 0x1F19, EFI_UNSUPPORTED, "", "", "", "",
                               "GetPlatformInfoFromImageBuffer (can't find BVDT)"},
                      BvdtCase{"LabelForTheLabellingCustomerCutTo30", withLabel(label40), 0x1E4A, EFI_SUCCESS,
                               "KVO-DT1", "V1.02", "01/02/2024 03:04:05", " [" + label40.substr(0, 30) + "]", ""},
                      BvdtCase{"LabelIgnoredForOtherCustomers", withLabel("OEM"), 0x1F19, EFI_SUCCESS, "KVO-DT1",
                               "V1.02", "01/02/2024 03:04:05", "", ""}),
    [](const auto &info) { return std::string(info.param.label); });

// A second full table is copied to 0x2000 in an image that already holds one at 0x1000; the one at
// 0x1000 is found first.
TEST_F(ImageCheckTest, FirstOfTwoTablesIsUsed) {
  imagetool::ImageDescription first = described({"FIRST", "M1", {0x24, 1, 1, 0, 0, 0}});
  std::vector<uint8_t> image = imagetool::buildBios(first);
  imagetool::ImageDescription second = described({"SECOND", "M2", {0x24, 1, 1, 0, 0, 0}});
  second.bvdtOffset = 0x2000;
  std::vector<uint8_t> other = imagetool::buildBios(second);
  std::copy(other.begin() + 0x2000, other.begin() + 0x2050, image.begin() + 0x2000);
  Z4K_PLATFORM_INFO_RECORD info;
  ASSERT_EQ(GetPlatformInfoFromImageBuffer(image.data(), image.size(), &info), EFI_SUCCESS);
  EXPECT_EQ(narrow(info.BiosVersion), "FIRST");
}

TEST_F(ImageCheckTest, VersionWithoutNulStopsAtItsField) {
  // 23 characters and their NUL fill the field, whose last byte is 37 bytes into the table.
  std::vector<uint8_t> image = imagetool::buildBios(described({"12345678901234567890123", "M", {0x24, 1, 1, 0, 0, 0}}));
  image[0x1000 + 37] = 'X'; // the field's last byte, where its NUL was
  Z4K_PLATFORM_INFO_RECORD info;
  ASSERT_EQ(GetPlatformInfoFromImageBuffer(image.data(), image.size(), &info), EFI_SUCCESS);
  // Reading stops at the field's end, so the version has 24 characters. The model, read from its
  // own field, is still "M".
  EXPECT_EQ(narrow(info.BiosVersion), "12345678901234567890123X");
  EXPECT_EQ(narrow(info.ModelName), "M");
}

TEST_F(ImageCheckTest, TableCutByTheImageEndIsRefused) {
  imagetool::ImageDescription d = described({"V1", "M", {0x24, 1, 1, 0, 0, 0}});
  std::vector<uint8_t> image = imagetool::buildBios(d);
  // Cuts at 6, 20, 40 and 63 bytes into the table are each refused, from inside the first fields
  // to one byte short of 64.
  for (size_t keep : {0x1000 + 6, 0x1000 + 20, 0x1000 + 40, 0x1000 + 63}) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(keep));
    Z4K_PLATFORM_INFO_RECORD info;
    EXPECT_EQ(GetPlatformInfoFromImageBuffer(cut.data(), cut.size(), &info), EFI_UNSUPPORTED) << keep;
  }
}

TEST_F(ImageCheckTest, SignatureSearchBounds) {
  const std::vector<uint8_t> bytes{'x', '$', 'B', 'V', 'D', 'T', 'y'};
  // Preset so that a found offset visibly replaces it.
  UINTN offset = 99;
  EXPECT_TRUE(SearchBvdt(bytes.data(), bytes.size(), &offset));
  EXPECT_EQ(offset, 1u);
  // 4 bytes cannot hold the 5-byte signature.
  EXPECT_FALSE(SearchBvdt(bytes.data(), 4, &offset)) << "shorter than the signature";
  EXPECT_FALSE(SearchBvdt(bytes.data(), 0, &offset));
  // The last offset compared is size - length - 1: a signature that ends the image is not found.
  EXPECT_FALSE(SearchBvdt(bytes.data() + 1, 5, &offset));
}

} // namespace
} // namespace imagecheck::test
