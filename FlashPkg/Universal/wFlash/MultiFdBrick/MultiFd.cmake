# Multi-FD selection. Linked into wFlashSec; its tests link it directly.
platform_library(wFlashMultiFd SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultiFd.cpp)
target_include_directories(wFlashMultiFd PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/FlashPkg/Include
  ${CMAKE_SOURCE_DIR}/LibZ4KPkg/Include)
