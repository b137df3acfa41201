// The host package tool and its `vp package build` verb.
#include "PackageFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tools/VpCli/Verbs.h"

namespace package::test {
namespace {

using vp::package::buildPackage;
using vp::package::NamedFile;
using vp::package::PackageContents;
using vp::package::PackageError;

// Each case is refused with PackageError instead of producing a package.
TEST(PackageTool, RefusesWhatTheFormatCannotCarry) {
  struct Case {
    const char *label;
    PackageContents contents;
  };
  std::vector<uint8_t> taggedApp = application();
  std::string tag = "$INI_PACK";
  // "$INI_PACK" is inserted 16 bytes into the application, where it would collide with the tags
  // the reader searches for.
  taggedApp.insert(taggedApp.begin() + 16, tag.begin(), tag.end());
  // Seventeen option characters are too many. A rom may not be combined with extraction images,
  // and options need a rom. A 1 MiB rom is refused here because application() fills bytes 264 to
  // 267 with nonzero values.
  const Case cases[] = {
      {"application holding a tag", PackageContents{.application = taggedApp, .rom = bytes("R")}},
      {"options too long",
       PackageContents{.application = application(), .rom = bytes("R"), .options = std::string(17, 'a')}},
      {"resource name with a path",
       PackageContents{.application = application(), .resources = {NamedFile{"..\\x.bin", bytes("x")}}}},
      {"extraction name with a folder",
       PackageContents{.application = application(), .extract = {NamedFile{"dir/x.bin", bytes("x")}}}},
      {"rom and extraction images",
       PackageContents{.application = application(), .rom = bytes("R"), .extract = {NamedFile{"x.bin", bytes("x")}}}},
      {"options without an image", PackageContents{.application = application(), .options = "-all"}},
      {"resource name with a control character",
       PackageContents{.application = application(), .resources = {NamedFile{"x\x01.bin", bytes("x")}}}},
      {"extraction name with a line feed",
       PackageContents{.application = application(), .extract = {NamedFile{"x\n.bin", bytes("x")}}}},
      {"large package over bytes the application uses",
       PackageContents{.application = application(), .rom = std::vector<uint8_t>(0x100000, 0xA5)}},
  };
  for (const Case &c : cases)
    EXPECT_THROW(buildPackage(c.contents), PackageError) << c.label;
}

// With bytes 264 to 267 zeroed, the tool accepts the 1 MiB rom and stores the total package length
// there as a 32-bit value.
TEST(PackageTool, LargePackageStatesItsLength) {
  std::vector<uint8_t> app = application();
  std::fill(app.begin() + 264, app.begin() + 268, 0);
  PackageContents contents{.application = app, .rom = std::vector<uint8_t>(0x100000, 0xA5)};
  std::vector<uint8_t> package = buildPackage(contents);
  uint32_t stated = 0;
  std::memcpy(&stated, package.data() + 264, sizeof(stated));
  EXPECT_EQ(stated, package.size());
}

TEST(PackageTool, VerbBuildsAPackageTheEngineReads) {
  // The process id keeps parallel test runs out of each other's directories.
  auto dir = std::filesystem::temp_directory_path() / ("vp-package-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed, and so flushed, at the end of the statement, before the path
  // is returned.
  auto write = [&](const std::string &name, const std::vector<uint8_t> &data) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    return (dir / name).string();
  };
  std::string app = write("FLASH.EFI", application());
  std::string rom = write("bios.fd", bytes("BIOS IMAGE"));
  std::string ini = write("platform.ini", bytes("[UI]\nSilent=1\n"));
  std::string res = write("tool.bin", bytes("TOOL"));
  std::string out = (dir / "PACKAGE.EFI").string();
  std::ostringstream stdoutText;
  std::ostringstream stderrText;
  // Inputs are given as name=path pairs, and the stored resource name "Tool.bin" is later found as
  // "tool.bin".
  int rc = vp::cli::runVerb({"package", "build", "--app", app, "--out", out, "--extract", "bios.bin=" + rom, "--ini",
                             ini, "--resource", "Tool.bin=" + res, "--options", "-all"},
                            stdoutText, stderrText);
  ASSERT_EQ(rc, 0) << stderrText.str();
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> package{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const UINT8 *data = nullptr;
  UINT32 size = 0;
  ASSERT_TRUE(SglGetRomData(package.data(), package.size(), &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), "BIOS IMAGE");
  const CHAR8 *stored = nullptr;
  ASSERT_TRUE(SglFindResource(package.data(), package.size(), "tool.bin", &data, &size, &stored));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), "TOOL");
  UINT8 count = 0;
  EXPECT_EQ(SglGetExtractCount(package.data(), package.size(), &count), SglExtractOk);
  EXPECT_EQ(count, 1);

  std::ostringstream refusedOut;
  std::ostringstream refusedErr;
  // A resource name holding a slash makes the verb return 1, print nothing to stdout and write the
  // exact message to stderr.
  EXPECT_EQ(vp::cli::runVerb({"package", "build", "--app", app, "--out", out, "--resource", "a/b=" + res}, refusedOut,
                             refusedErr),
            1);
  EXPECT_EQ(refusedErr.str(), "vp package: file name 'a/b' must not hold a path\n");
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace package::test
