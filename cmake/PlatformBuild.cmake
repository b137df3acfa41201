# Build rules shared by every module and library instance.
#
#   platform_library(<name> SOURCES ... [TARGET host|uefi] [LINK ...])
#       A library instance. Without TARGET it is built for both targets.
#   uefi_module(<name> TYPE DRIVER|APPLICATION ENTRY <function>
#               SOURCES ... [LIBRARIES ...] [CONSTRUCTORS ...])
#       A driver or application. Host: a static library with the module's
#       code plus a shared object the virtual platform loads (one copy of the
#       globals per loaded image). UEFI: <name>.efi.

option(PLATFORM_SANITIZE "Build host code with AddressSanitizer and UBSan" ON)

set(PLATFORM_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/Platform/Include)
set(PLATFORM_WARNINGS -Wall -Wextra -Werror)

# Flags for code that runs in firmware (drivers and library instances).
set(FIRMWARE_CXX_FLAGS -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics)
if(PLATFORM_TARGET STREQUAL "host")
  # Resets and run-ending faults unwind through driver frames.
  list(APPEND FIRMWARE_CXX_FLAGS -fPIC -funwind-tables)
endif()

if(PLATFORM_TARGET STREQUAL "host" AND PLATFORM_SANITIZE)
  set(PLATFORM_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${PLATFORM_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# Interface target carrying what all firmware code compiles with.
add_library(firmware_options INTERFACE)
target_include_directories(firmware_options INTERFACE ${PLATFORM_INCLUDE_DIR})
target_compile_options(firmware_options INTERFACE ${PLATFORM_WARNINGS}
                       $<$<COMPILE_LANGUAGE:CXX>:${FIRMWARE_CXX_FLAGS}>)

# Options for host-only C++ (virtual platform, tools, tests).
add_library(host_options INTERFACE)
target_compile_options(host_options INTERFACE ${PLATFORM_WARNINGS})

function(platform_library name)
  cmake_parse_arguments(PL "" "TARGET" "SOURCES;LINK" ${ARGN})
  if(PL_TARGET AND NOT PL_TARGET STREQUAL PLATFORM_TARGET)
    return()
  endif()
  add_library(${name} STATIC ${PL_SOURCES})
  # Firmware flags stay private: host tests that link an instance are hosted C++.
  target_link_libraries(${name} PRIVATE firmware_options)
  target_link_libraries(${name} PUBLIC ${PL_LINK})
  target_include_directories(${name} PUBLIC ${PLATFORM_INCLUDE_DIR})
endfunction()

# Library instances every module links, per target.
set(PLATFORM_COMMON_LIBRARIES
    UefiBootServicesTableLib UefiRuntimeServicesTableLib UefiMemoryAllocationLib UefiLib PrintLib
    DevicePathLib BaseMemoryLib BaseLib DebugLib SerialPortLib PciLib IoLib CpuLib SoftwareSmiLib
    PlatformGuids)
if(PLATFORM_TARGET STREQUAL "uefi")
  # memcpy and friends, global constructors and the image entry wrapper.
  list(APPEND PLATFORM_COMMON_LIBRARIES BaseCompilerRuntime)
endif()

# Writes efi/images.txt (image file name, PE subsystem) once every module is
# known, so tests/uefi/check_pe.py can tell drivers from applications.
function(_platform_write_image_manifest)
  get_property(images GLOBAL PROPERTY PLATFORM_UEFI_IMAGES)
  string(REPLACE ";" "\n" content "${images}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/efi/images.txt CONTENT "${content}\n")
endfunction()
if(PLATFORM_TARGET STREQUAL "uefi")
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _platform_write_image_manifest)
endif()

function(uefi_module name)
  cmake_parse_arguments(UM "" "TYPE;ENTRY" "SOURCES;LIBRARIES;CONSTRUCTORS;DESTRUCTORS" ${ARGN})
  set(ctor_decls "")
  set(ctor_calls "")
  foreach(ctor ${UM_CONSTRUCTORS})
    string(APPEND ctor_decls "EFI_STATUS EFIAPI ${ctor}(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);\n")
    string(APPEND ctor_calls "  ${ctor}(ImageHandle, SystemTable);\n")
  endforeach()
  # Destructors run when the entry fails, in the order given (the reverse of
  # their libraries' constructors).
  set(dtor_calls "")
  foreach(dtor ${UM_DESTRUCTORS})
    string(APPEND ctor_decls "EFI_STATUS EFIAPI ${dtor}(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);\n")
    string(APPEND dtor_calls "  ${dtor}(ImageHandle, SystemTable);\n")
  endforeach()
  set(autogen ${CMAKE_CURRENT_BINARY_DIR}/${name}_AutoGen.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/AutoGen.cpp.in ${autogen} @ONLY)

  if(UM_TYPE STREQUAL "DRIVER")
    set(entry_lib UefiDriverEntryPoint)
  else()
    set(entry_lib UefiApplicationEntryPoint)
  endif()
  set(libs ${UM_LIBRARIES} ${entry_lib} ${PLATFORM_COMMON_LIBRARIES})

  add_library(${name}_code STATIC ${UM_SOURCES})
  target_link_libraries(${name}_code PUBLIC firmware_options)
  target_include_directories(${name}_code PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

  if(PLATFORM_TARGET STREQUAL "host")
    add_library(${name} MODULE ${autogen})
    # The bridge entry must be present although nothing in the module calls it.
    target_link_libraries(${name} PRIVATE ${name}_code HostModuleEntry -Wl,--start-group ${libs} -Wl,--end-group)
    target_link_options(${name} PRIVATE -Wl,--undefined=VpModuleStart)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
    set_property(GLOBAL APPEND PROPERTY PLATFORM_HOST_MODULES ${name})
  else()
    add_executable(${name} ${autogen})
    target_link_libraries(${name} PRIVATE ${name}_code ${libs})
    if(UM_TYPE STREQUAL "DRIVER")
      set(subsystem efi_boot_service_driver)
      set(subsystem_id 11)
    else()
      set(subsystem efi_application)
      set(subsystem_id 10)
    endif()
    set_target_properties(${name} PROPERTIES SUFFIX ".efi" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/efi)
    # _UefiImageEntry (BaseCompilerRuntime) runs global constructors, then _ModuleEntryPoint.
    target_link_options(${name} PRIVATE /subsystem:${subsystem} /entry:_UefiImageEntry)
    set_property(GLOBAL APPEND PROPERTY PLATFORM_UEFI_IMAGES "${name}.efi ${subsystem_id}")
  endif()
endfunction()
