// The firmware of one boot: system table, boot and runtime services,
// protocol database, events, variables, console, volumes and image loading,
// over one Machine. Drivers see only the UEFI tables; tests and the CLI use
// the host-side API.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Host/VpHostBridge.h>
#include <Uefi.h>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Console.h"
#include "VirtualPlatform/Services/Events.h"
#include "VirtualPlatform/Services/HandleDatabase.h"
#include "VirtualPlatform/Services/PeImage.h"
#include "VirtualPlatform/Services/Variables.h"
#include "VirtualPlatform/Services/Volumes.h"

namespace vp {

class Uart16550;

/// State that survives a reset: the machine's (CMOS, flash, ...) and NV variables.
struct PlatformState {
  PersistentState machine;
  VariableMap nvVariables;
  std::vector<std::string> resets; // one entry per boot that ended in a reset
};

struct BootOutcome {
  enum class Kind { Returned, Reset, Fault } kind = Kind::Returned;
  ResetType reset = ResetType::Cold;
  std::string reason;
};

struct LeakRecord {
  uint64_t address = 0;
  uint64_t bytes = 0;
  uint32_t memoryType = 0;
  std::string owner;
  bool pool = false;
};

/// Where host modules (one shared object per driver) are found.
class ModuleCatalog {
public:
  explicit ModuleCatalog(std::vector<std::filesystem::path> dirs = defaultDirs()) : dirs_(std::move(dirs)) {}
  static std::vector<std::filesystem::path> defaultDirs();
  std::filesystem::path find(const std::string &name) const;
  const std::vector<std::filesystem::path> &dirs() const { return dirs_; }

private:
  std::vector<std::filesystem::path> dirs_;
};

struct ImageRecord {
  EFI_HANDLE handle = nullptr;
  std::string name;
  bool application = false;
  bool started = false;
  void *library = nullptr; // dlopen handle of this image's own copy of the module
  uint64_t imageBase = 0;
  uint64_t imagePages = 0;
  EFI_LOADED_IMAGE_PROTOCOL *loadedImage = nullptr;
  std::vector<uint8_t> filePath; // device path bytes of the loaded image's file
  std::vector<uint8_t> fullPath; // device path bytes including the device
};

class Firmware {
public:
  Firmware(const ProfileData &profile, PlatformState &state, ModuleCatalog modules = ModuleCatalog());
  ~Firmware();
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  static Firmware &current();

  Machine &machine() { return *machine_; }
  EFI_SYSTEM_TABLE *systemTable() { return st_; }
  HandleDatabase &handles() { return handles_; }
  Events &events() { return events_; }
  Variables &variables() { return variables_; }
  ConsoleOut &conOut() { return conOut_; }
  ConsoleIn &conIn() { return conIn_; }
  std::string serialOutput() const;
  Volume &addVolume(VolumeConfig config);
  const std::vector<std::unique_ptr<Volume>> &volumes() const { return volumes_; }

  /// Loads a host module by name, as if from `filePath` on `volume` (or from nowhere).
  EFI_STATUS loadModule(const std::string &name, EFI_HANDLE *image, Volume *volume = nullptr,
                        std::u16string filePath = u"", const std::vector<pe::BuildSection> &extraSections = {});
  /// Loads a PE file image (from a volume or memory) the way LoadImage does.
  EFI_STATUS loadImage(EFI_HANDLE parent, const EFI_DEVICE_PATH_PROTOCOL *path, const void *buffer, size_t size,
                       EFI_HANDLE *image);
  EFI_STATUS startImage(EFI_HANDLE image, EFI_STATUS *exitStatus = nullptr);
  EFI_STATUS unloadImage(EFI_HANDLE image);
  EFI_STATUS exitImage(EFI_HANDLE image, EFI_STATUS status);
  ImageRecord *image(EFI_HANDLE handle);
  const std::vector<std::unique_ptr<ImageRecord>> &images() const { return images_; }

  /// Runs `body` (loading and starting images); a reset or a run-ending fault is caught and reported.
  BootOutcome run(const std::function<void()> &body);

