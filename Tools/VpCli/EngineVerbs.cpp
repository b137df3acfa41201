// `vp engine`: put tagged blocks into an engine image, list and extract them.
// `vp flash`: boot a profile and run the flash engine through its front-end.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "Tools/EngineImage/EngineImage.h"
#include "Tools/EngineImage/HostFrontEnd.h"
#include "Tools/VpCli/BootReport.h"
#include "Tools/VpCli/FlashSummary.h"
#include "Tools/VpCli/KeyInput.h"
#include "Tools/VpCli/Verbs.h"

namespace vp::cli {

namespace {

// Printed to err on every usage error of `vp engine`, and to out for -h or --help.
constexpr const char *engineUsage =
    "usage: vp engine embed (--efi ENGINE.efi | --host) --out FILE --bios FILE --ini FILE\n"
    "                       [--ec FILE] [--me FILE] [--ish FILE] [--pdt FILE] [--oemid FILE]\n"
    "                       [--pfathdr FILE] [--pfatcer FILE]\n"
    "       vp engine list FILE\n"
    "       vp engine extract FILE NAME|TAG OUT\n"
    "embed appends the blocks to the last section of a built engine (--efi) or makes the\n"
    "virtual platform's image of the engine (--host), laid out as the engine reads them: the\n"
    "firmware image, the configuration, then the others in the order above; list shows the\n"
    "blocks of an image; extract writes one block's data.\n";

// Printed by parseFlashOptions for --help and on its usage errors, and by flash when --volume is
// missing or malformed.
constexpr const char *flashUsage =
    "usage: vp flash [--profile NAME|FILE] --volume NAME=DIR [--path \\EFI\\TOOLS\\FLASH.EFI]\n"
    "                [--image ENGINE_FILE | --bios FILE --ini FILE [--ec FILE ...]]\n"
    "                [--unattended] [--keys SCRIPT] [--flash-file FILE] [--transcript] [--trace]\n"
    "                [--summary] [--json] [-- ARGS...]\n"
    "Boots the profile, loads the engine with its blocks from the front-end's folder, binds,\n"
    "runs ShellFlashMain (UefdIrureMain with --unattended) with ARGS, then EndProgram.\n"
    "Without --ini the engine carries the sample platform.ini of the source tree.\n"
    "Blocks the engine carries (each FILE's bytes become the block's data):\n"
    "  --bios FILE      the firmware image (without it: an erased 1 MiB image)\n"
    "  --ini FILE       the configuration text, platform.ini\n"
    "  --ec FILE        the EC image\n"
    "  --me FILE        the ME region image, written through the firmware's region update (32h)\n"
    "  --ish FILE       the ISH image (32h, type 4)\n"
    "  --pdt FILE       the PDT image (32h, type 5)\n"
    "  --oemid FILE     the OEM identification passed with the ME image when above 15 bytes\n"
    "  --pfathdr FILE   the PFAT header: with --pfatcer, the firmware image goes as PFAT packages\n"
    "  --pfatcer FILE   the PFAT certificate block\n"
    "Keys come from --keys; without it, from the terminal vp runs in (the console is drawn as\n"
    "it goes; 15 s of waiting with no key typed ends the run); with neither, a wait for a key\n"
    "ends the run with a diagnostic.\n"
    "--flash-file keeps the firmware's flash part in FILE: read from it when it exists, written\n"
    "back after the run however the run ended (as a programmer's chip image), so a run can\n"
    "continue on what an interrupted one left. After a reset it holds the part as the next\n"
    "boot leaves it: a secure capsule the firmware accepted is applied.\n"
    "--summary compares the firmware's flash part before and after the run: blocks written,\n"
    "skipped as unchanged and kept as protected, SMIs, bytes read, written and erased, the\n"
    "modelled flash time, whether every protected region kept its bytes and, when ARGS name an\n"
    "image file on the volume, whether the part now equals it outside the protected regions.\n"
    "--json prints the run's end and that summary as one JSON object on standard output (the\n"
    "screen and the rest of the report go to standard error).\n"
    "Exit status: 0 when the main flow succeeded or ended the boot with a reset, 3 when it\n"
    "failed, 1 when the engine did not bind or the run faulted, 2 for a usage error.\n";

// Reads the whole file as bytes. A file that cannot be opened throws EngineImageError, which the
// verbs catch and report with an exit status.
std::vector<uint8_t> readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw engine::EngineImageError("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is checked once, after the write, so a failed open and a failed write both throw.
void writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw engine::EngineImageError("cannot write " + path.string());
  }
}

/// "--bios FILE" and friends: one block per known short name.
bool takeBlockOption(const std::string &arg, const std::string &value, std::vector<engine::Block> &blocks) {
  // Only --NAME arguments qualify, and the text after the dashes must be a known short name;
  // --bios, for example, maps to that entry's tag. Anything else returns false so the caller can
  // report it as an unknown option.
  if (arg.size() < 3 || arg.rfind("--", 0) != 0) {
    return false;
  }
  auto known = engine::findTag(arg.substr(2));
  if (!known) {
    return false;
  }
  // The file is read immediately, so a missing file throws here. Repeating an option appends a
  // second block with the same tag rather than replacing the first.
  blocks.push_back({std::string(known->tag), readFile(value), 0});
  return true;
}

// Throws for the first required tag that has no block, naming its option, e.g. "--bios is
// required".
void requireBlocks(const std::vector<engine::Block> &blocks) {
  for (const auto &known : engine::knownTags()) {
    if (!known.required) {
      continue;
    }
    bool found = false;
    for (const auto &block : blocks) {
      found = found || block.tag == known.tag;
    }
    if (!found) {
      throw engine::EngineImageError("--" + std::string(known.name) + " is required");
    }
  }
}

// Every option except --host consumes the following argument as its value, so a value option at
// the end of the list is a usage error (status 2).
int embed(const Args &args, std::ostream &out, std::ostream &err) {
  std::string efi, output;
  bool host = false;
  std::vector<engine::Block> blocks;
  for (size_t i = 0; i < args.size(); ++i) {
    const auto &arg = args[i];
    if (arg == "--host") {
      host = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      err << "vp engine embed: " << arg << " needs a value\n" << engineUsage;
      return 2;
    }
    const auto &value = args[++i];
    if (arg == "--efi") {
      efi = value;
    } else if (arg == "--out") {
      output = value;
    } else if (!takeBlockOption(arg, value, blocks)) {
      err << "vp engine embed: unknown option " << arg << "\n" << engineUsage;
      return 2;
    }
  }
  // Exactly one of --host and --efi must be given. With both, host is true and efi is non-empty,
  // so the two sides are equal; with neither, both sides are false. --out is always required.
  if (output.empty() || host == !efi.empty()) {
    err << engineUsage;
    return 2;
  }
  // A missing required block throws here, and engineVerb turns that into status 1.
  requireBlocks(blocks);
  // With --efi the blocks are appended to the built engine read from that file; with --host the
  // image is built from the blocks alone.
  auto image = host ? engine::buildHostImage(blocks) : engine::embedIntoEfi(readFile(efi), blocks);
  writeFile(output, image);
  out << "wrote " << output << " (" << image.size() << " bytes, " << blocks.size() << " blocks)\n";
  return 0;
}

int list(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.size() != 1) {
    err << engineUsage;
    return 2;
  }
  // Each block prints its file offset as eight zero-padded hex digits, then its tag and data size;
  // std::dec restores decimal for the size.
  for (const auto &block : engine::listBlocks(readFile(args[0]))) {
    out << std::hex << "0x" << std::setw(8) << std::setfill('0') << block.fileOffset << std::dec << "  " << block.tag
        << "  " << block.data.size() << " bytes\n";
  }
  return 0;
}

