# Toolchain for the UEFI target: x64 PE32+ images built with clang and lld-link.
#
#   cmake -S . -B build-uefi -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/uefi-x64.toolchain.cmake
#
# Firmware images have no C runtime and no import table, so nothing here links
# against a host library; the compiler checks only compile.

set(CMAKE_SYSTEM_NAME UEFI)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 1)

# Platform/UEFI.cmake beside this file holds the link rules.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

find_program(UEFI_CLANG NAMES clang-14 REQUIRED)
find_program(UEFI_CLANGXX NAMES clang++-14 REQUIRED)
find_program(UEFI_LLD_LINK NAMES lld-link-14 REQUIRED)
find_program(UEFI_LLVM_AR NAMES llvm-ar-14 REQUIRED)
find_program(UEFI_LLVM_RANLIB NAMES llvm-ranlib-14 REQUIRED)

set(CMAKE_C_COMPILER ${UEFI_CLANG})
set(CMAKE_CXX_COMPILER ${UEFI_CLANGXX})
set(CMAKE_C_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_AR ${UEFI_LLVM_AR} CACHE FILEPATH "Archiver for UEFI libraries")
set(CMAKE_RANLIB ${UEFI_LLVM_RANLIB} CACHE FILEPATH "Archive indexer for UEFI libraries")
set(CMAKE_LINKER ${UEFI_LLD_LINK} CACHE FILEPATH "PE/COFF linker for UEFI images")

# The Microsoft x64 convention is native here, the stack has no red zone
# (interrupt handlers share it), and there is no runtime for stack probes,
# stack cookies or thread-safe statics.
set(_uefi_flags "-ffreestanding -nostdlibinc -fshort-wchar -mno-red-zone -mno-stack-arg-probe -fno-stack-protector")
set(CMAKE_C_FLAGS_INIT "${_uefi_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_uefi_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
unset(_uefi_flags)

# A hosted test program cannot be linked for this target.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