  // Memory services (host-side form of the boot services).
  EFI_STATUS allocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                           EFI_PHYSICAL_ADDRESS *memory);
  EFI_STATUS freePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  EFI_STATUS allocatePool(EFI_MEMORY_TYPE type, UINTN size, void **buffer);
  EFI_STATUS freePool(void *buffer);
  EFI_STATUS getMemoryMap(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *descriptorSize,
                          uint32_t *version);
  EFI_STATUS installConfigurationTable(const EFI_GUID *guid, void *table);
  void stall(uint64_t microseconds);
  EFI_STATUS getTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities);
  EFI_STATUS setTime(const EFI_TIME *time);
  [[noreturn]] void resetSystem(EFI_RESET_TYPE type, EFI_STATUS status);
  EFI_STATUS exitBootServices(EFI_HANDLE image, UINTN key);

  /// Boot-service allocations still held, excluding the firmware's own.
  std::vector<LeakRecord> leaks() const;
  /// Service misuse seen during the boot (bad frees, null pointers, ...), in order.
  const std::vector<std::string> &diagnostics() const { return diagnostics_; }
  void diagnose(std::string text);
  /// Name of the image whose code is running (entry point or notification), for attribution.
  std::string currentOwner() const;

  /// A software SMI: registers EAX..EDI. The handler may rewrite them.
  using SmiHandler = std::function<void(std::array<uint32_t, 6> &)>;
  void setSmiHandler(SmiHandler handler) { smiHandler_ = std::move(handler); }
  uint16_t smiCommandPort() const { return smiPort_; }
  void softwareSmi(uint16_t port, uint32_t registers[6]);

  static constexpr const char *firmwareOwner = "firmware";

private:
  friend struct ServiceGlue;
  struct Pool {
    uint64_t bytes;
    uint64_t pages;
    uint32_t type;
    std::string owner;
  };
  class SmiPort;

  void buildTables();
  void updateTableCrc(EFI_TABLE_HEADER *header, size_t size);
  void publishAcpi();
  /// A wait that nothing inside the machine can end: true while a person may still type the awaited key.
  bool awaitKey(std::span<const EFI_EVENT> waited);
  void applyProfile(const ProfileData &profile);
  void *firmwareAlloc(size_t bytes, EFI_MEMORY_TYPE type);
  EFI_STATUS startModule(ImageRecord &record);
  void releaseImage(ImageRecord &record);
  void removeImage(ImageRecord &record);
  EFI_STATUS placeImage(std::span<const uint8_t> file, const std::string &moduleName, bool application,
                        EFI_HANDLE parent, EFI_HANDLE device, std::vector<uint8_t> filePath,
                        std::vector<uint8_t> fullPath, EFI_HANDLE *out);

  PlatformState &state_;
  std::unique_ptr<Machine> machine_;
  ModuleCatalog modules_;
  HandleDatabase handles_;
  Events events_;
  Variables variables_;
  ConsoleOut conOut_;
  ConsoleIn conIn_;
  std::vector<std::unique_ptr<Volume>> volumes_;
  std::vector<std::unique_ptr<ImageRecord>> images_;
  std::vector<std::string> running_; // image names, innermost last
  std::map<uint64_t, Pool> pools_;
  std::vector<std::string> diagnostics_;
  EFI_SYSTEM_TABLE *st_ = nullptr;
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_RUNTIME_SERVICES *rt_ = nullptr;
  EFI_HANDLE consoleHandle_ = nullptr;
  VP_HOST_BRIDGE bridge_{};
  SmiHandler smiHandler_;
  uint16_t smiPort_ = 0;
  std::unique_ptr<SmiPort> smiDevice_;
  Uart16550 *uart_ = nullptr;
  std::unique_ptr<Uart16550> uartOwned_;
  int64_t rtcOffsetSeconds_ = 0;
  uint64_t rtcBaseSeconds_ = 0;
  uint64_t memoryMapKey_ = 1;
  uint64_t monotonic_ = 0;
  bool exitedBootServices_ = false;
  std::u16string vendor_ = u"Kvo Virtual Platform";
};

/// Platform across boots: the profile, the persistent state and the current boot.
class Platform {
public:
  explicit Platform(ProfileData profile, ModuleCatalog modules = ModuleCatalog());
  /// Ends the current boot (if any) and powers on a fresh one; RAM and drivers start over.
  Firmware &boot();
  Firmware *current() { return firmware_.get(); }
  PlatformState &state() { return state_; }
  const ProfileData &profile() const { return profile_; }

private:
  ProfileData profile_;
  ModuleCatalog modules_;
  PlatformState state_;
  std::unique_ptr<Firmware> firmware_;
};

/// Declares the profile sections the services read ([console], [volume], [variable], [rtc]).
void declareServiceSections(ProfileSchema &schema);
/// Declares every profile section and device factory of the platform (services and device models).
void registerPlatformComponents();
/// Loads a built-in profile by name or a profile file by path, with every section the platform knows.
ProfileData loadPlatformProfile(const std::string &nameOrPath);
/// The same for profile text (tests): `name` appears in error messages.
ProfileData loadPlatformProfileText(const std::string &name, const std::string &text);

} // namespace vp
