/*
 * Tests the profile parser and schema. Profile text is made of [section] headers and key = value
 * lines; it is checked against a ProfileSchema and decoded into typed fields, or rejected with a
 * ProfileError carrying file, line, key and problem. Tests use the core schema unless they build
 * their own. Components can extend the schema by declaring sections, key rules and port claims,
 * and the loader then checks those claims for overlap with built-in and fixed ones. Built-in
 * profile text, file loading, and the number, string and list syntaxes are covered as well.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "TestSupport.h"

namespace vp {
namespace {

using test::smallProfile;

// Returns the error the loader throws. If the text loads instead, it records a test failure and
// returns an empty error, so the caller's field checks fail rather than crash.
ProfileError errorOf(std::string_view text, const ProfileSchema &schema = globalProfileSchema()) {
  try {
    loadProfileText("bad.profile", text, schema);
  } catch (const ProfileError &error) {
    return error;
  }
  ADD_FAILURE() << "no error for:\n" << text;
  return ProfileError("", 0, "", "");
}

TEST(Profile, ErrorsNameFileLineAndKey) {
  struct Case {
    const char *name;
    const char *text;
    int line;
    const char *key;
    const char *problem; // part of the message
  };
  const Case cases[] = {
      {"unknown key", "[machine]\nram.base = 0x10000\nram.size = 1G\n", 3, "ram.size", "unknown in section [machine]"},
      {"bad number", "# c\n[machine]\n\nram.top = x12\n", 4, "ram.top", "bad number 'x12'"},
      {"number overflow", "[msr]\naddress = 1\nvalue = 0x1ffffffffffffffff\n", 3, "value", "bad number"},
      {"out of range", "[machine]\nram.top = 0x80000000\n", 2, "ram.top", "out of range"},
      {"unaligned", "[machine]\nram.base = 0x10800\n", 2, "ram.base", "multiple of 0x1000"},
      {"empty ram", "[machine]\nram.base = 0x100000\nram.top = 0x100000\n", 3, "ram.top", "empty"},
      {"high ram below 4 GiB", "[machine]\nram.high.base = 0x80000000\n", 2, "ram.high.base", "out of range"},
      {"high ram unaligned", "[machine]\nram.high.size = 0x1800\n", 2, "ram.high.size", "multiple of 0x1000"},
      {"high ram past its window", "[machine]\nram.high.base = 0x2FFFFFFFF000\nram.high.size = 0x2000\n", 3,
       "ram.high.size", "ends past"},
      {"missing ]", "[machine]\nram.top = 1G\n[acpi\n", 3, "", "missing ']'"},
      {"unknown section", "[machine]\n[flash]\n", 2, "", "unknown section"},
      {"section twice", "[acpi]\n[machine]\n[acpi]\n", 3, "", "appears twice"},
      {"key twice", "[machine]\nram.top = 1G\nram.top = 1G\n", 3, "ram.top", "first on line 2"},
      {"index twice", "[cmos]\n0x0e = 1\n0x0E = 2\n", 3, "0x0E", "first on line 2"},
      {"outside section", "ram.top = 1G\n", 1, "ram.top", "outside"},
      {"no equals", "[machine]\nram.top 1G\n", 2, "", "key = value"},
      {"missing required", "[msr]\nvalue = 1\n", 1, "address", "missing"},
      {"bad bool", "[acpi]\nlegacy_rsdp = maybe\n", 2, "legacy_rsdp", "yes/no"},
      {"bad choice", "[acpi]\nrsdp = 3.0\n", 2, "rsdp", "not one of"},
      {"bad bdf", "[pci.function]\nbdf = 00:20.0\n", 2, "bdf", "bad PCI address"},
      {"bad hex", "[cmos]\nblob = \"01 2\"\n", 2, "blob", "bad hex bytes"},
      {"unterminated quote", "[machine]\ncpu.vendor = \"abc\n", 2, "cpu.vendor", "closing"},
      {"vendor length", "[machine]\ncpu.vendor = Short\n", 2, "cpu.vendor", "length 5"},
      {"bad trace kind", "[trace]\nkinds = io, dma\n", 2, "kinds", "'dma' is not one of"},
      {"index range", "[cmos]\n0x80 = 1\n", 2, "0x80", "index 0x80"},
      {"unaligned pci reg",
       "[pci.function]\nbdf = 00:01.0\nvendor = 1\ndevice = 2\n"
       "reg.0x42 = 0\n",
       5, "reg.0x42", "multiple of 4"},
      {"duplicate bdf",
       "[pci.function]\nbdf = 00:01.0\nvendor = 1\ndevice = 2\n"
       "[pci.function]\nbdf = 00:01.0\nvendor = 1\ndevice = 3\n",
       6, "bdf", "defined twice"},
      {"tsc msr", "[msr]\naddress = 0x10\n", 2, "address", "TSC"},
      {"reserved overlaps acpi", "[memory.reserved]\nbase = 0x0FF08000\nsize = 64K\n", 2, "base",
       "overlaps acpi region"},
      {"reserved overlap",
       "[memory.reserved]\nbase = 0x1000000\nsize = 1M\n"
       "[memory.reserved]\nbase = 0x10F0000\nsize = 1M\n",
       5, "base", "overlaps reserved region [memory.reserved] on line 1"},
      {"reserved outside ram",
       "[machine]\nram.top = 256M\n[memory.reserved]\nbase = 0x20000000\n"
       "size = 4K\n",
       4, "base", "not inside RAM"},
      {"acpi region outside ram", "[machine]\nram.top = 128M\n", 0, "region.base", "not inside RAM"},
      {"ecam over ram", "[machine]\necam.base = 0x100000\n", 2, "ecam.base", "overlaps RAM"},
      {"legacy rsdp without legacy area", "[machine]\nram.base = 1M\n[acpi]\nlegacy_rsdp = yes\n", 4, "legacy_rsdp",
       "not in RAM"},
      {"fadt position", "[acpi]\nfadt.position = 1\n", 2, "fadt.position", "past the end"},
      {"acpi field in header", "[acpi.table]\nsignature = QELS\nu32.8 = 1\n", 3, "u32.8", "header"},
      {"acpi length too short", "[acpi.table]\nsignature = QELS\nu64.48 = 1\nlength = 40\n", 4, "length", "shorter"},
      {"built-in signature", "[acpi.table]\nsignature = FACP\n", 2, "signature", "built by the machine"},
  };
  for (const auto &c : cases) {
    const ProfileError error = errorOf(c.text);
    EXPECT_EQ(error.file(), "bad.profile") << c.name;
    EXPECT_EQ(error.line(), c.line) << c.name;
    EXPECT_EQ(error.key(), c.key) << c.name;
    // Only a fragment of the problem text is checked, so messages may carry more detail.
    EXPECT_NE(error.problem().find(c.problem), std::string::npos) << c.name << ": " << error.what();
  }
}

TEST(Profile, MessageFormat) {
  // The full message is the file, a colon, the line, then the quoted key when there is one, then
  // the problem.
  EXPECT_STREQ(errorOf("[machine]\nram.top = x12\n").what(), "bad.profile:2: key 'ram.top': bad number 'x12'");
  EXPECT_STREQ(errorOf("[machine\n").what(), "bad.profile:1: missing ']' in section header");
}

TEST(Profile, NumberForms) {
  struct Case {
    const char *text;
    bool ok;
    uint64_t value;
  };
  // The suffixes K, M and G are shifts of 10, 20 and 30 bits, in either case. The value must still
  // fit in 64 bits after the shift, so 17179869184G (2^34 · 2^30) fails.
  const Case cases[] = {
      {"42", true, 42},
      {"0x2A", true, 42},
      {"0X2a", true, 42},
      {"64K", true, 64 << 10},
      {"0x10M", true, 16ull << 20},
      {"3g", true, 3ull << 30},
      {"18446744073709551615", true, ~0ull},
      {"0xFFFFFFFFFFFFFFFF", true, ~0ull},
      {"18446744073709551616", false, 0},
      {"17179869184G", false, 0}, // 2^64 after the suffix
      {"0x", false, 0},
      {"12abc", false, 0},
      {"-1", false, 0},
      {"1.5", false, 0},
      {"K", false, 0},
  };
  for (const auto &c : cases) {
    // Each form is wrapped as the value of an [msr] section, so the number rule for `value`
    // applies.
    const std::string text = std::string("[msr]\naddress = 1\nvalue = ") + c.text + "\n";
    if (c.ok) {
      EXPECT_EQ(loadProfileText("n.profile", text).msrs.at(0).value, c.value) << c.text;
    } else {
      EXPECT_EQ(errorOf(text).problem(), std::string("bad number '") + c.text + "'");
    }
  }
  // Indexes take no size suffix.
  EXPECT_EQ(errorOf("[cmos]\n1K = 1\n").problem(), "unknown in section [cmos]");
}

TEST(Profile, StringsCommentsAndLists) {
  const auto profile = loadProfileText("t.profile", R"(
  # indented comment
[machine]
   cpu.vendor = "Quote\"Back\\!"   # trailing comment
[msr]
address = 0x1B      # comment after a number
name = a#b c
[trace]
kinds = io,mmio  note
)");
  EXPECT_EQ(profile.machine.cpuVendor, "Quote\"Back\\!");
  EXPECT_EQ(profile.msrs.at(0).address, 0x1Bu);
  // A # with no whitespace before it stays in the value; after whitespace it starts a comment, as
  // on the address and vendor lines.
  EXPECT_EQ(profile.section("msr")->text("name"), "a#b c");
  // Lists split on commas and on whitespace alike.
  EXPECT_EQ(profile.trace.kinds, (std::vector<std::string>{"io", "mmio", "note"}));
  EXPECT_EQ(profile.section("msr")->line, 5);
  EXPECT_EQ(profile.section("msr")->lineOf("name"), 7);
}

TEST(Profile, CoreSectionsDecode) {
  const auto profile = smallProfile(R"(
[pci.function]
bdf = 00:14.3
vendor = 0xC0DE
device = 0x1001
class = 0x060100
reg.0xA0 = 0xfe010000
mask.0xA0 = 0xFFFFF000
[cmos]
blob = 01 02 03
0x01 = 0x99
[memory.reserved]
base = 0x8000000
size = 2M
type = 6
[acpi]
rsdp = 2.0
fadt.smi_cmd = 0xB0
)",
                                    "tsc.frequency = 2G\n");
  // The tsc.frequency value of 2G decodes to 2 << 30, so the suffix is binary here too.
  EXPECT_EQ(profile.machine.ramTop, 0x10000000u);
  EXPECT_EQ(profile.machine.tscHz, 2ull << 30);
  ASSERT_EQ(profile.pciFunctions.size(), 1u);
  const auto &f = profile.pciFunctions[0];
  EXPECT_EQ(f.address, (PciAddress{0, 0x14, 3}));
  EXPECT_EQ(f.classCode, 0x060100u);
  EXPECT_EQ(f.registers.at(0xA0), 0xFE010000u);
  EXPECT_EQ(f.writeMasks.at(0xA0), 0xFFFFF000u);
  // The blob fills bytes 0 to 2, and then the 0x01 key overrides byte 1.
  EXPECT_EQ(profile.cmos.standard.at(0), 0x01);
  EXPECT_EQ(profile.cmos.standard.at(1), 0x99);
  EXPECT_EQ(profile.cmos.standard.at(2), 0x03);
  ASSERT_EQ(profile.reserved.size(), 1u);
  EXPECT_EQ(profile.reserved[0].size, 2u << 20);
  EXPECT_EQ(profile.reserved[0].memoryType, 6u);
  // rsdp = 2.0 sets only the second RSDP flag.
  EXPECT_FALSE(profile.acpi.rsdp1);
  EXPECT_TRUE(profile.acpi.rsdp2);
  EXPECT_EQ(profile.acpi.smiCmd, 0xB0u);
}

// Reads a profile from the source directory named by VP_PROFILES_DIR, to compare it with the
// built-in text.
std::string sourceFile(const std::string &name) {
  std::ifstream file(std::string(VP_PROFILES_DIR) + "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Profile, DefaultProfileIsBuiltInAndLoads) {
  const auto names = builtinProfileNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "default"), names.end());
  ASSERT_TRUE(builtinProfileText("default"));
  // The built-in text must match the source file byte for byte.
  EXPECT_EQ(*builtinProfileText("default"), sourceFile("default.profile"));

  const auto profile = test::defaultProfile();
  EXPECT_EQ(profile.name, "default.profile");
  EXPECT_EQ(profile.machine.ramBase, 0x10000u);
  EXPECT_EQ(profile.machine.ramTop, 0x60000000u);
  EXPECT_EQ(profile.machine.tscHz, 1'800'000'000u);
  EXPECT_EQ(profile.machine.cpuVendor.size(), 12u);
  EXPECT_EQ(profile.acpi.smiCmd, 0xB2u);
  EXPECT_EQ(profile.acpi.regionBase, 0x0FF00000u);
  EXPECT_FALSE(profile.pciFunctions.empty());

  // The same text from a file.
  const std::string path = ::testing::TempDir() + "core-default.profile";
  // Writes the core part of the default profile to a temporary file and loads it back; the
  // profile's name becomes the path.
  std::ofstream(path) << test::coreOfDefaultProfileText();
  const auto fromFile = loadProfileFile(path);
  EXPECT_EQ(fromFile.name, path);
  EXPECT_EQ(fromFile.machine.ramTop, profile.machine.ramTop);
  EXPECT_EQ(fromFile.sections.size(), profile.sections.size());
  std::remove(path.c_str());
}

TEST(Profile, MissingFileIsAProfileErrorNamingIt) {
  try {
    // A missing file surfaces as a ProfileError naming the path; FAIL is reached only if nothing
    // is thrown.
    loadProfile("/nonexistent/x.profile");
    FAIL();
  } catch (const ProfileError &error) {
    EXPECT_EQ(error.file(), "/nonexistent/x.profile");
  }
}

// A component declares its own section; the parser needs no change.
class ComponentSection : public ::testing::Test {
protected:
  ComponentSection() {
    // Declares a [widget] section with a required base key, an optional size, a hex-bytes key and
    // a two-value choice, plus an I/O claim whose start and length come from io.base and io.size.
    schema.declare({"widget",
                    true,
                    {KeyRule::number("io.base", 0, 0xFFFF).required(), KeyRule::number("io.size", 1, 256),
                     KeyRule::bytes("firmware"), KeyRule::choice("mode", {"fast", "slow"})},
                    {{ClaimSpace::Io, "io.base", "io.size", 0}}});
    // A fixed claim on ports 0xB2 and 0xB3 that no section's claim may overlap.
    schema.addFixedClaim({ClaimSpace::Io, 0xB2, 2, "smi ports"});
  }
  ProfileSchema schema = ProfileSchema::core();
};

TEST_F(ComponentSection, UndeclaredSectionsAreRejected) {
  // The global core schema used by errorOf knows nothing of [widget]; only the fixture's schema
  // declares it.
  EXPECT_NE(std::string(errorOf("[widget]\nio.base = 0x600\n").what()).find("unknown section [widget]"),
            std::string::npos);
}

TEST_F(ComponentSection, DeclaredSectionsParseWithTypes) {
  const auto profile = loadProfileText("w.profile",
                                       "[widget]\nio.base = 0x600\nio.size = 16\nfirmware = \"de ad\"\n"
                                       "mode = slow\n[widget]\nio.base = 0x610\nio.size = 16\n",
                                       schema);
  // The two [widget] sections come back in text order.
  const auto widgets = profile.sectionsNamed("widget");
  ASSERT_EQ(widgets.size(), 2u);
  EXPECT_EQ(widgets[0]->number("io.base"), 0x600u);
  EXPECT_EQ(widgets[0]->bytes("firmware"), (std::vector<uint8_t>{0xDE, 0xAD}));
  EXPECT_EQ(widgets[0]->text("mode"), "slow");
  EXPECT_EQ(widgets[1]->number("io.base"), 0x610u);
  // A second declaration of a name the schema already holds throws.
  EXPECT_THROW(schema.declare({"widget", false, {}, {}}), std::invalid_argument);
}

TEST_F(ComponentSection, DeclaredClaimsAreCheckedForOverlap) {
  struct Case {
    const char *text;
    int line;
    const char *problem;
  };
  // 0x6E with size 4 covers 0x6E to 0x71, hitting the built-in cmos ports. 0xCF0 with size 9
  // reaches 0xCF8, and 0xB0 with size 4 reaches 0xB2. 0x60F falls inside the first widget's 0x600
  // to 0x60F, and 0xFFF0 plus 32 runs past 0xFFFF.
  const Case cases[] = {
      {"[widget]\nio.base = 0x6E\nio.size = 4\n", 2, "built-in cmos ports"},
      {"[widget]\nio.base = 0xCF0\nio.size = 9\n", 2, "built-in pci/reset"},
      {"[widget]\nio.base = 0xB0\nio.size = 4\n", 2, "smi ports"},
      {"[widget]\nio.base = 0x600\nio.size = 16\n"
       "[widget]\nio.base = 0x60F\nio.size = 1\n",
       5, "[widget] on line 1"},
      {"[widget]\nio.base = 0xFFF0\nio.size = 32\n", 2, "past port 0xffff"},
  };
  for (const auto &c : cases) {
    const ProfileError error = errorOf(c.text, schema);
    EXPECT_EQ(error.line(), c.line) << c.text;
    // The error is reported against io.base, the key that starts the claim, even when it is
    // io.size that causes the overlap.
    EXPECT_EQ(error.key(), "io.base") << c.text;
    EXPECT_NE(error.problem().find(c.problem), std::string::npos) << error.what();
  }
}

} // namespace
} // namespace vp
