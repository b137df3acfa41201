# Image checks: the BVDT reader, the platform and version checks, and the
# classification and load-time checks of a new image. Linked into wFlashSec;
# the unit tests and fuzzers link it directly.
set(_image_check_dir ${CMAKE_CURRENT_LIST_DIR}/..)
platform_library(wFlashImageCheck
  SOURCES
    ${_image_check_dir}/BVDT/BVDT.cpp
    ${_image_check_dir}/PltCheckBrick/PltCheck.cpp
    ${_image_check_dir}/NewRomCheck.cpp
    ${_image_check_dir}/SMIRetry.cpp
    ${_image_check_dir}/DmiStore.cpp
    ${_image_check_dir}/RbuImage.cpp)
target_include_directories(wFlashImageCheck PUBLIC
  ${_image_check_dir} ${CMAKE_SOURCE_DIR}/FlashPkg/Include ${CMAKE_SOURCE_DIR}/LibZ4KPkg/Include)