int extract(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.size() != 3) {
    err << engineUsage;
    return 2;
  }
  // A known short name maps to its tag; any other argument is used as a raw tag.
  auto known = engine::findTag(args[1]);
  std::string tag = known ? std::string(known->tag) : args[1];
  engine::Block found;
  bool any = false;
  for (auto &block : engine::listBlocks(readFile(args[0]))) {
    if (block.tag == tag) {
      found = std::move(block); // the last one wins, as in the engine
      any = true;
    }
  }
  // A missing block gives status 1, not the usage status 2.
  if (!any) {
    err << "vp engine extract: no block " << tag << "\n";
    return 1;
  }
  writeFile(args[2], found.data);
  out << "wrote " << args[2] << " (" << found.data.size() << " bytes)\n";
  return 0;
}

// Dispatches to embed, list or extract with the subcommand word removed. No arguments prints usage
// to err with status 2; -h or --help prints it to out with status 0. Any exception from a
// subcommand, such as an unreadable file, becomes status 1.
int engineVerb(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    (args.empty() ? err : out) << engineUsage;
    return args.empty() ? 2 : 0;
  }
  Args rest(args.begin() + 1, args.end());
  try {
    if (args[0] == "embed") {
      return embed(rest, out, err);
    }
    if (args[0] == "list") {
      return list(rest, out, err);
    }
    if (args[0] == "extract") {
      return extract(rest, out, err);
    }
  } catch (const std::exception &error) {
    err << "vp engine " << args[0] << ": " << error.what() << "\n";
    return 1;
  }
  err << "vp engine: unknown command '" << args[0] << "'\n" << engineUsage;
  return 2;
}

