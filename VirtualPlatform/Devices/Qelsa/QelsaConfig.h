// What the reference Qelsa firmware of a machine does, read from its profile
// sections: [qelsa] (identity, sessions, reserved buffers, parameter block),
// [qelsa.flash] (the NOR flash part), [qelsa.region] (ROM map entries),
// [qelsa.reply] (scripted answers), [qelsa.fault] (injected faults),
// [qelsa.check] (how 45h and 4Dh judge) and [qelsa.ask] (the image blocks
// 4Dh asks for, in order).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/Qelsa/QelsaOemFlash.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaOemPassword.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaUpdatesConfig.h"

namespace vp {
class ProfileSchema;
class DeviceRegistry;
struct ProfileData;
} // namespace vp

namespace vp::qelsa {

struct BlockRun {
  uint32_t size = 0; // bytes, a multiple of 256
  uint32_t count = 0;
};

struct FlashConfig {
  uint64_t size = 16ull << 20;
  std::vector<BlockRun> blocks;    // empty: 64 KiB blocks over the whole part
  std::optional<uint8_t> sizeCode; // empty: derived from the size
  std::string image;               // file with the initial contents
  bool erasedFill = false;         // generated contents: all 0xFF instead of a pattern
  uint64_t eraseNsPer64K = 30'000'000;
  uint64_t programNsPerByte = 2'700;
  uint64_t readNsPerByte = 10;
  bool mapTerminator = true;
  unsigned roms = 1; // ROM images behind function 54h, each with its own contents
  unsigned currentRom = 0;
  // Function 13h's CL names the part: 1 the SPI part (ROM 0), 2 the non-SPI part
  // (ROM 1), 0 the current one; reads and writes then go to the part named.
  bool partSelector = false;
  std::vector<BlockRun> nonSpiBlocks; // block runs of the non-SPI part; empty: as the SPI part
};

struct RegionConfig {
  uint8_t type = 0;
  uint32_t start = 0;
  uint32_t size = 0;
  bool isPrivate = false;
};

// An entry of the whole ROM map (1Eh).
struct AreaConfig {
  uint8_t type = 0;
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t attributes = 0;
};

// An entry of the flash descriptor's region list (17h).
struct DescriptorConfig {
  uint8_t type = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint8_t access = 1;
  bool inImage = true;                // also in an image's list
  std::optional<uint8_t> imageAccess; // the image's access byte, when it differs
};

// A scripted answer: replaces the function's behaviour for every call.
struct ReplyConfig {
  uint8_t function = 0;
  std::optional<uint8_t> status;
  std::optional<uint8_t> ah;
  std::array<std::optional<uint32_t>, 6> registers{}; // EAX unused; EBX..EDI
  std::vector<uint8_t> data;                          // written at the address held in dataRegister
  int dataRegister = 5;                               // 2 ECX, 4 ESI, 5 EDI
  uint32_t dataOffset = 0;
};

enum class FaultKind {
  Fail,            // status instead of the function's work
  Unsupported,     // AL unchanged
  SilentWrite,     // 15h or 51h reports success and writes nothing
  FlipBits,        // 14h returns bytes XOR mask in [address, address+size)
  Lock,            // [address, address+size) refuses reads and writes with 2Ah
  NoCommandBuffer, // 83h fails to allocate its buffers
  Relock,          // status 2Bh: the caller must lock the session again
  PowerLoss,       // after `count` block writes (15h, 51h, 20h) the machine loses power: no call is served
  Continue,        // 51h writes nothing and answers CL = 1: the caller must issue the block again
};

struct FaultConfig {
  FaultKind kind = FaultKind::Fail;
  std::optional<uint8_t> function; // empty: any function the kind applies to
  uint32_t count = 0;              // 0: always; N: the first N matching calls
  uint8_t status = 0x01;
  uint32_t address = 0;
  uint32_t size = 0;
  uint8_t mask = 0x01;
};

// A block of the image that the firmware asks for in its 4Dh dialogue.
struct ImageAsk {
  uint32_t address = 0; // flash address
  uint32_t length = 0;
};

// How the firmware judges conditions (45h) and images (4Dh).
struct CheckConfig {
  uint8_t conditionResult = 1;               // result byte of a condition it accepts
  std::optional<std::string> refusedVersion; // version text answered with result 0
  std::string conditionReply = "normal";     // "bad_signature", "short": malformed replies
  std::vector<ImageAsk> imageAsks;           // in the order asked
  bool imageDenied = false;                  // the verdict once every block has arrived
  uint32_t imagePermission = 1;              // ESI of a refusal
  std::vector<uint8_t> imageSignature;       // refused unless a block received holds it
};

// The embedded controller behind 20h and 21h ([qelsa.ec], QelsaEc.cpp).
struct EcConfig {
  uint32_t size = 0;                 // bytes of the EC part; 0: no EC, 20h and 21h unsupported
  std::optional<uint8_t> sizeCode;   // the code 21h answers; empty: from the size, FFh with part sizes
  std::vector<uint32_t> parts;       // the part sizes 21h lists; empty: the whole part as one
  std::optional<uint32_t> failBlock; // the 20h write of this block index fails
  uint8_t failStatus = 0x01;
};

// The secure capsule flash (48h) and the factory copy (49h) ([qelsa.secure], QelsaSecureFlash.cpp).
struct SecureConfig {
  bool enabled = false;              // 48h answered: a secure platform
  bool esp = false;                  // the capsule is read from the ESP ("$EXO" answers 1)
  bool parameterBlock = true;        // the "$EXT" parameter block is answered with "$EXO"
  uint8_t action = 1;                // ECX of an accepted capsule: 0 S3, 1 reboot, 2 shutdown, 3 none
  std::vector<uint8_t> key;          // the signing key a capsule must be signed with
  uint8_t refusedStatus = 0x01;      // status of a capsule whose signature does not verify
  bool factoryCopy = false;          // 49h restores the factory copy it holds
  uint32_t factoryAddress = 0;       // ROM address the copy is restored to
  std::vector<uint8_t> factoryBytes; // the copy
};

struct QelsaConfig {
  // 10h
  uint16_t version = 0x1808;
  uint8_t identifyAh = 0;
  uint8_t acOnline = 1;
  uint8_t battery = 100;
  uint8_t batteryLimit = 20;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint16_t customerId = 0x1F19;
  std::optional<std::vector<uint8_t>> commandFilter; // data of the "$CMDFILT" block
  uint32_t commandFilterOffset = 64;
  // 11h
  std::u16string model = u"KVO-DT1";
  std::u16string biosVersion = u"KVO.DT1.0102";
  std::u16string versionSuffix;
  std::u16string extraText1;
  std::u16string extraText2;
  bool extendedInfo = true;
  uint8_t modelFlags = 0;
  uint32_t extraFlags = 0;
  // 80h..84h
  bool session = true;
  uint32_t levels = 0x14;
  bool lockedByOther = false;
  std::optional<uint32_t> foreignToken;
  // 83h and the parameter block
  uint32_t commandAddress = 0, commandSize = 0, imageAddress = 0, imageSize = 0;
  // What 83h reports as the command buffer address when set: a buffer the tool must refuse
  // (near 4 GiB, where address + size wraps), with nothing mapped behind it.
  std::optional<uint32_t> reportedCommandAddress;
  uint32_t paramAddress = 0; // 0: no "QelsaParamBuffer" variable
  uint32_t paramVariableSize = 8;
  bool paramOnly = false; // results go to the parameter block only, not to the registers
  // Others
  bool hooks = true;
  // 16h: shut down or reset the machine as the call asks once the tool has
  // returned to the firmware (the board's own behaviour), or only record it.
  bool performCompletion = true;
  std::vector<uint8_t> unsupported; // functions answered with AL unchanged
  FlashConfig flash;
  std::vector<RegionConfig> regions;
  std::vector<AreaConfig> areas;            // empty: the regions, with attributes 0
  std::vector<DescriptorConfig> descriptor; // empty: one BIOS region over the whole part
  bool signatureFails = false;              // 50h finds the handed-over image's signature bad
  std::vector<ReplyConfig> replies;
  std::vector<FaultConfig> faults;
  OemPasswordConfig oemPassword; // [qelsa.password], QelsaOemPassword.cpp
  CheckConfig checks;            // [qelsa.check], [qelsa.ask]
  PfatConfig pfat;               // [qelsa.pfat], QelsaUpdates.cpp
  Update32hConfig update32h;     // [qelsa.update32h], QelsaUpdates.cpp
  EcConfig ec;                   // [qelsa.ec]
  SecureConfig secure;           // [qelsa.secure]
  OemFlashConfig oemFlash;       // [qelsa.oem], QelsaOemFlash.cpp
};

inline constexpr const char *section = "qelsa";

/// Reads every qelsa section of a profile (the [qelsa] section must exist).
QelsaConfig readConfig(const ProfileData &profile);

/// The [qelsa.check] and [qelsa.ask] sections (45h and 4Dh), in QelsaFirmwareChecks.cpp.
void declareChecks(ProfileSchema &schema);
void readChecks(const ProfileData &profile, CheckConfig &checks);

/// The [qelsa.ec] and [qelsa.secure] sections, in QelsaEc.cpp and QelsaSecureFlash.cpp.
void declareEc(ProfileSchema &schema);
void readEc(const ProfileData &profile, EcConfig &ec);
void declareSecure(ProfileSchema &schema);
void readSecure(const ProfileData &profile, SecureConfig &secure);

/// Declares the qelsa sections and the device factory.
void registerQelsa(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp::qelsa
