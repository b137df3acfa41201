// The vendor's password services: the second software SMI and the system
// password protocol, written from the call contract alone.
#include "VirtualPlatform/Devices/Qelsa/QelsaOemPassword.h"

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/Profile.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Firmware.h"

#include "FlashPkg/Include/Protocol/SystemPassword.h"

#include <cstddef>

namespace vp::qelsa {

namespace {

// Indices into the register array that oemPasswordSmi reads and writes.
constexpr int eax = 0, ebx = 1, ecx = 2, esi = 4, edi = 5;
constexpr const char *passwordSection = "qelsa.password";
constexpr uint8_t passwordSmi = 0x40;
// The SMI is only claimed when EAX bits 16 to 31 hold this value and AL holds passwordSmi.
constexpr uint32_t passwordSignature = 0x534D; // EAX bits 16..31
// The flash password is read from a 64-byte guest buffer at ESI and ends at the first zero byte,
// or after all 64 bytes if there is none.
constexpr uint32_t passwordBytes = 64;
// EAX status bits: bit 0 reports a failed call and bit 1 a locked-out password.
constexpr uint32_t eaxFailed = 1u << 0;
constexpr uint32_t eaxLocked = 1u << 1;
// A hand-over token is this base ORed with bit 0 for a right password and with the count of
// passwords received, shifted left by 8.
constexpr uint32_t tokenBase = 0x5A000000;

// The system password protocol as the platform publishes it. Callers reach the
// functions through the protocol's own function types, so the model defines
// them with exactly those types and finds its state around the interface.
EFI_GUID systemPasswordGuid = WFLASH_SYSTEM_PASSWORD_PROTOCOL_GUID;

// The protocol is the first member, so the interface pointer that callers pass back is also the
// address of this record, and configOf casts it back to reach config.
struct SystemPassword {
  WFLASH_SYSTEM_PASSWORD_PROTOCOL protocol;
  OemPasswordConfig *config;
};

OemPasswordConfig &configOf(WFLASH_SYSTEM_PASSWORD_PROTOCOL *self) {
  return *reinterpret_cast<SystemPassword *>(self)->config;
}

// Reports the password as installed whenever a setup password is configured, and 0 otherwise; it
// always returns success.
EFI_STATUS EFIAPI getStatus(WFLASH_SYSTEM_PASSWORD_PROTOCOL *self, UINT32 *status) {
  *status = configOf(self).setupPassword.empty() ? 0 : WFLASH_SYSTEM_PASSWORD_INSTALLED;
  return EFI_SUCCESS;
}

// Each attempt is logged in setupTried before the check. The configured password is widened byte
// by byte to char16_t and compared with exactly length characters, so "ab" matches only a call
// with u"ab" and length 2.
EFI_STATUS EFIAPI check(WFLASH_SYSTEM_PASSWORD_PROTOCOL *self, const CHAR16 *password, UINTN length) {
  OemPasswordConfig &config = configOf(self);
  std::u16string typed(password, length);
  config.setupTried.push_back(typed);
  std::u16string right(config.setupPassword.begin(), config.setupPassword.end());
  return typed == right ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

// The one published instance; installOemPassword sets config before the protocol is installed.
SystemPassword systemPassword{{&getStatus, &check}, nullptr};
static_assert(offsetof(SystemPassword, protocol) == 0, "the interface pointer is the model's record");

} // namespace

void declareOemPassword(ProfileSchema &schema) {
  schema.declare({passwordSection,
                  false,
                  {KeyRule::flag("installed"), KeyRule::flag("required"), KeyRule::string("password", 0, 63),
                   KeyRule::number("lock_after", 0, 255), KeyRule::string("setup", 0, 32)},
                  {}});
}

// Without the section, enabled stays false and neither service answers. installed and required
// default to true, and lock_after defaults to 0, which never locks.
void readOemPassword(const ProfileData &profile, OemPasswordConfig &config) {
  const auto *s = profile.section(passwordSection);
  if (s == nullptr)
    return;
  config.enabled = true;
  config.installed = s->flag("installed", true);
  config.required = s->flag("required", true);
  config.password = s->text("password");
  config.lockAfter = static_cast<uint32_t>(s->number("lock_after", 0));
  config.setupPassword = s->text("setup");
}

// The protocol is only published when a setup password is configured.
void QelsaFirmware::installOemPassword(Firmware &firmware) {
  if (!config_.oemPassword.enabled || config_.oemPassword.setupPassword.empty())
    return;
  systemPassword.config = &config_.oemPassword;
  EFI_HANDLE handle = nullptr;
  firmware.handles().install(&handle, &systemPasswordGuid, &systemPassword);
}

// Returns false for calls it does not claim, so they can be handled elsewhere. Once claimed it
// always returns true, with AH choosing the class and EBX the sub-function.
bool QelsaFirmware::oemPasswordSmi(Registers &cpu) {
  auto &p = config_.oemPassword;
  if (!p.enabled || (cpu[eax] & 0xFF) != passwordSmi || (cpu[eax] >> 16) != passwordSignature)
    return false;
  uint32_t passwordClass = (cpu[eax] >> 8) & 0xFF;
  uint32_t sub = cpu[ebx];
  // Computed before the password check, so while the lock holds even the right password is refused
  // and counted as a failure.
  bool locked = p.lockAfter != 0 && p.failures >= p.lockAfter;
  if (passwordClass == 1 && sub == 0) {
    cpu[eax] = p.installed ? 0 : eaxFailed;
    cpu[ecx] = p.installed ? 1 : 0;
  } else if (passwordClass == 0 && sub == 0x80) {
    cpu[eax] = 0;
    cpu[ecx] = p.required ? 1 : 0;
  } else if (passwordClass == 1 && sub == 1) {
    auto bytes = machine_->memory().bytes(cpu[esi], passwordBytes);
    std::string typed;
    for (uint8_t byte : bytes) {
      if (byte == 0)
        break;
      typed.push_back(static_cast<char>(byte));
    }
    p.received.push_back(typed);
    bool right = !locked && typed == p.password;
    if (!right)
      ++p.failures;
    // For example, a right password handed over as the third one gives 0x5A000301.
    p.pendingToken = tokenBase | (right ? 1u : 0u) | (static_cast<uint32_t>(p.received.size()) << 8);
    cpu[eax] = 0;
    cpu[esi] = p.pendingToken;
  } else if (passwordClass == 1 && sub == 5) {
    bool known = cpu[edi] == p.pendingToken && p.pendingToken != 0;
    bool right = known && (p.pendingToken & 1u) != 0;
    locked = p.lockAfter != 0 && p.failures >= p.lockAfter;
    cpu[eax] = (right ? 0 : eaxFailed) | (locked ? eaxLocked : 0);
    p.pendingToken = 0;
  } else {
    // Unknown requests keep the other EAX bits and only set the failed bit.
    cpu[eax] |= eaxFailed;
  }
  return true;
}

} // namespace vp::qelsa