// Each byte becomes one UTF-16 code unit, so only ASCII text converts faithfully.
std::u16string widen(const std::string &text) {
  return {text.begin(), text.end()};
}

// For display only: code units below 0x80 pass through and every other one becomes '?'.
std::string narrow(const std::u16string &text) {
  std::string out;
  for (char16_t ch : text) {
    out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return out;
}

/// Without a configuration block the engine carries the sample platform.ini of the source tree.
void addSampleConfiguration(std::vector<engine::Block> &blocks) {
  // Nothing is added when a block with the ini tag is already present or when no ini tag is known.
  // Otherwise the file named by the VP_SAMPLE_PLATFORM_INI macro is appended.
  auto ini = engine::findTag("ini");
  for (const auto &block : blocks) {
    if (ini && block.tag == ini->tag) {
      return;
    }
  }
  if (ini) {
    blocks.push_back({std::string(ini->tag), readFile(VP_SAMPLE_PLATFORM_INI), 0});
  }
}

/// Without a firmware image block the engine carries an erased 1 MiB image.
void addBlankImage(std::vector<engine::Block> &blocks) {
  // Uses the same check for the bios tag. The default block is 1 << 20 = 1048576 bytes, all 0xFF.
  auto bios = engine::findTag("bios");
  for (const auto &block : blocks) {
    if (bios && block.tag == bios->tag) {
      return;
    }
  }
  if (bios) {
    blocks.push_back({std::string(bios->tag), std::vector<uint8_t>(1 << 20, 0xFF), 0});
  }
}

/// Argument 0 as typed at the shell prompt in the front-end's folder: its file name ("FLASH.EFI").
std::u16string commandName(const std::u16string &path) {
  // rfind gives npos when there is no backslash, and npos + 1 wraps to 0, so the whole text is
  // kept. \EFI\TOOLS\FLASH.EFI yields FLASH.EFI.
  return path.substr(path.rfind(u'\\') + 1);
}

/// After a reset the board boots again: what its firmware then reports of itself (11h).
void reportNextBoot(std::ostream &out, Platform &platform) {
  // Booting again replaces the firmware the run used, so its volumes and model must not be used
  // after this. The line is printed only when the new machine has a QelsaFirmware device.
  Firmware &next = platform.boot();
  if (auto *model = next.machine().findDevice<qelsa::QelsaFirmware>()) {
    out << "next boot: firmware reports model " << narrow(model->config().model) << ", version "
        << narrow(model->config().biosVersion) << " (11h)\n";
  }
}

/// What the firmware updated on its own in this run: PFAT packages (42h) and region images (32h).
void reportFirmwareUpdates(std::ostream &out, const qelsa::QelsaFirmware &model) {
  const auto &packages = model.pfatPackages();
  if (!packages.empty()) {
    // A package counts as refused when its result is non-zero.
    auto refused = std::count_if(packages.begin(), packages.end(), [](const auto &p) { return p.result != 0; });
    out << "PFAT packages (42h): " << packages.size() << " taken, " << refused << " refused\n";
  }
  for (const auto &[type, image] : model.regionImages()) {
    const char *name = type == 0 ? "native ME" : type == 4 ? "ISH" : type == 5 ? "PDT" : "other";
    out << "region image (32h): type " << type << " (" << name << "), " << image.size() << " bytes\n";
  }
}

/// What the run left with the EC part and the secure capsule: the EC's bytes and action, the
/// firmware's verdicts and the capsule file on the volume.
void reportEcAndCapsule(std::ostream &out, qelsa::QelsaFirmware &model,
                        const std::vector<std::unique_ptr<Volume>> &volumes) {
  // The EC line is printed only when the configuration gives the EC part a non-zero size.
  if (model.config().ec.size != 0) {
    // Only the writes the firmware took landed in the EC part; refused ones are counted apart.
    size_t landed = 0, refused = 0;
    uint64_t sent = 0;
    // The first output byte of each 20h call is its status. Each accepted call adds its input
    // value at index 5 to the byte total.
    for (const auto &call : model.callsTo(0x20)) {
      if (static_cast<uint8_t>(call.out[0]) != qelsa::statusSuccess) {
        ++refused;
        continue;
      }
      ++landed;
      sent += call.in[5];
    }
    char line[160];
    std::snprintf(line, sizeof line, "EC part: %u bytes, %zu EC writes (20h) of %llu bytes in this run",
                  model.config().ec.size, landed, static_cast<unsigned long long>(sent));
    out << line;
    if (refused != 0) {
      std::snprintf(line, sizeof line, ", %zu refused", refused);
      out << line;
    }
    // Every recorded action appends its own clause, so several actions share the one line.
    for (uint8_t action : model.ecActions()) {
      std::snprintf(line, sizeof line, ", action after the last block %02Xh", action);
      out << line;
    }
    auto ec = model.ecContents();
    out << "; first bytes";
    // Prints at most the first eight bytes, and fewer when the EC contents are shorter.
    for (size_t at = 0; at < ec.size() && at < 8; ++at) {
      std::snprintf(line, sizeof line, " %02x", ec[at]);
      out << line;
    }
    out << "\n";
  }
  for (bool accepted : model.capsuleVerdicts())
    out << "capsule (48h): " << (accepted ? "accepted, written to the flash part by the next boot" : "refused") << "\n";
  // The engine picks the volume by its device path: every volume of the run is looked at.
  for (const auto &volume : volumes) {
    // Declared inside the loop so that each volume is read into an empty buffer.
    std::vector<uint8_t> capsule;
    if (volume->readFile(u"\\EFI\\Orvane\\ovflash.bin", capsule))
      out << "capsule file \\EFI\\Orvane\\ovflash.bin on volume " << volume->config().name << ": " << capsule.size()
          << " bytes\n";
  }
}

// Everything `vp flash` takes from its command line. blocks start as the block options;
// parseFlashOptions may replace them with an --image file's blocks and then fills in the defaults.
struct FlashOptions {
  // profile defaults to the profile named "default". path is the front-end's path on the volume.
  // image names an engine file whose blocks replace any block options.
  std::string profile = "default", volume, path = "\\FLASH.EFI", image;
  std::optional<std::string> keys; // none: the terminal's, if vp runs in one
  std::string flashFile;           // empty: the part lives for this run only
  bool unattended = false, summary = false, json = false;
  ReportOptions report;
  std::vector<engine::Block> blocks;
  std::vector<std::u16string> engineArgs;
};

/// 0 when the options are complete, else the exit status (the reason is on `err`).
int parseFlashOptions(const Args &args, FlashOptions &o, std::ostream &out, std::ostream &err) {
  // Options may come in any order. A later value option overrides an earlier one, while block
  // options accumulate.
  for (size_t i = 0; i < args.size(); ++i) {
    const auto &arg = args[i];
    // Everything after "--" goes to the engine unparsed, widened to UTF-16.
    if (arg == "--") {
      for (++i; i < args.size(); ++i) {
        o.engineArgs.push_back(widen(args[i]));
      }
      break;
    }
    if (arg == "--unattended" || arg == "--transcript" || arg == "--trace" || arg == "--summary" || arg == "--json") {
      o.unattended = o.unattended || arg == "--unattended";
      o.json = o.json || arg == "--json";
      // --json implies --summary, because the JSON object carries the summary.
      o.summary = o.summary || arg == "--summary" || o.json;
      o.report.transcript = o.report.transcript || arg == "--transcript";
      o.report.trace = o.report.trace || arg == "--trace";
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      out << flashUsage;
      // -1 tells flash that help was printed and the exit status is 0.
      return -1;
    }
    if (i + 1 >= args.size()) {
      err << "vp flash: " << arg << " needs a value\n" << flashUsage;
      return 2;
    }
    const auto &value = args[++i];
    if (arg == "--profile") {
      o.profile = value;
    } else if (arg == "--volume") {
      o.volume = value;
    } else if (arg == "--path") {
      o.path = value;
    } else if (arg == "--image") {
      o.image = value;
    } else if (arg == "--keys") {
      o.keys = value;
    } else if (arg == "--flash-file") {
      o.flashFile = value;
    } else if (!takeBlockOption(arg, value, o.blocks)) {
      err << "vp flash: unknown option " << arg << "\n" << flashUsage;
      return 2;
    }
  }
  // --image discards every block given by block options and takes the blocks listed in that engine
  // file. The defaults below then fill in only a missing ini or bios block.
  if (!o.image.empty()) {
    o.blocks = engine::listBlocks(readFile(o.image));
  }
  addSampleConfiguration(o.blocks);
  addBlankImage(o.blocks);
  return 0;
}

/// The part the run flashes: the profile's current ROM.
unsigned currentRom(const ProfileData &profile) {
  // Reads the qelsa configuration from the profile. loadFlashFile and saveFlashFile both use it to
  // pick the same ROM blob.
  return qelsa::readConfig(profile).flash.currentRom;
}

/// Seeds the part from the flash file before the boot, when the file exists.
void loadFlashFile(Platform &platform, const std::string &file) {
  // A missing file is not an error: the part starts as the profile describes it, and saveFlashFile
  // creates the file after the run.
  if (!std::filesystem::exists(file)) {
    return;
  }
  auto bytes = readFile(file);
  uint64_t partSize = qelsa::readConfig(platform.profile()).flash.size;
  // The file must hold exactly the part's size; a 16 MiB part needs 16777216 bytes. Any other size
  // throws, and flash reports that with status 2.
  if (bytes.size() != partSize) {
    throw engine::EngineImageError("--flash-file " + file + " holds " + std::to_string(bytes.size()) +
                                   " bytes, the profile's flash part " + std::to_string(partSize));
  }
  // Stored in the machine state's blob for the current ROM. flash calls this before the first
  // boot, so that boot starts from these bytes.
  platform.state().machine.blobs[qelsa::QelsaFirmware::romBlob(currentRom(platform.profile()))] = std::move(bytes);
}

void saveFlashFile(Platform &platform, const std::string &file) {
  // Writes out the same blob entry that loadFlashFile seeds.
  writeFile(file, platform.state().machine.blobs[qelsa::QelsaFirmware::romBlob(currentRom(platform.profile()))]);
}

/// The image file the engine's arguments name on the volume: the first that is no switch and exists there.
std::optional<std::filesystem::path> imageArgument(const FlashOptions &o, const std::filesystem::path &volumeDir) {
  // Starts at 1 because index 0 is the command name that flash inserts before calling this.
  for (size_t i = 1; i < o.engineArgs.size(); ++i) {
    std::string arg = narrow(o.engineArgs[i]);
    // Empty arguments are skipped, and so are switches starting with - or /.
    if (arg.empty() || arg[0] == '-' || arg[0] == '/') {
      continue;
    }
    // \IMG\NEW.BIN becomes /IMG/NEW.BIN, and relative_path drops the root to give IMG/NEW.BIN. The
    // candidate is then DIR/IMG/NEW.BIN, and the first such regular file wins.
    std::replace(arg.begin(), arg.end(), '\\', '/');
    auto candidate = volumeDir / std::filesystem::path(arg).relative_path();
    if (std::filesystem::is_regular_file(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

FlashSummary flashSummary(const FlashSnapshot &before, qelsa::QelsaFirmware &model,
                          const std::optional<std::filesystem::path> &imageFile) {
  // The image check is added only when the engine's arguments name an existing file on the volume.
  // It compares against the part as it stands after the run.
  FlashSummary summary = summarize(before, model);
  if (imageFile) {
    auto &part = model.flash(before.rom);
    summary.image = compareWithImage(imageFile->filename().string(), readFile(*imageFile),
                                     std::as_const(part).contents(), part.base(), model.config().regions);
  }
  return summary;
}

// Short outcome names used in the JSON "ended" field; describe() supplies the longer text.
std::string outcomeKind(const BootOutcome &outcome) {
  switch (outcome.kind) {
  case BootOutcome::Kind::Reset:
    return "reset";
  case BootOutcome::Kind::Fault:
    return "fault";
  default:
    return "returned";
  }
}

// flash passes endedInside when the boot ended in a reset without a bind. In that case the load
// and start statuses are not printed, but the commands the engine ran still are.
void printEngineResult(std::ostream &out, const engine::FrontEndResult &result, bool endedInside) {
  if (endedInside) {
    // The firmware ended the boot inside the engine: a finished flash's completion reboots or shuts down.
    out << "engine: the boot ended inside the engine; the front-end did not return\n";
  } else {
    // The statuses print in hex, and std::dec restores decimal for the rest of the stream.
    out << "engine: load " << std::hex << "0x" << result.loadStatus << ", start 0x" << result.startStatus << std::dec
        << ", bound " << (result.bound ? "yes" : "no") << ", main " << (result.mainResult ? "TRUE" : "FALSE")
        << ", working directory \"" << narrow(result.workingDirectory) << "\"\n";
  }
  for (const auto &command : result.commands) {
    out << "engine ran: " << narrow(command) << "\n";
  }
}

void printFlashJson(std::ostream &out, const BootOutcome &outcome, const engine::FrontEndResult &result,
                    const FlashSummary &summary) {
  // Writes one JSON object with boot, engine and summary members; the summary object comes from
  // printSummaryJson.
  out << "{\"boot\": {\"ended\": " << jsonString(outcomeKind(outcome))
      << ", \"description\": " << jsonString(describe(outcome))
      << "}, \"engine\": {\"bound\": " << (result.bound ? "true" : "false")
      << ", \"main\": " << (result.mainResult ? "true" : "false") << "}, \"summary\": ";
  printSummaryJson(out, summary);
  out << "}\n";
}

// Parses options, boots the profile's platform, adds the volume, runs the front-end inside the
// firmware and then reports. Exit status: 1 on a fault, 0 for a reset without a bind, 1 when
// nothing bound, otherwise 0 or 3 by the main flow's result. Usage and setup errors give 2.
int flash(const Args &args, std::ostream &out, std::ostream &err) {
  FlashOptions o;
  try {
    int status = parseFlashOptions(args, o, out, err);
    if (status != 0) {
      return status < 0 ? 0 : status;
    }
  } catch (const std::exception &error) {
    err << "vp flash: " << error.what() << "\n";
    return 1;
  }
  auto equals = o.volume.find('=');
  // NAME=DIR needs both sides non-empty, so "=dir", "name=" and text without = are all rejected.
  if (equals == std::string::npos || equals == 0 || equals + 1 == o.volume.size()) {
    err << "vp flash: --volume NAME=DIR is required\n" << flashUsage;
    return 2;
  }
  std::filesystem::path volumeDir = o.volume.substr(equals + 1);
  ProfileData profile;
  try {
    profile = loadPlatformProfile(o.profile);
  } catch (const std::exception &error) {
    err << "vp flash: " << error.what() << "\n";
    return 2;
  }
  // Both --summary and --flash-file need the profile's qelsa firmware section. When both are
  // given, the message names --flash-file.
  if ((o.summary || !o.flashFile.empty()) && profile.section(qelsa::section) == nullptr) {
    err << "vp flash: " << (o.flashFile.empty() ? "--summary" : "--flash-file") << ": profile " << o.profile
        << " has no [qelsa] firmware\n";
    return 2;
  }
  // Building the machine at the first boot checks the profile's devices (a bad block map, say): a
  // profile error like any other.
  std::optional<Platform> built;
  Firmware *booted = nullptr;
  try {
    // The flash file is loaded between platform construction and the first boot so that the boot
    // sees its bytes. A failure at any of the three steps gives status 2.
    built.emplace(std::move(profile));
    if (!o.flashFile.empty()) {
      loadFlashFile(*built, o.flashFile);
    }
    booted = &built->boot();
  } catch (const std::exception &error) {
    err << "vp flash: " << error.what() << "\n";
    return 2;
  }
  Platform &platform = *built;
  Firmware &firmware = *booted;
  // The volume is added to the booted firmware and named by the text before the =.
  Volume &volume = firmware.addVolume({o.volume.substr(0, equals), volumeDir.string(), false, false});
  // The report is for people; with --json standard output carries the JSON object alone.
  std::ostream &report = o.json ? err : out;
  // A bad --keys script throws here. The key input is handed the report stream, which is standard
  // error under --json.
  std::optional<KeyInput> keyInput;
  try {
    keyInput.emplace(firmware, o.keys, report);
  } catch (const std::exception &error) {
    err << "vp flash: --keys: " << error.what() << "\n";
    return 2;
  }
  std::u16string frontEnd = widen(o.path);
  // The command name goes first so the engine sees argument 0 as typed at the shell; imageArgument
  // depends on this order.
  o.engineArgs.insert(o.engineArgs.begin(), commandName(frontEnd));
  auto *model = firmware.machine().findDevice<qelsa::QelsaFirmware>();
  std::optional<FlashSnapshot> before;
  if (o.summary) {
    // The snapshot is taken before the run, so the summary counts only this run's calls, counters
    // and part changes.
    before = takeSnapshot(*model);
  }
  engine::FrontEndResult result;
  // The front-end runs inside firmware.run, and the outcome records whether the boot returned,
  // reset or faulted.
  auto outcome = firmware.run([&] {
    engine::FrontEndOptions options;
    options.volume = &volume;
    options.frontEndPath = frontEnd;
    options.arguments = o.engineArgs;
    options.unattended = o.unattended;
    options.blocks = o.blocks;
    result = engine::runFrontEnd(firmware, options);
  });
  // Key input is released once the run is over, before any report is printed.
  keyInput.reset();
  bool reset = outcome.kind == BootOutcome::Kind::Reset;
  // After a reset the file is saved once the next boot has run: a capsule the firmware
  // accepted is in the part then, as the board would have it.
  if (!o.flashFile.empty() && !reset) {
    saveFlashFile(platform, o.flashFile);
  }
  printReport(report, firmware, outcome, o.report);
  // Always written to err, whether or not --json is set.
  explainKeyWait(firmware, err);
  printEngineResult(report, result, reset && !result.bound);
  if (model != nullptr) {
    reportFirmwareUpdates(report, *model);
    reportEcAndCapsule(report, *model, firmware.volumes());
  }
  if (before) {
    // The summary reads this run's model and volume, so it must come before reportNextBoot
    // replaces them.
    auto summary = flashSummary(*before, *model, imageArgument(o, volumeDir));
    printSummary(report, summary);
    if (o.json) {
      printFlashJson(out, outcome, result, summary);
    }
  }
  // A fault is not a reset, so the flash file has already been saved above.
  if (outcome.kind == BootOutcome::Kind::Fault) {
    return 1;
  }
  if (reset) {
    reportNextBoot(report, platform); // the run's firmware, volume and model end here
    if (!o.flashFile.empty()) {
      saveFlashFile(platform, o.flashFile);
    }
  }
  // A finished flash ends in the reset or power-off its completion asked for.
  if (reset && !result.bound) {
    return 0;
  }
  // Faults and resets without a bind have already returned, so an unbound run here is one whose
  // boot returned: status 1.
  if (!result.bound) {
    return 1;
  }
  return result.mainResult ? 0 : 3;
}

} // namespace

extern const Verb engineVerbEntry;
// Registers the verbs engine and flash. The extern declarations give these const objects external
// linkage.
const Verb engineVerbEntry{"engine", "embed, list or extract the flash engine's tagged blocks", &engineVerb};
extern const Verb flashVerbEntry;
const Verb flashVerbEntry{"flash", "run the flash engine through its front-end", &flash};

} // namespace vp::cli
