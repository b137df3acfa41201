// `vp engine`: put tagged blocks into an engine image, list and extract them.
// `vp flash`: boot a profile and run the flash engine through its front-end.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <sstream>

#include "Tools/EngineImage/EngineImage.h"
#include "Tools/EngineImage/HostFrontEnd.h"
#include "Tools/VpCli/BootReport.h"
#include "Tools/VpCli/FlashSummary.h"
#include "Tools/VpCli/Verbs.h"

namespace vp::cli {

namespace {

constexpr const char *engineUsage =
    "usage: vp engine embed (--efi ENGINE.efi | --host) --out FILE --bios FILE --ini FILE\n"
    "                       [--ec FILE] [--me FILE] [--ish FILE] [--pdt FILE] [--oemid FILE]\n"
    "                       [--pfathdr FILE] [--pfatcer FILE]\n"
    "       vp engine list FILE\n"
    "       vp engine extract FILE NAME|TAG OUT\n"
    "embed appends the blocks to the last section of a built engine (--efi) or makes the\n"
    "virtual platform's image of the engine (--host); list shows the blocks of an image;\n"
    "extract writes one block's data.\n";

constexpr const char *flashUsage =
    "usage: vp flash [--profile NAME|FILE] --volume NAME=DIR [--path \\EFI\\TOOLS\\FLASH.EFI]\n"
    "                [--image ENGINE_FILE | --bios FILE --ini FILE [--ec FILE ...]]\n"
    "                [--unattended] [--keys SCRIPT] [--transcript] [--trace] [--summary]\n"
    "                [-- ARGS...]\n"
    "Boots the profile, loads the engine with its blocks from the front-end's folder, binds,\n"
    "runs ShellFlashMain (UefdIrureMain with --unattended) with ARGS, then EndProgram.\n"
    "Without --ini the engine carries the sample platform.ini of the source tree.\n"
    "--summary compares the firmware's flash part before and after the run: blocks written,\n"
    "skipped as unchanged and kept as protected, SMIs, bytes read, written and erased, the\n"
    "modelled flash time, and whether every protected region kept its bytes.\n"
    "Exit status: 0 when the main flow succeeded or ended the boot with a reset, 3 when it\n"
    "failed, 1 when the engine did not bind or the run faulted, 2 for a usage error.\n";

std::vector<uint8_t> readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw engine::EngineImageError("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw engine::EngineImageError("cannot write " + path.string());
  }
}

/// "--bios FILE" and friends: one block per known short name.
bool takeBlockOption(const std::string &arg, const std::string &value, std::vector<engine::Block> &blocks) {
  if (arg.size() < 3 || arg.rfind("--", 0) != 0) {
    return false;
  }
  auto known = engine::findTag(arg.substr(2));
  if (!known) {
    return false;
  }
  blocks.push_back({std::string(known->tag), readFile(value), 0});
  return true;
}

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
  if (output.empty() || host == !efi.empty()) {
    err << engineUsage;
    return 2;
  }
  requireBlocks(blocks);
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
  if (!any) {
    err << "vp engine extract: no block " << tag << "\n";
    return 1;
  }
  writeFile(args[2], found.data);
  out << "wrote " << args[2] << " (" << found.data.size() << " bytes)\n";
  return 0;
}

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

std::u16string widen(const std::string &text) {
  return {text.begin(), text.end()};
}

