/*
 * Declares the profile sections the Qelsa firmware device understands and turns them into one
 * QelsaConfig. Each section rule lists its keys with their ranges. The readers take values from
 * the parsed sections, keep the config structs' defaults for absent keys, and add checks across
 * keys that a single key rule cannot express, reporting them through fail on the offending key.
 * registerQelsa declares every rule and adds a factory that builds the device from the whole
 * machine profile.
 */
#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"

#include <bit>
#include <charconv>
#include <memory>

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/Profile.h"
#include "VirtualPlatform/Services/Text.h"

namespace vp::qelsa {

namespace {

constexpr uint64_t maxByte = 0xFF;
constexpr uint64_t maxWord = 0xFFFF;
constexpr uint64_t maxDword = 0xFFFFFFFF;

// The three claims tie the command, image and parameter buffers to RAM regions; the parameter one
// names no size key and gives 0x1000 in its place.
SectionRule mainSection() {
  return {section,
          false,
          {KeyRule::number("version", 0, maxWord),
           KeyRule::number("identify.ah", 0, maxByte),
           KeyRule::number("power.ac", 0, maxByte),
           KeyRule::number("power.battery", 0, 100),
           KeyRule::number("power.limit", 0, 100),
           KeyRule::number("identify.value1", 0, maxDword),
           KeyRule::number("identify.value2", 0, maxDword),
           KeyRule::number("customer_id", 0, maxWord),
           KeyRule::bytes("cmdfilt", 400),
           KeyRule::number("cmdfilt.offset", 13, 500),
           KeyRule::string("model", 0, 31),
           KeyRule::string("bios_version", 0, 127),
           KeyRule::string("version_suffix", 0, 31),
           KeyRule::string("ext.text1", 0, 15),
           KeyRule::string("ext.text2", 0, 15),
           KeyRule::flag("extinfo"),
           KeyRule::number("model_flags", 0, maxByte),
           KeyRule::number("model_flags.ecx", 0, maxDword),
           KeyRule::flag("session"),
           KeyRule::number("levels", 0, maxDword),
           KeyRule::flag("locked"),
           KeyRule::number("foreign_token", 0, maxDword),
           KeyRule::number("cmdbuf.address", 0x1000, maxDword),
           KeyRule::number("cmdbuf.size", 0x1000, 256ull << 20),
           KeyRule::number("cmdbuf.reported", 0x1000, maxDword),
           KeyRule::number("imgbuf.address", 0x1000, maxDword),
           KeyRule::number("imgbuf.size", 0x1000, 256ull << 20),
           KeyRule::number("param.address", 0x1000, maxDword),
           KeyRule::number("param.variable_size", 1, 64),
           KeyRule::flag("param.only"),
           KeyRule::flag("hooks"),
           KeyRule::choice("completion", {"perform", "record"}),
           KeyRule::flag("signature_fail"),
           KeyRule::bytes("unsupported", 256)},
          {{ClaimSpace::RamRegion, "cmdbuf.address", "cmdbuf.size", 0},
           {ClaimSpace::RamRegion, "imgbuf.address", "imgbuf.size", 0},
           {ClaimSpace::RamRegion, "param.address", "", 0x1000}}};
}

// Flash keys: size from 64 KiB to 256 MiB, up to seven ROMs with rom.current at most 6; readFlash
// adds the checks between keys.
SectionRule flashSection() {
  return {"qelsa.flash",
          false,
          {KeyRule::number("size", 64 * 1024, 256ull << 20), KeyRule::string("blocks", 1, 1024),
           KeyRule::number("size_code", 0, maxByte), KeyRule::string("image", 1),
           KeyRule::choice("fill", {"pattern", "erased"}), KeyRule::number("erase.ns"), KeyRule::number("program.ns"),
           KeyRule::number("read.ns"), KeyRule::flag("map.terminator"), KeyRule::number("roms", 1, 7),
           KeyRule::number("rom.current", 0, 6), KeyRule::flag("part.selector"),
           KeyRule::string("nonspi.blocks", 1, 1024)},
          {}};
}

// Region, area and descriptor sections each need a type, a start or offset, and a size; type stops
// at 0xFE.
SectionRule regionSection() {
  return {"qelsa.region",
          true,
          {KeyRule::number("type", 0, 0xFE).required(), KeyRule::number("start", 0, maxDword).required(),
           KeyRule::number("size", 1, maxDword).required(), KeyRule::flag("private")},
          {}};
}

SectionRule areaSection() {
  return {"qelsa.area",
          true,
          {KeyRule::number("type", 0, 0xFE).required(), KeyRule::number("start", 0, maxDword).required(),
           KeyRule::number("size", 1, maxDword).required(), KeyRule::number("attr", 0, maxDword)},
          {}};
}

SectionRule descriptorSection() {
  return {"qelsa.descriptor",
          true,
          {KeyRule::number("type", 0, 0xFE).required(), KeyRule::number("offset", 0, maxDword).required(),
           KeyRule::number("size", 1, maxDword).required(), KeyRule::number("access", 0, maxByte),
           KeyRule::flag("image"), KeyRule::number("image.access", 0, maxByte)},
          {}};
}

// Each reply section names one function; register keys it leaves out stay unset in the
// ReplyConfig.
SectionRule replySection() {
  return {"qelsa.reply",
          true,
          {KeyRule::number("function", 0, maxByte).required(), KeyRule::number("status", 0, maxByte),
           KeyRule::number("ah", 0, maxByte), KeyRule::number("ebx", 0, maxDword), KeyRule::number("ecx", 0, maxDword),
           KeyRule::number("edx", 0, maxDword), KeyRule::number("esi", 0, maxDword),
           KeyRule::number("edi", 0, maxDword), KeyRule::bytes("data", 65536),
           KeyRule::choice("data.register", {"ecx", "esi", "edi"}), KeyRule::number("data.offset", 0, 1 << 20)},
          {}};
}

// Only kind is required here; which other keys each kind needs is checked in readFault.
SectionRule faultSection() {
  return {"qelsa.fault",
          true,
          {KeyRule::choice("kind", {"fail", "unsupported", "silent_write", "flip_bits", "lock", "no_cmdbuf", "relock",
                                    "power_loss", "continue"})
               .required(),
           KeyRule::number("function", 0, maxByte), KeyRule::number("count", 0, maxDword),
           KeyRule::number("status", 0, maxByte), KeyRule::number("address", 0, maxDword),
           KeyRule::number("size", 0, maxDword), KeyRule::number("mask", 1, maxByte)},
          {}};
}

// "64K*256, 4K*16": runs of SIZE*COUNT, sizes with an optional K or M.
std::vector<BlockRun> parseBlocks(const ProfileSection &s, const char *key = "blocks") {
  // Example: "64K*256, 4K*16" gives the runs {65536, 256} and {4096, 16}.
  std::vector<BlockRun> runs;
  std::string text = s.text(key);
  size_t position = 0;
  // Reads one number: skips spaces and commas, accepts a 0x prefix, and a K or M suffix shifts it
  // by 10 or 20 bits, so 0x10K is 16384.
  auto number = [&](uint64_t &out) {
    while (position < text.size() && (text[position] == ' ' || text[position] == ','))
      ++position;
    int base = 10;
    if (text.compare(position, 2, "0x") == 0 || text.compare(position, 2, "0X") == 0) {
      base = 16;
      position += 2;
    }
    auto [end, error] = std::from_chars(text.data() + position, text.data() + text.size(), out, base);
    if (error != std::errc() || end == text.data() + position)
      s.fail(key, "expected SIZE*COUNT");
    position = static_cast<size_t>(end - text.data());
    if (position < text.size() && (text[position] == 'K' || text[position] == 'M')) {
      out <<= text[position] == 'K' ? 10 : 20;
      ++position;
    }
  };
  while (true) {
    while (position < text.size() && (text[position] == ' ' || text[position] == ','))
      ++position;
    if (position >= text.size())
      break;
    uint64_t size = 0, count = 0;
    number(size);
    // The star must follow the first number directly: "64K *256" fails, while spaces after the
    // star are skipped by number.
    if (position >= text.size() || text[position] != '*')
      s.fail(key, "expected SIZE*COUNT");
    ++position;
    number(count);
    // Sizes are multiples of 256 with size/256 at most 0xFFFE: 16M gives 65536 and is refused, and
    // 0xFFFE00 is the largest size allowed.
    if (size == 0 || size % 256 != 0 || size / 256 >= 0xFFFF || count == 0 || count > 0xFFFF)
      s.fail(key, "block sizes are multiples of 256 below 16 MiB, counts 1..65535");
    runs.push_back({static_cast<uint32_t>(size), static_cast<uint32_t>(count)});
  }
  return runs;
}

// Names are limited by the kind choice in faultSection; "fail" and any unmatched name fall through
// to Fail.
FaultKind faultKind(const std::string &name) {
  if (name == "unsupported")
    return FaultKind::Unsupported;
  if (name == "silent_write")
    return FaultKind::SilentWrite;
  if (name == "flip_bits")
    return FaultKind::FlipBits;
  if (name == "lock")
    return FaultKind::Lock;
  if (name == "no_cmdbuf")
    return FaultKind::NoCommandBuffer;
  if (name == "relock")
    return FaultKind::Relock;
  if (name == "power_loss")
    return FaultKind::PowerLoss;
  if (name == "continue")
    return FaultKind::Continue;
  return FaultKind::Fail;
}

// Absent keys give nullopt, so readers can tell a missing value from an explicit 0.
template <class T> std::optional<T> optionalNumber(const ProfileSection &s, std::string_view key) {
  if (!s.has(key))
    return std::nullopt;
  return static_cast<T>(s.number(key));
}

void readMain(const ProfileSection &s, QelsaConfig &c) {
  // Each number falls back to the value already in c, so absent keys keep QelsaConfig's defaults.
  c.version = static_cast<uint16_t>(s.number("version", c.version));
  c.identifyAh = static_cast<uint8_t>(s.number("identify.ah", c.identifyAh));
  c.acOnline = static_cast<uint8_t>(s.number("power.ac", c.acOnline));
  c.battery = static_cast<uint8_t>(s.number("power.battery", c.battery));
  c.batteryLimit = static_cast<uint8_t>(s.number("power.limit", c.batteryLimit));
  c.value1 = static_cast<uint32_t>(s.number("identify.value1", c.value1));
  c.value2 = static_cast<uint32_t>(s.number("identify.value2", c.value2));
  c.customerId = static_cast<uint16_t>(s.number("customer_id", c.customerId));
  if (s.has("cmdfilt"))
    c.commandFilter = s.bytes("cmdfilt");
  c.commandFilterOffset = static_cast<uint32_t>(s.number("cmdfilt.offset", c.commandFilterOffset));
  // The filter plus 12 bytes must end within 512 bytes: offset 100 with a 400-byte filter ends at
  // exactly 512 and passes, while offset 101 fails.
  if (c.commandFilter && c.commandFilterOffset + 12 + c.commandFilter->size() > 512)
    s.fail("cmdfilt", "the block does not fit the 512-byte buffer at cmdfilt.offset");
  // Model and BIOS version keep their defaults when absent, while the suffix and the two extra
  // texts are replaced by whatever text returns.
  if (s.has("model"))
    c.model = toUtf16(s.text("model"));
  if (s.has("bios_version"))
    c.biosVersion = toUtf16(s.text("bios_version"));
  c.versionSuffix = toUtf16(s.text("version_suffix"));
  c.extraText1 = toUtf16(s.text("ext.text1"));
  c.extraText2 = toUtf16(s.text("ext.text2"));
  c.extendedInfo = s.flag("extinfo", c.extendedInfo);
  c.modelFlags = static_cast<uint8_t>(s.number("model_flags", c.modelFlags));
  c.extraFlags = static_cast<uint32_t>(s.number("model_flags.ecx", c.extraFlags));
  c.session = s.flag("session", c.session);
  c.levels = static_cast<uint32_t>(s.number("levels", c.levels));
  c.lockedByOther = s.flag("locked", c.lockedByOther);
  c.foreignToken = optionalNumber<uint32_t>(s, "foreign_token");
  // Buffer addresses and sizes default to 0, which stands for no buffer; address and size must be
  // both given or both absent.
  c.commandAddress = static_cast<uint32_t>(s.number("cmdbuf.address", 0));
  c.commandSize = static_cast<uint32_t>(s.number("cmdbuf.size", 0));
  // cmdbuf.reported must come with cmdbuf.size and reach past 4 GiB: with size 0x10000, 0xFFFF8000
  // passes, while 0xFFFF0000 ends exactly at 4 GiB and fails.
  c.reportedCommandAddress = optionalNumber<uint32_t>(s, "cmdbuf.reported");
  c.imageAddress = static_cast<uint32_t>(s.number("imgbuf.address", 0));
  c.imageSize = static_cast<uint32_t>(s.number("imgbuf.size", 0));
  if ((c.commandAddress == 0) != (c.commandSize == 0))
    s.fail("cmdbuf.size", "cmdbuf.address and cmdbuf.size go together");
  if ((c.imageAddress == 0) != (c.imageSize == 0))
    s.fail("imgbuf.size", "imgbuf.address and imgbuf.size go together");
  // Nothing is mapped at the reported address: a buffer that still fits below 4 GiB would be
  // taken by the caller, which then writes to memory the machine does not have.
  if (c.reportedCommandAddress &&
      (c.commandSize == 0 || uint64_t{*c.reportedCommandAddress} + c.commandSize <= 0x100000000ull))
    s.fail("cmdbuf.reported", "the reported buffer (cmdbuf.size bytes) must reach past 4 GiB");
  c.paramAddress = static_cast<uint32_t>(s.number("param.address", 0));
  c.paramVariableSize = static_cast<uint32_t>(s.number("param.variable_size", c.paramVariableSize));
  c.paramOnly = s.flag("param.only", c.paramOnly);
  c.hooks = s.flag("hooks", c.hooks);
  // completion changes performCompletion only when present; "record" sets it false.
  if (s.has("completion"))
    c.performCompletion = s.text("completion") == "perform";
  c.signatureFails = s.flag("signature_fail", c.signatureFails);
  c.unsupported = s.bytes("unsupported");
}

void readFlash(const ProfileSection &s, FlashConfig &f) {
  f.size = s.number("size", f.size);
  if (s.has("blocks"))
    f.blocks = parseBlocks(s);
  f.sizeCode = optionalNumber<uint8_t>(s, "size_code");
  f.image = s.text("image");
  // A relative image path is taken from the profile file's directory: "rom.bin" in
  // "profiles/a.ini" becomes "profiles/rom.bin". Paths starting with '/' and profiles without a
  // directory part are left as given.
  if (!f.image.empty() && !s.file.empty() && f.image.front() != '/') {
    auto slash = s.file.find_last_of('/');
    if (slash != std::string::npos)
      f.image = s.file.substr(0, slash + 1) + f.image;
  }
  // Any fill other than "erased", including none, selects the pattern fill.
  f.erasedFill = s.text("fill", "pattern") == "erased";
  f.eraseNsPer64K = s.number("erase.ns", f.eraseNsPer64K);
  f.programNsPerByte = s.number("program.ns", f.programNsPerByte);
  f.readNsPerByte = s.number("read.ns", f.readNsPerByte);
  f.mapTerminator = s.flag("map.terminator", f.mapTerminator);
  f.roms = static_cast<unsigned>(s.number("roms", f.roms));
  f.currentRom = static_cast<unsigned>(s.number("rom.current", f.currentRom));
  // rom.current is checked after roms is read, so the default roms also limits it.
  if (f.currentRom >= f.roms)
    s.fail("rom.current", "must be below roms");
  f.partSelector = s.flag("part.selector", f.partSelector);
  if (f.partSelector && f.roms < 2)
    s.fail("part.selector", "needs roms = 2 or more (ROM 0 the SPI part, ROM 1 the non-SPI part)");
  if (s.has("nonspi.blocks"))
    f.nonSpiBlocks = parseBlocks(s, "nonspi.blocks");
  // Each block list that is given must cover the part exactly: 64K*256 covers 16 MiB, so size must
  // then be 16777216.
  for (const auto *runs : {&f.blocks, &f.nonSpiBlocks}) {
    uint64_t mapped = 0;
    for (const auto &run : *runs)
      mapped += uint64_t{run.size} * run.count;
    if (!runs->empty() && mapped != f.size)
      s.fail(runs == &f.blocks ? "blocks" : "nonspi.blocks",
             "the runs cover " + std::to_string(mapped) + " bytes, not the part's " + std::to_string(f.size));
  }
  // Without a blocks list the size must be a multiple of 64K; this rule does not look at
  // nonspi.blocks.
  if (f.blocks.empty() && f.size % 0x10000 != 0)
    s.fail("size", "without blocks the size must be a multiple of 64K");
}

ReplyConfig readReply(const ProfileSection &s) {
  ReplyConfig r;
  r.function = static_cast<uint8_t>(s.number("function"));
  r.status = optionalNumber<uint8_t>(s, "status");
  r.ah = optionalNumber<uint8_t>(s, "ah");
  // Register slots follow names: 1 to 5 for ebx, ecx, edx, esi and edi, while slot 0 stays unset.
  const char *names[] = {"", "ebx", "ecx", "edx", "esi", "edi"};
  for (size_t index = 1; index < 6; ++index)
    r.registers[index] = optionalNumber<uint32_t>(s, names[index]);
  r.data = s.bytes("data");
  std::string reg = s.text("data.register", "edi");
  // The data register uses the same slots: ecx is 2, esi 4, and edi, the default, 5.
  r.dataRegister = reg == "ecx" ? 2 : reg == "esi" ? 4 : 5;
  r.dataOffset = static_cast<uint32_t>(s.number("data.offset", 0));
  return r;
}

FaultConfig readFault(const ProfileSection &s) {
  FaultConfig f;
  f.kind = faultKind(s.text("kind"));
  f.function = optionalNumber<uint8_t>(s, "function");
  f.count = static_cast<uint32_t>(s.number("count", 0));
  // status and mask keep FaultConfig's defaults when absent; count, address and size default to 0.
  f.status = static_cast<uint8_t>(s.number("status", f.status));
  f.address = static_cast<uint32_t>(s.number("address", 0));
  f.size = static_cast<uint32_t>(s.number("size", 0));
  f.mask = static_cast<uint8_t>(s.number("mask", f.mask));
  // Fail, Unsupported and Relock apply to one function, so function is required; Lock and FlipBits
  // need a non-empty region.
  if ((f.kind == FaultKind::Fail || f.kind == FaultKind::Unsupported || f.kind == FaultKind::Relock) && !f.function)
    s.fail("function", "this fault needs the function it applies to");
  if ((f.kind == FaultKind::Lock || f.kind == FaultKind::FlipBits) && f.size == 0)
    s.fail("size", "this fault needs a region (address, size)");
  return f;
}

} // namespace

QelsaConfig readConfig(const ProfileData &profile) {
  QelsaConfig config;
  // Absent main and flash sections leave the defaults; repeated sections are appended in the order
  // sectionsNamed returns them.
  if (const auto *main = profile.section(section))
    readMain(*main, config);
  if (const auto *flash = profile.section("qelsa.flash"))
    readFlash(*flash, config.flash);
  for (const auto *s : profile.sectionsNamed("qelsa.region"))
    config.regions.push_back({static_cast<uint8_t>(s->number("type")), static_cast<uint32_t>(s->number("start")),
                              static_cast<uint32_t>(s->number("size")), s->flag("private")});
  for (const auto *s : profile.sectionsNamed("qelsa.area"))
    config.areas.push_back({static_cast<uint8_t>(s->number("type")), static_cast<uint32_t>(s->number("start")),
                            static_cast<uint32_t>(s->number("size")), static_cast<uint32_t>(s->number("attr", 0))});
  // Descriptor access defaults to 1 and the image flag to true; image.access stays unset unless
  // given.
  for (const auto *s : profile.sectionsNamed("qelsa.descriptor"))
    config.descriptor.push_back({static_cast<uint8_t>(s->number("type")), static_cast<uint32_t>(s->number("offset")),
                                 static_cast<uint32_t>(s->number("size")), static_cast<uint8_t>(s->number("access", 1)),
                                 s->flag("image", true), optionalNumber<uint8_t>(*s, "image.access")});
  for (const auto *s : profile.sectionsNamed("qelsa.reply"))
    config.replies.push_back(readReply(*s));
  for (const auto *s : profile.sectionsNamed("qelsa.fault"))
    config.faults.push_back(readFault(*s));
  // The remaining parts of the config come from their own readers, each given the whole profile.
  readChecks(profile, config.checks);
  readOemPassword(profile, config.oemPassword);
  readUpdates(profile, config.pfat, config.update32h);
  readEc(profile, config.ec);
  readSecure(profile, config.secure);
  readOemFlash(profile, config.oemFlash);
  return config;
}

void registerQelsa(ProfileSchema &schema, DeviceRegistry &registry) {
  for (auto section : {mainSection(), flashSection(), regionSection(), areaSection(), descriptorSection(),
                       replySection(), faultSection()})
    schema.declare(std::move(section));
  declareChecks(schema);
  declareOemPassword(schema);
  declareUpdates(schema);
  declareEc(schema);
  declareSecure(schema);
  declareOemFlash(schema);
  // The factory ignores the section it receives and reads the whole machine profile, since the
  // config spans many sections.
  registry.add(section, [](const ProfileSection &, Machine &machine) -> std::unique_ptr<Device> {
    return std::make_unique<QelsaFirmware>(readConfig(machine.profile()));
  });
}

} // namespace vp::qelsa
