# Options and configuration of the flash engine: the configuration text and its
# settings, the command-line switches, the usage text and the firmware's switch
# filter. Linked into wFlashSec; the unit tests and fuzzers link it directly.
platform_library(wFlashOptions
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IniSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Usage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArgFltrBrick/ArgFltrBrick.cpp)
target_include_directories(wFlashOptions PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/FlashPkg/Include ${CMAKE_SOURCE_DIR}/LibZ4KPkg/Include)
