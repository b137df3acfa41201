/*
 * Builds a fresh virtual platform from profile text, boots it, loads and starts the QelsaProbeDxe
 * image, and locates its protocol so tests call the layer's functions through probe_. boot and
 * bootText replace the whole platform, while reboot boots the existing one again and locates the
 * probe anew. model and functions find the firmware device in the booted machine. A boot has to
 * come before any other helper, since they all go through firmware_ or probe_.
 */
#include "QelsaFixture.h"

namespace qelsa_test {

namespace {
// Kept as a named object so reboot can pass its address to LocateProtocol, which takes a non-const
// pointer.
const EFI_GUID probeGuid = QELSA_PROBE_PROTOCOL_GUID;
} // namespace

Keys defaultKeys() {
  return {{"session", "yes"},
          {"levels", "0x14"},
          {"cmdbuf.address", "0x0FA00000"},
          {"cmdbuf.size", "2M"},
          {"imgbuf.address", "0x0FC00000"},
          {"imgbuf.size", "2M"},
          {"model", "\"KVO-DT1\""},
          {"bios_version", "\"KVO.DT1.0102\""}};
}

// Keys is a std::map, so lines come out sorted by key, not in the order given; {"session","yes"}
// becomes "session = yes\n".
std::string qelsaSection(const Keys &keys) {
  std::string text = "[qelsa]\n";
  for (const auto &[key, value] : keys)
    text += key + " = " + value + "\n";
  return text;
}

void QelsaTest::boot(const Keys &keys, const std::string &extra) {
  bootText(qelsaSection(keys) + "[qelsa.flash]\nsize = 16M\n" + extra);
}

void QelsaTest::bootText(const std::string &text) {
  // Cleared before the old platform is destroyed, so probe_ never points at an interface located
  // in a platform that no longer exists.
  probe_ = nullptr;
  platform_.reset();
  platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("qelsa-test", text));
  reboot();
}

void QelsaTest::reboot() {
  firmware_ = &platform_->boot();
  EFI_HANDLE image = nullptr;
  // A failed ASSERT here returns from reboot only, not from the calling test, and leaves probe_ as
  // it was before the lookup.
  ASSERT_EQ(firmware_->loadModule("QelsaProbeDxe", &image), EFI_SUCCESS);
  ASSERT_EQ(firmware_->startImage(image), EFI_SUCCESS);
  auto *bs = firmware_->systemTable()->BootServices;
  ASSERT_EQ(bs->LocateProtocol(const_cast<EFI_GUID *>(&probeGuid), nullptr, reinterpret_cast<void **>(&probe_)),
            EFI_SUCCESS);
}

void QelsaTest::TearDown() {
  probe_ = nullptr;
  platform_.reset();
}

vp::qelsa::QelsaFirmware &QelsaTest::model() {
  // Throws rather than returning null, so a test whose profile has no [qelsa] section fails with a
  // message instead of crashing.
  auto *found = firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>();
  if (found == nullptr)
    throw std::logic_error("the profile has no [qelsa] section");
  return *found;
}

std::vector<uint8_t> QelsaTest::functions() const {
  std::vector<uint8_t> out;
  auto *found = firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>();
  for (const auto &call : found->calls())
    out.push_back(call.function);
  return out;
}

// Debug output is switched on before the level is set.
void QelsaTest::trace(INT32 level) {
  probe_->Z4KEnableDebug(TRUE);
  probe_->Z4KSetDebugLevel(level);
}

} // namespace qelsa_test
