// An image from outside: the BVDT record, then the platform and version
// checks over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <FlashEngineGlobal.h>
#include "BVDT/BVDT.h"
#include "ImageCheckDouble.h"
#include "PltCheckBrick/PltCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The checks log and trace into the test double; each input starts it afresh.
  imagecheck::test::record().clear();
  // An exact-size copy, so any read past the image is caught.
  std::vector<uint8_t> image(data, data + size);
  gFlash.Settings.CustomerId = size > 0 && (data[0] & 1) ? 0x1E4A : 0x1F19;
  Z4K_PLATFORM_INFO_RECORD info;
  GetPlatformInfoFromImageBuffer(image.data(), image.size(), &info);
  if (info.ModelName[255] != 0 || info.BiosVersion[255] != 0 || info.OemExtendedText[255] != 0)
    __builtin_trap();

  static PLT_CHECK_SETTINGS settings;
  std::memset(&settings, 0, sizeof(settings));
  settings.PlatformCheck = TRUE;
  settings.VersionCheck = TRUE;
  settings.VersionFormatEnabled = size > 1 && (data[1] & 1);
  std::strcpy(settings.VersionFormat, "TXXXXXXX.N.NN.NN");
  CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO-DT1", u"KVO.DT1.0102", &settings);
  return 0;
}
