// `vp run`: boot a profile, start the named drivers in order, report.
#include <cstring>
#include <optional>
#include <iostream>

#include "Tools/VpCli/BootReport.h"
#include "Tools/VpCli/KeyInput.h"
#include "Tools/VpCli/PlatformSteps.h"
#include "Tools/VpCli/Verbs.h"
#include "VirtualPlatform/Services/StatusText.h"
#include "VirtualPlatform/Services/Text.h"

namespace vp::cli {

namespace {
// Printed to the error stream for -h/--help and after an unknown option; on both paths parse
// returns false, so run exits with 2.
constexpr const char *runUsage =
    "usage: vp run [--profile NAME|FILE] [--volume NAME=DIR[,esp][,ro]] [--keys SCRIPT]\n"
    "              [--modules DIR] [--transcript] [--trace] [DRIVER...]\n"
    "Boots the profile (built-in \"default\" if none), loads and starts each DRIVER in order\n"
    "(or the profile's [boot] drivers), then prints the screen, serial output and end state.\n"
    "A DRIVER written @pci-enumeration, @s3-resume, @setup (the setup browser, driven by the keys) or\n"
    "@ready-to-boot is a platform event at that point of the boot.\n"
    "Without --keys, keys typed in the terminal vp runs in reach the console (which is drawn as it goes;\n"
    "15 s of waiting with no key typed ends the run); with neither, a driver waiting for a key ends the\n"
    "run with a diagnostic.\n";

// Parsed command line. Fields keep their defaults when an option is absent, and drivers stays
// empty unless positional words are given.
struct RunOptions {
  std::string profile = "default";
  std::vector<VolumeConfig> volumes;
  std::optional<std::string> keys; // none: the terminal's, if vp runs in one
  std::vector<std::filesystem::path> moduleDirs;
  std::vector<std::string> drivers;
  ReportOptions report;
};

// Splits NAME=DIR and peels known flags off the right end, one comma at a time.
// "sys=/tmp/a,esp,ro" gives name "sys", readOnly, esp and hostDir "/tmp/a". "x=/a,b" keeps "/a,b"
// as the directory because "b" is not a flag. Fails on a missing or leading '=' and on an empty
// directory, as in "x=,esp".
bool parseVolume(const std::string &text, VolumeConfig &volume) {
  auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    return false;
  }
  volume.name = text.substr(0, equals);
  std::string rest = text.substr(equals + 1);
  while (true) {
    auto comma = rest.rfind(',');
    if (comma == std::string::npos) {
      break;
    }
    std::string flag = rest.substr(comma + 1);
    if (flag == "esp") {
      volume.esp = true;
    } else if (flag == "ro") {
      volume.readOnly = true;
    } else {
      // An unknown word ends the peeling, so it and everything before it stay part of the
      // directory.
      break;
    }
    rest = rest.substr(0, comma);
  }
  volume.hostDir = rest;
  return !rest.empty();
}

bool parse(const Args &args, RunOptions &options, std::ostream &err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const auto &arg = args[i];
    // Consumes the following argument by advancing the loop index, so the value is never seen as
    // an option or a driver of its own.
    auto value = [&](std::string &into) {
      if (i + 1 >= args.size()) {
        err << "vp run: " << arg << " needs a value\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--profile") {
      if (!value(options.profile))
        return false;
    } else if (arg == "--volume") {
      VolumeConfig volume;
      if (!value(text) || !parseVolume(text, volume)) {
        err << "vp run: --volume wants NAME=DIR[,esp][,ro]\n";
        return false;
      }
      options.volumes.push_back(volume);
    } else if (arg == "--keys") {
      if (!value(text))
        return false;
      options.keys = text;
    } else if (arg == "--modules") {
      if (!value(text))
        return false;
      options.moduleDirs.emplace_back(text);
    } else if (arg == "--trace") {
      options.report.trace = true;
    } else if (arg == "--transcript") {
      options.report.transcript = true;
    } else if (arg == "-h" || arg == "--help") {
      err << runUsage;
      return false;
    } else if (!arg.empty() && arg[0] == '-') {
      err << "vp run: unknown option " << arg << "\n" << runUsage;
      return false;
    } else {
      options.drivers.push_back(arg);
    }
  }
  return true;
}

// Splits on spaces, tabs and commas. Runs of separators yield no empty words, so "a, b" gives "a"
// and "b".
std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    auto end = text.find_first_of(" \t,", start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int run(const Args &args, std::ostream &out, std::ostream &err) {
  RunOptions options;
  if (!parse(args, options, err)) {
    return 2;
  }
  ProfileData profile;
  try {
    profile = loadPlatformProfile(options.profile);
  } catch (const std::exception &error) {
    err << "vp run: " << error.what() << "\n";
    return 2;
  }
  // Drivers named on the command line replace the profile's [boot] drivers entirely. With neither,
  // nothing is started.
  if (options.drivers.empty()) {
    if (const auto *boot = profile.section("boot")) {
      options.drivers = words(boot->text("drivers"));
    }
  }
  // Directories from --modules come before the default ones in the list handed to the catalog.
  auto dirs = options.moduleDirs;
  for (auto &dir : ModuleCatalog::defaultDirs()) {
    dirs.push_back(dir);
  }
  // The first boot builds the machine, which checks the profile's devices.
  std::optional<Platform> built;
  Firmware *booted = nullptr;
  try {
    // Building the machine and the first boot both sit inside the try, so a profile that names bad
    // devices is reported with exit code 2. booted points into built, which lives until run
    // returns.
    built.emplace(std::move(profile), ModuleCatalog(dirs));
    booted = &built->boot();
  } catch (const std::exception &error) {
    err << "vp run: " << error.what() << "\n";
    return 2;
  }
  Firmware &firmware = *booted;
  // Volumes are attached after the first boot and before any driver runs.
  for (auto &volume : options.volumes) {
    firmware.addVolume(volume);
  }
  std::optional<KeyInput> keys;
  try {
    keys.emplace(firmware, options.keys, out);
  } catch (const std::exception &error) {
    err << "vp run: --keys: " << error.what() << "\n";
    return 2;
  }
  std::string platformLog;
  std::string entryLog; // drivers whose entry returned an error
  // The lambda runs the steps in command-line order inside the firmware. A step that is not
  // recognised or fails to load is diagnosed and skipped, and the rest still run.
  auto outcome = firmware.run([&] {
    for (const auto &driver : options.drivers) {
      if (!driver.empty() && driver[0] == platformStepPrefix) {
        if (!runPlatformStep(firmware, driver, platformLog)) {
          firmware.diagnose("unknown platform step " + driver);
        }
        continue;
      }
      EFI_HANDLE image = nullptr;
      EFI_STATUS status = firmware.loadModule(driver, &image);
      if (EFI_ERROR(status)) {
        firmware.diagnose("cannot load " + driver);
        continue;
      }
      // A failing entry point is only collected into entryLog, which is printed after the report.
      // The exit code depends on the outcome alone.
      EFI_STATUS entry = firmware.startImage(image);
      if (EFI_ERROR(entry)) {
        entryLog += "vp run: " + driver + ": entry failed: " + statusText(entry) + "\n";
      }
    }
  });
  // Key input ends before anything is printed.
  keys.reset();
  printReport(out, firmware, outcome, options.report);
  explainKeyWait(firmware, err);
  out << entryLog;
  if (!platformLog.empty()) {
    out << "== platform steps ==\n" << platformLog;
  }
  // Exit codes: 2 for bad options, profile, machine or key script; 1 when the run ended in a
  // fault; 0 otherwise.
  return outcome.kind == BootOutcome::Kind::Fault ? 1 : 0;
}
} // namespace

// A namespace-scope const object has internal linkage by default; this extern declaration gives it
// external linkage, so Verbs.cpp can reach it by name.
extern const Verb runVerbEntry;
const Verb runVerbEntry{"run", "boot a profile and start drivers", &run};

} // namespace vp::cli
