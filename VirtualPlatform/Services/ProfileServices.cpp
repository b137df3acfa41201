// Profile sections read by the firmware services: console, volumes,
// variables, the real-time clock and the drivers a boot starts.
#include <mutex>

#include "VirtualPlatform/Devices/DeviceModels.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Text.h"

namespace vp {

// Finding "console" means the whole set is already declared. Each profile load calls this again
// through registerPlatformComponents, and the check keeps it from declaring anything twice.
void declareServiceSections(ProfileSchema &schema) {
  if (schema.find("console") != nullptr) {
    return;
  }
  schema.declare({"console", false, {KeyRule::number("mode", 0, 2), KeyRule::string("keys")}, {}});
  schema.declare(
      {"volume",
       true,
       {KeyRule::string("name", 1, 64).required(), KeyRule::string("path", 1).required(), KeyRule::flag("esp"),
        KeyRule::flag("readonly"), KeyRule::choice("bus", {"vendor", "emmc", "sata", "usb"})},
       {}});
  schema.declare(
      {"variable",
       true,
       {KeyRule::string("name", 1, 256).required(), KeyRule::string("guid", 36, 36).required(),
        KeyRule::number("attributes", 1, 0x7), KeyRule::bytes("data", 65536), KeyRule::string("text", 0, 4096)},
       {}});
  schema.declare({"rtc", false, {KeyRule::number("epoch", 0, 253402300799)}, {}});
  schema.declare({"boot", false, {KeyRule::string("drivers", 0, 4096)}, {}});
}

// Runs before every profile load so the schema knows these sections before the text is checked
// against it.
void registerPlatformComponents() {
  declareServiceSections(globalProfileSchema());
  registerDeviceModels(globalProfileSchema(), globalDeviceRegistry());
}

ProfileData loadPlatformProfile(const std::string &nameOrPath) {
  registerPlatformComponents();
  return loadProfile(nameOrPath);
}

ProfileData loadPlatformProfileText(const std::string &name, const std::string &text) {
  registerPlatformComponents();
  return loadProfileText(name, text);
}

void Firmware::applyProfile(const ProfileData &profile) {
  if (const auto *console = profile.section("console")) {
    conOut_.setMode(console->number("mode", 0));
    conIn_.push(console->text("keys"));
  }
  for (const auto *section : profile.sectionsNamed("volume")) {
    std::filesystem::path path = section->text("path");
    // A relative volume path is resolved against the directory of the profile file that declared
    // it. "profiles/a.ini" with path "disk.img" gives "profiles/disk.img". A section with no file,
    // or a file with no directory part, keeps the path as written.
    if (path.is_relative() && !section->file.empty()) {
      auto base = std::filesystem::path(section->file).parent_path();
      if (!base.empty()) {
        path = base / path;
      }
    }
    // The bus "vendor" is passed on as an empty string. Any other chosen bus is passed unchanged.
    std::string bus = section->text("bus");
    addVolume(VolumeConfig{section->text("name"), path, section->flag("esp"), section->flag("readonly"),
                           bus == "vendor" ? "" : bus});
  }
  // Profile variables are a fresh machine's contents: they never overwrite what a boot stored.
  if (machine_->firstBoot()) {
    for (const auto *section : profile.sectionsNamed("variable")) {
      EFI_GUID guid{};
      if (!parseGuid(section->text("guid"), guid)) {
        // Reports the bad value against the section's "guid" key.
        section->fail("guid", "not a GUID");
      }
      std::vector<uint8_t> data = section->bytes("data");
      // "text" replaces "data" with the UTF-16 text plus its NUL, (size + 1) * 2 bytes. For
      // example, "ab" is stored as 6 bytes.
      if (section->has("text")) {
        auto text = toUtf16(section->text("text"));
        data.assign(reinterpret_cast<const uint8_t *>(text.c_str()),
                    reinterpret_cast<const uint8_t *>(text.c_str()) + (text.size() + 1) * 2);
      }
      // Without "attributes", the variable is non-volatile with boot-service and runtime access.
      uint32_t attributes = static_cast<uint32_t>(section->number(
          "attributes", EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS));
      variables_.put(toUtf16(section->text("name")), guid, attributes, std::move(data));
    }
  }
  if (const auto *rtc = profile.section("rtc")) {
    // Uses the current base as the default, so a section without "epoch" leaves the clock
    // unchanged.
    rtcBaseSeconds_ = rtc->number("epoch", rtcBaseSeconds_);
  }
}

} // namespace vp
