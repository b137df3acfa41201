# System description for CMAKE_SYSTEM_NAME UEFI: static libraries are COFF
# archives (CMake's default archive rules, which delete the old archive
# first), executables are PE32+ images linked by lld-link without any default
# library. The subsystem and entry point come from uefi_module().

# clang defines _MSC_VER for a Windows target, so CMake records it as
# simulating the Microsoft compiler and would skip its GNU-style settings
# (optimization levels, header dependency files). The command line is
# GNU-style; treat it as such.
set(CMAKE_C_SIMULATE_ID "")
set(CMAKE_CXX_SIMULATE_ID "")

set(CMAKE_EXECUTABLE_SUFFIX .efi)
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
set(CMAKE_LINK_LIBRARY_SUFFIX .lib)
set(CMAKE_LINK_LIBRARY_FLAG "")
set(CMAKE_FIND_LIBRARY_PREFIXES "")
set(CMAKE_FIND_LIBRARY_SUFFIXES .lib)

foreach(lang C CXX)
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_LINKER> /nologo /nodefaultlib /machine:x64 /dynamicbase /merge:.CRT=.rdata /out:<TARGET> <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES>")
  set(CMAKE_SHARED_LIBRARY_LINK_${lang}_FLAGS "")
endforeach()
