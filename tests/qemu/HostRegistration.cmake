# Included by the host build's tests/CMakeLists.txt. Registers qemu.smoke:
# build the UEFI target in a sub-build, check the images' PE headers and boot
# the smoke modules under QEMU with OVMF. Skipped (exit 77) where the UEFI
# toolchain, QEMU or OVMF is missing.
add_test(NAME qemu.smoke COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build_and_run.sh ${CMAKE_SOURCE_DIR}
                                 ${CMAKE_BINARY_DIR}/uefi-sub)
set_tests_properties(qemu.smoke PROPERTIES LABELS qemu SKIP_RETURN_CODE 77)
# Other qemu tests reuse the UEFI build this test makes.
set_tests_properties(qemu.smoke PROPERTIES FIXTURES_SETUP qemu_uefi_build)