std::string narrow(const std::u16string &text) {
  std::string out;
  for (char16_t ch : text) {
    out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return out;
}

/// Without a configuration block the engine carries the sample platform.ini of the source tree.
void addSampleConfiguration(std::vector<engine::Block> &blocks) {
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
  return path.substr(path.rfind(u'\\') + 1);
}

/// After a reset the board boots again: what its firmware then reports of itself (11h).
void reportNextBoot(std::ostream &out, Platform &platform) {
  Firmware &next = platform.boot();
  if (auto *model = next.machine().findDevice<qelsa::QelsaFirmware>()) {
    out << "next boot: firmware reports model " << narrow(model->config().model) << ", version "
        << narrow(model->config().biosVersion) << " (11h)\n";
  }
}

int flash(const Args &args, std::ostream &out, std::ostream &err) {
  std::string profileName = "default", volumeText, path = "\\FLASH.EFI", image, keys;
  bool unattended = false, summary = false;
  ReportOptions report;
  std::vector<engine::Block> blocks;
  std::vector<std::u16string> engineArgs;
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const auto &arg = args[i];
      if (arg == "--") {
        for (++i; i < args.size(); ++i) {
          engineArgs.push_back(widen(args[i]));
        }
        break;
      }
      if (arg == "--unattended" || arg == "--transcript" || arg == "--trace" || arg == "--summary") {
        unattended = unattended || arg == "--unattended";
        summary = summary || arg == "--summary";
        report.transcript = report.transcript || arg == "--transcript";
        report.trace = report.trace || arg == "--trace";
        continue;
      }
      if (arg == "-h" || arg == "--help") {
        out << flashUsage;
        return 0;
      }
      if (i + 1 >= args.size()) {
        err << "vp flash: " << arg << " needs a value\n" << flashUsage;
        return 2;
      }
      const auto &value = args[++i];
      if (arg == "--profile") {
        profileName = value;
      } else if (arg == "--volume") {
        volumeText = value;
      } else if (arg == "--path") {
        path = value;
      } else if (arg == "--image") {
        image = value;
      } else if (arg == "--keys") {
        keys = value;
      } else if (!takeBlockOption(arg, value, blocks)) {
        err << "vp flash: unknown option " << arg << "\n" << flashUsage;
        return 2;
      }
    }
    if (!image.empty()) {
      blocks = engine::listBlocks(readFile(image));
    }
    addSampleConfiguration(blocks);
    addBlankImage(blocks);
  } catch (const std::exception &error) {
    err << "vp flash: " << error.what() << "\n";
    return 1;
  }
  auto equals = volumeText.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == volumeText.size()) {
    err << "vp flash: --volume NAME=DIR is required\n" << flashUsage;
    return 2;
  }
  ProfileData profile;
  try {
    profile = loadPlatformProfile(profileName);
  } catch (const std::exception &error) {
    err << "vp flash: " << error.what() << "\n";
    return 2;
  }
  Platform platform(std::move(profile));
  Firmware &firmware = platform.boot();
  Volume &volume = firmware.addVolume({volumeText.substr(0, equals), volumeText.substr(equals + 1), false, false});
  try {
    firmware.conIn().push(keys);
  } catch (const std::exception &error) {
    err << "vp flash: --keys: " << error.what() << "\n";
    return 2;
  }
  std::u16string frontEnd = widen(path);
  engineArgs.insert(engineArgs.begin(), commandName(frontEnd));
  auto *model = firmware.machine().findDevice<qelsa::QelsaFirmware>();
  if (summary && model == nullptr) {
    err << "vp flash: --summary: profile " << profileName << " has no [qelsa] firmware\n";
    return 2;
  }
  std::optional<FlashSnapshot> before;
  if (summary) {
    before = takeSnapshot(*model);
  }
  engine::FrontEndResult result;
  auto outcome = firmware.run([&] {
    engine::FrontEndOptions options;
    options.volume = &volume;
    options.frontEndPath = frontEnd;
    options.arguments = engineArgs;
    options.unattended = unattended;
    options.blocks = blocks;
    result = engine::runFrontEnd(firmware, options);
  });
  printReport(out, firmware, outcome, report);
  bool reset = outcome.kind == BootOutcome::Kind::Reset;
  if (reset && !result.bound) {
    // The firmware ended the boot inside the engine: a finished flash's completion reboots or shuts down.
    out << "engine: the boot ended inside the engine; the front-end did not return\n";
  } else {
    out << "engine: load " << std::hex << "0x" << result.loadStatus << ", start 0x" << result.startStatus << std::dec
        << ", bound " << (result.bound ? "yes" : "no") << ", main " << (result.mainResult ? "TRUE" : "FALSE")
        << ", working directory \"" << narrow(result.workingDirectory) << "\"\n";
  }
  for (const auto &command : result.commands) {
    out << "engine ran: " << narrow(command) << "\n";
  }
  if (before) {
    printSummary(out, summarize(*before, *model));
  }
  if (outcome.kind == BootOutcome::Kind::Fault) {
    return 1;
  }
  if (reset) {
    reportNextBoot(out, platform); // the run's firmware, volume and model end here
  }
  // A finished flash ends in the reset or power-off its completion asked for.
  if (reset && !result.bound) {
    return 0;
  }
  if (!result.bound) {
    return 1;
  }
  return result.mainResult ? 0 : 3;
}

} // namespace

extern const Verb engineVerbEntry;
const Verb engineVerbEntry{"engine", "embed, list or extract the flash engine's tagged blocks", &engineVerb};
extern const Verb flashVerbEntry;
const Verb flashVerbEntry{"flash", "run the flash engine through its front-end", &flash};

} // namespace vp::cli
