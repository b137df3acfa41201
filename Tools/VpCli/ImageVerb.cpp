// `vp image build`: a test or demo firmware image from a description given
// as options: BVDT fields, markers, a "$DMI" store and a flash device map,
// secure wrapping with tagged blocks, RBU wrapping and a merged EC and BIOS
// file.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "Tools/ImageTool/ImageTool.h"
#include "Tools/ImageTool/RegionTables.h"
#include "Tools/VpCli/Verbs.h"

namespace vp::cli {

namespace {

// This text is printed to out by --help and to err after each usage error. The DMI and FDM
// offsets, the five-eighths and three-quarters positions and the RBU header length of 16 that it
// names are the defaults that build applies below.
constexpr const char *imageUsage =
    "usage: vp image build --out FILE [--size BYTES] [--model TEXT] [--version TEXT]\n"
    "                      [--date YYMMDDhhmmss] [--label TEXT] [--atp]\n"
    "                      [--bvdt-offset OFFSET]\n"
    "                      [--secure] [--block TAG=FILE]... [--ec-merge FILE]\n"
    "                      [--rbu] [--rbu-header LENGTH] [--rbu-bis LENGTH]\n"
    "                      [--pfat CHUNK_SIZE] [--sign KEY] [--ec]\n"
    "                      [--dmi TYPE=TEXT]... [--dmi-invalid TYPE=TEXT]... [--dmi-offset OFFSET]\n"
    "                      [--fdm same|moved] [--fdm-offset OFFSET]\n"
    "       vp image region --out FILE --size BYTES [--seed N]\n"
    "Writes a BIOS image with a BVDT (when --model or --version is given), at the start of\n"
    "the image's upper half, in the BIOS region, unless --bvdt-offset says otherwise. --secure\n"
    "wraps it as the BIOS block of a secure image, followed by the --block blocks;\n"
    "--ec-merge puts an EC image in front of it. --pfat appends a PFAT header and\n"
    "certificates for chunks of CHUNK_SIZE; --rbu wraps the result in an RBU header.\n"
    "region writes a region image (native ME, ISH, PDT) of BYTES, a pattern set by --seed,\n"
    "for the engine's --me, --ish and --pdt blocks.\n"
    "--sign signs the result with KEY (hex bytes) for a secure platform that holds the key.\n"
    "--ec writes an EC firmware image of --size bytes instead of a BIOS image.\n"
    "--dmi puts a \"$DMI\" store into the BIOS with one valid record per option, in order:\n"
    "the SMBIOS type (0-255) and its text as the record's data (--dmi-invalid: a record\n"
    "whose state byte marks it invalid). It goes at --dmi-offset (a multiple of 4; default\n"
    "three quarters into the image), where the firmware's flash keeps its own store when\n"
    "the profile's flash image was built the same way: 1=SERIAL and 3=ASSET are the\n"
    "factory's serial number and asset tag.\n"
    "--fdm puts a flash device map (\"HFDM\") at --fdm-offset (default five eighths into\n"
    "the image): three regions over the image's lower half, third quarter and top\n"
    "quarter. `same` is the map every image of that size gets, so it equals a profile's\n"
    "flash image built with `same`; `moved` starts the third-quarter region 64 KiB later.\n"
    "--rbu-header sets the RBU header length (default 16), --rbu-bis adds a \"$BIS\" block\n"
    "of LENGTH bytes after it (both imply --rbu); the BIOS checksum and the image checksum\n"
    "follow the BIOS.\n";

/// Key bytes from hex text ("51a70cde").
std::vector<uint8_t> hexBytes(const std::string &text) {
  // Empty or odd-length text is refused before parsing, because each byte takes exactly two hex
  // digits. A pair that is not hex makes std::stoul throw, and build reports that like any other
  // error.
  if (text.empty() || text.size() % 2 != 0)
    throw std::runtime_error("--sign wants hex bytes, got " + text);
  std::vector<uint8_t> bytes;
  // Two characters make one byte, in text order: "51a7" gives {0x51, 0xA7}.
  for (size_t at = 0; at < text.size(); at += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
  return bytes;
}

// Opens the file in binary mode and copies it through istreambuf_iterator, so every byte is kept
// as is and no whitespace is skipped. A file that cannot be opened throws, and the calling verb
// catches it.
std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// "TYPE=TEXT": an SMBIOS record whose data is the text.
imagetool::DmiRecord dmiRecord(const std::string &value, bool valid) {
  // The type must not be empty. The text after the first '=' is taken whole, so it may itself
  // contain '=' or be empty.
  size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0)
    throw std::runtime_error("--dmi wants TYPE=TEXT, got " + value);
  // Base 0 accepts decimal, 0x hex or a leading-0 octal type: "0x11=X" is type 17.
  unsigned long type = std::stoul(value.substr(0, equals), nullptr, 0);
  if (type > 0xFF)
    throw std::runtime_error("an SMBIOS type is 0 to 255, got " + value.substr(0, equals));
  std::string text = value.substr(equals + 1);
  // The text's bytes become the record's data with no terminator added; valid is false for
  // --dmi-invalid.
  return {static_cast<uint8_t>(type), std::vector<uint8_t>(text.begin(), text.end()), valid};
}

/// The map of an image of `size` bytes: its lower half, third quarter and top quarter;
/// `moved` starts the third quarter 64 KiB later.
std::vector<uint8_t> deviceMap(uint32_t size, bool moved) {
  constexpr uint64_t shift = 0x10000;
  uint64_t quarter = size / 4;
  // moved takes 64 KiB off the middle region, so a quarter of 64 KiB or less would leave nothing.
  // This rejects every size up to 0x40003 bytes.
  if (moved && quarter <= shift)
    throw std::runtime_error("--fdm moved needs an image larger than 256 KiB");
  imagetool::FdmDescription map;
  // Example: size 0x100000 gives quarter 0x40000 and regions {0, 0x80000}, {0x80000, 0x40000} and
  // {0xC0000, 0x40000}. With moved the middle one becomes {0x90000, 0x30000}, which still ends at
  // three quarters.
  const uint64_t regions[3][2] = {
      {0, 2 * quarter}, {2 * quarter + (moved ? shift : 0), quarter - (moved ? shift : 0)}, {3 * quarter, quarter}};
  for (uint8_t index = 0; index < 3; ++index) {
    imagetool::FdmEntry entry;
    // Each entry's type and id are filled from its index, and its attributes equal that index, so
    // entries 0, 1 and 2 differ in every field.
    entry.type.fill(static_cast<uint8_t>(0xA0 + index));
    entry.id.fill(static_cast<uint8_t>(0x10 + index));
    entry.offset = regions[index][0];
    entry.size = regions[index][1];
    entry.attributes = index;
    map.entries.push_back(entry);
  }
  return imagetool::buildFdm(map);
}

/// Copies a table into the image at `offset`, which must hold it whole.
void place(std::vector<uint8_t> &image, const std::vector<uint8_t> &table, uint32_t offset, const char *what) {
  // The offset is tested first so that image.size() - offset cannot wrap below zero. Example: a
  // 16-byte table at 0xFFF8 in a 0x10000 image fails, because only 8 bytes remain.
  if (offset > image.size() || table.size() > image.size() - offset)
    throw std::runtime_error(std::string(what) + " does not fit the image at that offset");
  std::copy(table.begin(), table.end(), image.begin() + offset);
}

uint8_t bcd(const std::string &digits, size_t at) {
  if (at + 2 > digits.size() || !isdigit(static_cast<unsigned char>(digits[at])) ||
      !isdigit(static_cast<unsigned char>(digits[at + 1])))
    throw std::runtime_error("--date wants 12 digits YYMMDDhhmmss");
  // Packs two ASCII digits into one BCD byte, with the first digit in the high nibble: "47" gives
  // 0x47. A pair that runs past the end or holds a non-digit throws, so a short --date is refused.
  return static_cast<uint8_t>((digits[at] - '0') << 4 | (digits[at + 1] - '0'));
}

// Parses the whole option list before building anything. Flags without a value are matched before
// the value check, so every other option consumes the next word. Usage errors found while parsing
// return 2 with the usage text. Exceptions from parsing, reading files or building return 1 with
// only their message.
int build(const Args &args, std::ostream &out, std::ostream &err) {
  imagetool::ImageDescription description;
  imagetool::BvdtDescription bvdt;
  bool withBvdt = false;
  bool secure = false;
  bool rbu = false;
  bool ecImage = false;
  std::optional<std::vector<uint8_t>> key;
  uint32_t pfatChunk = 0;
  std::vector<imagetool::TaggedBlock> blocks;
  std::vector<uint8_t> ec;
  std::string output;
  std::optional<uint32_t> bvdtOffset;
  std::vector<imagetool::DmiRecord> dmi;
  std::optional<uint32_t> dmiOffset, fdmOffset;
  std::optional<bool> fdmMoved;
  uint32_t rbuHeader = 16;
  uint16_t rbuBis = 0;
  try {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string &arg = args[i];
      if (arg == "-h" || arg == "--help") {
        out << imageUsage;
        return 0;
      }
      if (arg == "--atp") {
        description.atpMarker = true;
        continue;
      }
      if (arg == "--secure") {
        secure = true;
        continue;
      }
      if (arg == "--rbu") {
        rbu = true;
        continue;
      }
      if (arg == "--ec") {
        ecImage = true;
        continue;
      }
      // Only options that need a value reach this point, so a trailing "--out" with nothing after
      // it lands here.
      if (i + 1 >= args.size()) {
        err << "vp image: " << arg << " needs a value\n" << imageUsage;
        return 2;
      }
      const std::string &value = args[++i];
      if (arg == "--out") {
        output = value;
      } else if (arg == "--size") {
        description.size = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
      } else if (arg == "--model") {
        bvdt.model = value;
        withBvdt = true;
      } else if (arg == "--version") {
        bvdt.version = value;
        withBvdt = true;
      } else if (arg == "--date") {
        // The six BCD bytes are YY MM DD hh mm ss in text order. --date does not set withBvdt, so
        // it has an effect only together with --model or --version.
        bvdt.date = {bcd(value, 0), bcd(value, 2), bcd(value, 4), bcd(value, 6), bcd(value, 8), bcd(value, 10)};
      } else if (arg == "--bvdt-offset") {
        bvdtOffset = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
      } else if (arg == "--label") {
        description.oemLabel = value;
      } else if (arg == "--block") {
        size_t equals = value.find('=');
        if (equals == std::string::npos)
          throw std::runtime_error("expected TAG=FILE, got " + value);
        // The block file is read while parsing, so a missing file stops the run before anything is
        // written.
        blocks.push_back({value.substr(0, equals), readFile(value.substr(equals + 1))});
      } else if (arg == "--ec-merge") {
        ec = readFile(value);
      } else if (arg == "--pfat") {
        pfatChunk = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
      } else if (arg == "--sign") {
        key = hexBytes(value);
      } else if (arg == "--dmi" || arg == "--dmi-invalid") {
        dmi.push_back(dmiRecord(value, arg == "--dmi"));
      } else if (arg == "--dmi-offset") {
        dmiOffset = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
        // Only an explicit offset is checked here; the default offset is aligned down to 16 below.
        if (*dmiOffset % 4 != 0)
          throw std::runtime_error("--dmi-offset must be a multiple of 4");
      } else if (arg == "--fdm") {
        if (value != "same" && value != "moved")
          throw std::runtime_error("--fdm wants same or moved, got " + value);
        // Without --fdm, fdmMoved stays unset and build places no map. Once it is set, false means
        // `same`.
        fdmMoved = value == "moved";
      } else if (arg == "--fdm-offset") {
        fdmOffset = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
      } else if (arg == "--rbu-header") {
        rbuHeader = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
        // --rbu-header and --rbu-bis each turn on RBU wrapping, as if --rbu had been given.
        rbu = true;
      } else if (arg == "--rbu-bis") {
        unsigned long length = std::stoul(value, nullptr, 0);
        // The lower bound of 6 leaves room for the block's signature and length, as the error
        // says. The upper bound keeps the length within the uint16_t that stores it.
        if (length < 6 || length > 0xFFFF)
          throw std::runtime_error("--rbu-bis wants 6 to 65535 bytes (its signature and length)");
        rbuBis = static_cast<uint16_t>(length);
        rbu = true;
      } else {
        err << "vp image: unknown option " << arg << "\n" << imageUsage;
        return 2;
      }
    }
    if (output.empty()) {
      err << "vp image: --out is required\n" << imageUsage;
      return 2;
    }
    if (withBvdt)
      description.bvdt = bvdt;
    // The offset is set even when there is no BVDT. Without --bvdt-offset it is whatever
    // biosRegionBvdtOffset gives for the image size.
    description.bvdtOffset = bvdtOffset.value_or(imagetool::biosRegionBvdtOffset(description.size));
    // --ec replaces only the BIOS build; the DMI, FDM and wrapping steps below still apply to its
    // result.
    std::vector<uint8_t> image =
        ecImage ? imagetool::buildEcImage(description.size) : imagetool::buildBios(description);
    // Both tables are written into the unwrapped image, so their offsets count from its start. The
    // default here is three quarters of the size, rounded down to a multiple of 16: 0x100000 gives
    // 0xC0000, and 0x12345 gives 0xDA70.
    if (!dmi.empty())
      place(image, imagetool::buildDmiStore(dmi), dmiOffset.value_or(description.size / 4 * 3 & ~uint32_t{0xF}),
            "the DMI store");
    // The default is five eighths of the size, aligned down to 16: 0x100000 gives 0xA0000.
    if (fdmMoved)
      place(image, deviceMap(description.size, *fdmMoved),
            fdmOffset.value_or(description.size / 8 * 5 & ~uint32_t{0xF}), "the flash device map");
    // The order is fixed: PFAT, then the secure container, then the EC merge, then RBU, then the
    // signature. Each step wraps everything before it, so the signature covers the finished file.
    if (pfatChunk != 0)
      image = imagetool::buildPfat(image, pfatChunk);
    if (secure) {
      // The BIOS becomes the first block, ahead of the --block blocks in the order they were
      // given.
      blocks.insert(blocks.begin(), imagetool::TaggedBlock{imagetool::biosTag, image});
      image = imagetool::buildSecure(blocks);
    }
    if (!ec.empty())
      image = imagetool::buildMerged(ec, image);
    if (rbu)
      image = imagetool::buildRbu(image, rbuHeader, rbuBis);
    if (key)
      image = imagetool::signCapsule(image, *key);
    // The output is opened only after the whole image is built, so a failing build does not create
    // or replace the file. A failed open or write leaves the stream bad, which the test below
    // catches.
    std::ofstream file(output, std::ios::binary);
    file.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!file)
      throw std::runtime_error("cannot write " + output);
  } catch (const std::exception &error) {
    err << "vp image: " << error.what() << "\n";
    return 1;
  }
  out << "image " << output << " written\n";
  return 0;
}

