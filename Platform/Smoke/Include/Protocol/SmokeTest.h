/** @file
  Smoke-test protocol: the smoke driver publishes the page it allocated and
  the variable value it read; the smoke application checks both and resets
  the machine through it, which ends a run under an emulator.
**/
#ifndef PLATFORM_SMOKE_PROTOCOL_SMOKE_TEST_H_
#define PLATFORM_SMOKE_PROTOCOL_SMOKE_TEST_H_

#include <Uefi.h>

// clang-format off
#define SMOKE_TEST_PROTOCOL_GUID \
  { 0x9667333d, 0x5a1f, 0x4a98, { 0xb8, 0xb1, 0x1f, 0x65, 0x90, 0x41, 0x9a, 0xba } }

/// Vendor GUID of the variable the smoke driver keeps across boots.
#define SMOKE_VARIABLE_GUID \
  { 0x35586d7b, 0x260b, 0x4d2c, { 0x80, 0x4a, 0x02, 0xa6, 0x5f, 0x6b, 0x24, 0x07 } }
// clang-format on
#define SMOKE_VARIABLE_NAME u"SmokeValue"
/// Stored by the driver when the variable is absent; later boots read it back.
#define SMOKE_VARIABLE_STORED 0x5A5A0001u
#define SMOKE_VARIABLE_ATTRIBUTES                                                                                      \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

#define SMOKE_TEST_PROTOCOL_REVISION 0x00010000u

typedef struct _SMOKE_TEST_PROTOCOL SMOKE_TEST_PROTOCOL;

/**
  Report what the driver did at load time.

  @param[in]   This           The protocol instance.
  @param[out]  BufferAddress  Physical address of the page the driver filled.
  @param[out]  Value          Variable value read at load time (0 if it was absent).

  @retval EFI_SUCCESS            Both values returned.
  @retval EFI_INVALID_PARAMETER  An argument is NULL.
**/
typedef EFI_STATUS(EFIAPI *SMOKE_TEST_GET_REPORT)(IN SMOKE_TEST_PROTOCOL *This, OUT UINT64 *BufferAddress,
                                                  OUT UINT32 *Value);

/**
  Cold-reset the machine. Does not return on real firmware.

  @param[in]  This  The protocol instance.
**/
typedef VOID(EFIAPI *SMOKE_TEST_RESET)(IN SMOKE_TEST_PROTOCOL *This);

struct _SMOKE_TEST_PROTOCOL {
  UINT32 Revision;
  SMOKE_TEST_GET_REPORT GetReport;
  SMOKE_TEST_RESET Reset;
};

/// Number of 32-bit words in the reported page.
#define SMOKE_PATTERN_WORDS (EFI_PAGE_SIZE / sizeof(UINT32))

/**
  Word Index of the pattern the driver writes into its page. Every word
  differs, so a shifted, partial or stale page does not match.

  @param[in]  Index  Word index within the page.

  @return The expected word.
**/
STATIC inline UINT32 SmokePatternWord(IN UINTN Index) {
  return 0xC0DE0000u ^ (UINT32)(Index * 0x9E3779B1u);
}

#endif
