// The vendor's password services next to the reference Qelsa firmware: the
// second software SMI (AL 40h) that checks the flash password, and the
// system password protocol that checks the setup password. Both are
// configured by [qelsa.password]; absent, neither answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vp {
class ProfileSchema;
struct ProfileData;
} // namespace vp

namespace vp::qelsa {

struct OemPasswordConfig {
  bool enabled = false;      // [qelsa.password] present: the second SMI answers
  bool installed = true;     // a flash password is installed
  bool required = true;      // the flash needs it
  std::string password;      // the right flash password
  uint32_t lockAfter = 0;    // wrong passwords before the lock-out; 0 never locks
  std::string setupPassword; // non-empty: the system password protocol has one installed
  // What happened.
  uint32_t failures = 0;
  uint32_t pendingToken = 0;
  std::vector<std::string> received;      // flash passwords handed over, in order
  std::vector<std::u16string> setupTried; // setup passwords handed over
};

/// The [qelsa.password] section.
void declareOemPassword(ProfileSchema &schema);
void readOemPassword(const ProfileData &profile, OemPasswordConfig &config);

} // namespace vp::qelsa