// Reads options as name-and-value pairs, and the loop stops before a lone final word. The
// odd-count test afterwards turns such a word into the same error as a missing --out or a zero
// size. Unlike build, every failure here returns 2 with the usage text. --seed keeps only its low
// 8 bits: 0x101 gives 1.
int region(const Args &args, std::ostream &out, std::ostream &err) {
  std::string output;
  uint32_t size = 0;
  uint8_t seed = 0;
  try {
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
      if (args[i] == "--out")
        output = args[i + 1];
      else if (args[i] == "--size")
        size = static_cast<uint32_t>(std::stoul(args[i + 1], nullptr, 0));
      else if (args[i] == "--seed")
        seed = static_cast<uint8_t>(std::stoul(args[i + 1], nullptr, 0));
      else
        throw std::runtime_error("unknown option " + args[i]);
    }
    if (output.empty() || size == 0 || args.size() % 2 != 0)
      throw std::runtime_error("region wants --out FILE --size BYTES");
    auto image = imagetool::buildRegionImage(size, seed);
    std::ofstream file(output, std::ios::binary);
    file.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!file)
      throw std::runtime_error("cannot write " + output);
  } catch (const std::exception &error) {
    err << "vp image: " << error.what() << "\n" << imageUsage;
    return 2;
  }
  out << "region image " << output << " written\n";
  return 0;
}

// With no arguments the usage goes to err and the verb returns 2; with -h or --help it goes to out
// and the verb returns 0. The first word picks the command, and the rest are passed on without it.
int imageVerb(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    (args.empty() ? err : out) << imageUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "build")
    return build(Args(args.begin() + 1, args.end()), out, err);
  if (args[0] == "region")
    return region(Args(args.begin() + 1, args.end()), out, err);
  err << "vp image: unknown command " << args[0] << "\n" << imageUsage;
  return 2;
}

} // namespace

// A namespace-scope const object would otherwise have internal linkage; this extern declaration
// lets other files refer to it by name.
extern const Verb imageVerbEntry;
const Verb imageVerbEntry{"image", "build a test or demo firmware image", &imageVerb};

} // namespace vp::cli
