/*
 * Models the firmware services a setup driver calls: a configuration block store, a
 * defaults-request query, a register reader, an SMM communication sink and a debug print sink,
 * each published under its own GUID when the profile enables it. The plain entry points find the
 * current machine's SocSetupServices device through model() and record every call for later
 * inspection. Values stored through the configuration block are kept across boots as 8-byte
 * token/value pairs in a persistent machine blob, and they are only accepted between Acquire and
 * Release. install clears the per-boot records and must run before the services are called on each
 * boot.
 */
#include "VirtualPlatform/Devices/SocSetup/SocSetupServices.h"

#include <algorithm>
#include <iterator>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Guid.h"

// The services' own interface types, by name only: a call through a function
// pointer must find the type it was declared with.
struct _ZYK_CONFIG_BLOCK_SERVICE;
struct _ZYK_DEFAULTS_REQUEST;
struct _ZYK_REGISTER_ACCESS;
struct _KVO_SMM_COMMUNICATION;

namespace vp {

namespace {

using Block = _ZYK_CONFIG_BLOCK_SERVICE;

const EFI_GUID configBlockGuid = {0x7189e04e, 0x6284, 0x4953, {0xa5, 0x43, 0xa3, 0x1f, 0x89, 0xa1, 0xa7, 0xbf}};
const EFI_GUID defaultsRequestGuid = {0x0de50221, 0xfaaa, 0x45ba, {0x90, 0xb9, 0x7b, 0xcc, 0x26, 0xec, 0x60, 0xcf}};
const EFI_GUID registerAccessGuid = {0x264272b3, 0x81d1, 0x453a, {0x85, 0x03, 0x89, 0x89, 0xf4, 0x38, 0x2e, 0x68}};
const EFI_GUID smmCommunicationGuid = {0xc68ed8e2, 0x9dc6, 0x4cbd, {0x9d, 0x94, 0xdb, 0x65, 0xac, 0xc5, 0xc3, 0x32}};
const EFI_GUID debugPrintGuid = {0x669ed5b1, 0x49a3, 0x4c59, {0x9d, 0x2d, 0x04, 0x32, 0xad, 0x6c, 0xdb, 0x61}};
const EFI_GUID readyToLockGuid = {0x60ff8964, 0xe906, 0x41d0, {0xaf, 0xed, 0xf2, 0x41, 0xe9, 0x74, 0xe0, 0x8e}};
// pcdToken answers only for this token space, for tokens from s3FirstToken up to the length of
// s3Tokens_.
const EFI_GUID s3TokenSpace = {0x7788adf0, 0x9788, 0x4a3f, {0x83, 0xfa, 0xcb, 0x51, 0x2e, 0x7c, 0xf8, 0xdd}};
constexpr uint64_t s3FirstToken = 0x27000;
// This token holds the address of the buffer that install allocates.
constexpr uint64_t s3CommBufferToken = 0x27001;
// Key of the persistent blob that holds the stored token/value pairs.
const char *blobName = "soc_setup.config_block";

// Returns null when no machine is current; otherwise returns the device found on that machine.
SocSetupServices *model() {
  Machine *machine = Machine::currentOrNull();
  return machine == nullptr ? nullptr : machine->findDevice<SocSetupServices>();
}

using Kind = ConfigBlockCall::Kind;

// A second Acquire is refused until Release is called, but it is still recorded.
EFI_STATUS EFIAPI Acquire(Block *) {
  auto *m = model();
  m->record({Kind::Acquire});
  if (m->acquired)
    return EFI_ACCESS_DENIED;
  m->acquired = true;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Release(Block *) {
  auto *m = model();
  m->record({Kind::Release});
  m->acquired = false;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Commit(Block *) {
  model()->record({Kind::Commit});
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Level(Block *, UINT8 level) {
  model()->record({Kind::Level, level});
  return EFI_SUCCESS;
}
// Shared by every Set call: the value is widened to 32 bits, and the call is logged even when it
// is refused for lack of Acquire. Each accepted write rewrites the whole blob.
EFI_STATUS store(Kind kind, UINT8 level, UINT32 token, UINT32 value) {
  auto *m = model();
  m->record({kind, level, token, value});
  if (!m->acquired)
    return EFI_ACCESS_DENIED;
  m->setToken(token, value);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetBoolean(Block *, UINT8 level, UINT32 token, BOOLEAN value) {
  return store(Kind::SetBoolean, level, token, value);
}
EFI_STATUS EFIAPI Set8(Block *, UINT8 level, UINT32 token, UINT8 value) {
  return store(Kind::Set8, level, token, value);
}
EFI_STATUS EFIAPI Set16(Block *, UINT8 level, UINT32 token, UINT16 value) {
  return store(Kind::Set16, level, token, value);
}
EFI_STATUS EFIAPI Set32(Block *, UINT8 level, UINT32 token, UINT32 value) {
  return store(Kind::Set32, level, token, value);
}
// A null flag is logged as 0xFF. A token that was never stored reads as 0 and returns
// EFI_NOT_FOUND.
EFI_STATUS EFIAPI Get32(Block *, UINT8 *flag, UINT32 token, UINT32 *value) {
  auto *m = model();
  m->record({Kind::Get32, flag == nullptr ? uint8_t{0xFF} : *flag, token, 0});
  if (value == nullptr)
    return EFI_INVALID_PARAMETER;
  auto tokens = m->tokens();
  auto it = tokens.find(token);
  *value = it == tokens.end() ? 0 : it->second;
  return it == tokens.end() ? EFI_NOT_FOUND : EFI_SUCCESS;
}
// Filler for every slot without a model, so a call through such a slot gets EFI_UNSUPPORTED.
EFI_STATUS EFIAPI Unused(void *) {
  return EFI_UNSUPPORTED;
}

// The function table at the byte positions the page uses; the rest refuse.
struct ConfigBlockTable {
  // Slot index is the byte offset divided by 8. The highest offset used, 0xC0, is slot 24, so 25
  // slots are needed.
  void *slots[25];
};
// Every slot starts as Unused, and only the listed offsets are then replaced.
ConfigBlockTable configBlockTable = [] {
  ConfigBlockTable t{};
  for (auto &slot : t.slots)
    slot = reinterpret_cast<void *>(&Unused);
  t.slots[0x08 / 8] = reinterpret_cast<void *>(&Commit);
  t.slots[0x60 / 8] = reinterpret_cast<void *>(&Acquire);
  t.slots[0x68 / 8] = reinterpret_cast<void *>(&Release);
  t.slots[0x78 / 8] = reinterpret_cast<void *>(&SetBoolean);
  t.slots[0x88 / 8] = reinterpret_cast<void *>(&Set8);
  t.slots[0x98 / 8] = reinterpret_cast<void *>(&Set16);
  t.slots[0xA0 / 8] = reinterpret_cast<void *>(&Get32);
  t.slots[0xA8 / 8] = reinterpret_cast<void *>(&Set32);
  t.slots[0xC0 / 8] = reinterpret_cast<void *>(&Level);
  return t;
}();

// The profile word decides the answer: "error" gives EFI_DEVICE_ERROR, "yes" gives TRUE, and "no"
// gives FALSE. With "absent" this is never installed.
EFI_STATUS EFIAPI DefaultsRequested(_ZYK_DEFAULTS_REQUEST *, BOOLEAN *requested) {
  auto *m = model();
  if (requested == nullptr)
    return EFI_INVALID_PARAMETER;
  if (m->config().defaultsRequest == "error")
    return EFI_DEVICE_ERROR;
  *requested = m->config().defaultsRequest == "yes";
  return EFI_SUCCESS;
}
struct DefaultsRequestTable {
  void *slots[2];
} defaultsRequestTable = {{reinterpret_cast<void *>(&Unused), reinterpret_cast<void *>(&DefaultsRequested)}};

// Every read address is logged before the null check. Three addresses return the configured
// values; any other address reads as all ones with EFI_NOT_FOUND.
EFI_STATUS EFIAPI ReadRegister(_ZYK_REGISTER_ACCESS *, UINTN, UINT32 address, UINT32 *value) {
  auto *m = model();
  m->recordRegisterRead(address);
  if (value == nullptr)
    return EFI_INVALID_PARAMETER;
  switch (address) {
  case 0x0005D258:
    *value = m->config().packageRegister;
    return EFI_SUCCESS;
  case 0x0005D25C:
    *value = m->config().fuseRegister;
    return EFI_SUCCESS;
  case 0x0005D378:
    *value = m->config().powerRegister;
    return EFI_SUCCESS;
  default:
    *value = 0xFFFFFFFF;
    return EFI_NOT_FOUND;
  }
}
struct RegisterAccessTable {
  void *slots[5];
} registerAccessTable = {{reinterpret_cast<void *>(&Unused), reinterpret_cast<void *>(&Unused),
                          reinterpret_cast<void *>(&Unused), reinterpret_cast<void *>(&Unused),
                          reinterpret_cast<void *>(&ReadRegister)}};

// Logs a copy of the size bytes of the message and adds a trace note; any call with a buffer and a
// size succeeds.
EFI_STATUS EFIAPI Communicate(const _KVO_SMM_COMMUNICATION *, void *buffer, UINTN *size) {
  if (buffer == nullptr || size == nullptr)
    return EFI_INVALID_PARAMETER;
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  model()->recordSmmMessage({bytes, bytes + *size});
  Machine::current().trace().note("SMM communication: " + std::to_string(*size) + " bytes");
  return EFI_SUCCESS;
}
struct SmmCommunicationTable {
  void *communicate;
} smmCommunicationTable = {reinterpret_cast<void *>(&Communicate)};

// A null text is recorded as an empty line.
EFI_STATUS EFIAPI DebugPrint(UINT64 level, const CHAR8 *text) {
  model()->recordDebugLine({level, text == nullptr ? "" : text});
  return EFI_SUCCESS;
}
struct DebugPrintTable {
  void *print;
} debugPrintTable = {reinterpret_cast<void *>(&DebugPrint)};

// Only the address of this marker is used, as the interface installed under readyToLockGuid.
uint8_t readyToLockMarker;

} // namespace

void SocSetupServices::installReadyToLock(Firmware &firmware) {
  EFI_HANDLE handle = nullptr;
  firmware.handles().install(&handle, &readyToLockGuid, &readyToLockMarker);
}

// Sets size to 8 and returns the slot, so token 0x27001 maps to s3Tokens_[1]. Outside the range it
// returns null and leaves size untouched.
uint64_t *SocSetupServices::pcdToken(const EFI_GUID &space, uint64_t token, unsigned &size) {
  if (!sameGuid(space, s3TokenSpace) || token < s3FirstToken || token >= s3FirstToken + std::size(s3Tokens_))
    return nullptr;
  size = sizeof(uint64_t);
  return &s3Tokens_[token - s3FirstToken];
}

// Decodes the blob as little-endian 32-bit pairs. A tail shorter than 8 bytes is ignored, and a
// later duplicate token overwrites an earlier one; with no blob the map is empty.
std::map<uint32_t, uint32_t> SocSetupServices::tokens() const {
  std::map<uint32_t, uint32_t> out;
  auto &blobs = machine_->persistent().blobs;
  auto it = blobs.find(blobName);
  if (it == blobs.end())
    return out;
  const auto &bytes = it->second;
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    uint32_t token = 0, value = 0;
    for (int i = 0; i < 4; ++i) {
      token |= uint32_t{bytes[at + i]} << (8 * i);
      value |= uint32_t{bytes[at + 4 + i]} << (8 * i);
    }
    out[token] = value;
  }
  return out;
}

// Read, change and write back: since the map is ordered, the rewritten blob lists its tokens in
// ascending order.
void SocSetupServices::setToken(uint32_t token, uint32_t value) {
  auto all = tokens();
  all[token] = value;
  std::vector<uint8_t> bytes;
  for (auto [t, v] : all)
    for (uint32_t word : {t, v})
      for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  machine_->persistent().blobs[blobName] = std::move(bytes);
}

// After this the blob holds only the hashToken/resetMark pair.
void SocSetupServices::resetBlock() {
  machine_->persistent().blobs.erase(blobName);
  setToken(hashToken, resetMark);
}

void SocSetupServices::install(Firmware &firmware) {
  calls_.clear();
  registerReads_.clear();
  smmMessages_.clear();
  debugLines_.clear();
  // Cleared so an Acquire from an earlier boot does not carry over.
  acquired = false;
  EFI_HANDLE handle = nullptr;
  if (config_.configBlock)
    firmware.handles().install(&handle, &configBlockGuid, &configBlockTable);
  if (config_.defaultsRequest != "absent")
    firmware.handles().install(&handle, &defaultsRequestGuid, &defaultsRequestTable);
  if (config_.registerAccess)
    firmware.handles().install(&handle, &registerAccessGuid, &registerAccessTable);
  if (config_.smmCommunication)
    firmware.handles().install(&handle, &smmCommunicationGuid, &smmCommunicationTable);
  if (config_.debugPrint)
    firmware.handles().install(&handle, &debugPrintGuid, &debugPrintTable);
  // The S3 save table's tokens start each boot at 0; the platform pre-allocates the buffer its close
  // message travels in.
  std::fill(std::begin(s3Tokens_), std::end(s3Tokens_), 0);
  void *buffer = nullptr;
  // If allocation fails or comm_buffer is off, the token stays 0.
  if (config_.commBuffer && firmware.allocatePool(EfiRuntimeServicesData, commBufferSize, &buffer) == EFI_SUCCESS)
    s3Tokens_[s3CommBufferToken - s3FirstToken] = reinterpret_cast<uint64_t>(buffer);
  installPcdProtocol(firmware);
}

// The schema only limits defaults_request to 2 to 6 characters; the factory then rejects any word
// other than the four it accepts. All flags default to true and the three registers to 0.
void registerSocSetupServices(ProfileSchema &schema, DeviceRegistry &registry) {
  schema.declare({SocSetupServices::section,
                  false,
                  {KeyRule::flag("config_block"), KeyRule::string("defaults_request", 2, 6),
                   KeyRule::flag("register_access"), KeyRule::number("package_register", 0, 0xFFFFFFFF),
                   KeyRule::number("fuse_register", 0, 0xFFFFFFFF), KeyRule::number("power_register", 0, 0xFFFFFFFF),
                   KeyRule::flag("smm_communication"), KeyRule::flag("debug_print"), KeyRule::flag("comm_buffer")},
                  {}});
  registry.add(SocSetupServices::section, [](const ProfileSection &s, Machine &) {
    SocSetupConfig c;
    c.configBlock = s.flag("config_block", true);
    c.defaultsRequest = s.text("defaults_request", "no");
    if (c.defaultsRequest != "no" && c.defaultsRequest != "yes" && c.defaultsRequest != "error" &&
        c.defaultsRequest != "absent")
      s.fail("defaults_request", "must be no, yes, error or absent");
    c.registerAccess = s.flag("register_access", true);
    c.packageRegister = static_cast<uint32_t>(s.number("package_register", 0));
    c.fuseRegister = static_cast<uint32_t>(s.number("fuse_register", 0));
    c.powerRegister = static_cast<uint32_t>(s.number("power_register", 0));
    c.smmCommunication = s.flag("smm_communication", true);
    c.debugPrint = s.flag("debug_print", true);
    c.commBuffer = s.flag("comm_buffer", true);
    return std::make_unique<SocSetupServices>(c);
  });
}

} // namespace vp
