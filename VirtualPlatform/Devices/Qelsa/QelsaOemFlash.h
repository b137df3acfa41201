// An OEM board's side of the common-flash check (44h) and the OEM secure
// flash (4Ch), with the profile section [qelsa.oem]. Absent, neither is
// answered: the tool then flashes as usual.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp {
class ProfileSchema;
struct ProfileData;
} // namespace vp

namespace vp::qelsa {

/// How the firmware answers the common-flash check.
enum class CommonVerdict {
  Allow,      // flashing allowed
  Refuse,     // refused with the configured message number
  AcRequired, // refused while the request says no AC adapter is present
  SameModel,  // refused when the new model name differs from the current one
};

/// How the firmware judges an OEM secure image.
enum class OemImageVerdict {
  Accept,         // valid; the flash call writes it and reports it completed
  Refuse,         // invalid: signature failed
  RefuseContinue, // invalid, and the tool may go on with its normal flash
  Hardware,       // the image does not fit the hardware configuration (status 20h)
  Incomplete,     // valid, but the flash call writes nothing and reports it not completed
};

/// What one 44h request carried, item by item.
struct CommonFlashRequest {
  std::optional<uint8_t> ac, battery, charge;
  std::string currentVersion, newVersion, currentModel, newModel;
  std::vector<std::string> switches; // the [CommonFlash] tokens
};

struct OemFlashConfig {
  bool common = false; // 44h answered
  CommonVerdict commonVerdict = CommonVerdict::Allow;
  uint16_t commonMessage = 0; // message number of a refusal
  uint16_t commonAction = 1;  // action word: 1 nothing afterwards, 2 or 3 shut down
  bool secure = false;        // 4Ch answered: an OEM secure platform
  OemImageVerdict imageVerdict = OemImageVerdict::Accept;
  uint8_t secureAction = 0; // ECX low byte: the action the tool ends with
  // What happened.
  std::vector<CommonFlashRequest> requests;
  std::vector<bool> imageVerdicts; // 4Ch validations: true for an image found valid
  uint32_t imagesWritten = 0;      // 4Ch flash calls that wrote the part
};

/// The [qelsa.oem] section.
void declareOemFlash(ProfileSchema &schema);
void readOemFlash(const ProfileData &profile, OemFlashConfig &config);

} // namespace vp::qelsa
