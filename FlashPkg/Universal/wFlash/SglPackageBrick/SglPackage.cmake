# Reader of the resource package held in memory. Linked into wFlashSec; the
# unit tests and the fuzzer link it directly.
platform_library(wFlashPackage SOURCES ${CMAKE_CURRENT_LIST_DIR}/SglPackage.cpp)
target_include_directories(wFlashPackage PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/FlashPkg/Include
  ${CMAKE_SOURCE_DIR}/LibZ4KPkg/Include)
