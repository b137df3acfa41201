/** @file
  The BIOS version data table (BVDT) of a firmware image: the signature
  search shared by every image marker, and the platform-information record
  built from the table's release date, version and model name.
**/
#ifndef FLASHPKG_WFLASH_BVDT_H_
#define FLASHPKG_WFLASH_BVDT_H_

#include <Uefi.h>
#include <QelsaFunctions.h>

#define BVDT_SIGNATURE "$BVDT"
#define BVDT_SIGNATURE_LENGTH 5u
#define BVDT_OEM_LABEL_SIGNATURE "$OPLABEL="
#define BVDT_OEM_LABEL_SIGNATURE_LENGTH 9u
#define BVDT_FIELD_MARKER '$'
/// Characters of the label kept between the brackets.
#define BVDT_OEM_LABEL_MAX_CHARS 30u
/// Longest widened text, terminator excluded.
#define BVDT_TEXT_MAX_CHARS 255u
#define BVDT_NO_DATE_TEXT u"N/A"
/// Customer whose images may carry an OEM label.
#define BVDT_OEM_LABEL_CUSTOMER_ID 0x1E4A

/// The fixed head of the table, offsets from its signature.
#pragma pack(push, 1)
typedef struct {
  CHAR8 Signature[5]; ///< "$BVDT"
  CHAR8 DateMarker;
  UINT8 Year; ///< BCD, 0 = no release date
  UINT8 Month;
  UINT8 Day;
  CHAR8 TimeMarker;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  CHAR8 Version[25];   ///< "$" + NUL-terminated text
  CHAR8 ModelName[26]; ///< "$" + NUL-terminated text
} BVDT_HEAD;
#pragma pack(pop)
STATIC_ASSERT(OFFSET_OF(BVDT_HEAD, Year) == 6, "year at 6");
STATIC_ASSERT(OFFSET_OF(BVDT_HEAD, Hour) == 10, "hour at 10");
STATIC_ASSERT(OFFSET_OF(BVDT_HEAD, Version) == 13, "version field at 13");
STATIC_ASSERT(OFFSET_OF(BVDT_HEAD, ModelName) == 38, "model name field at 38");
STATIC_ASSERT(sizeof(BVDT_HEAD) == 64, "fixed head is 64 bytes");

/**
  Find the first occurrence of a signature in an image. Offsets 0 up to, not
  including, ImageSize - SignatureLength are compared.

  @param[in]  Image            The image.
  @param[in]  ImageSize        Its size in bytes.
  @param[in]  Signature        The bytes to find.
  @param[in]  SignatureLength  Their count.
  @param[out] Offset           Offset of the first match (OPTIONAL).

  @retval TRUE   Found.
  @retval FALSE  Not found, or the image is shorter than the signature.
**/
BOOLEAN EFIAPI FindImageSignature(IN CONST UINT8 *Image, IN UINTN ImageSize, IN CONST CHAR8 *Signature,
                                  IN UINTN SignatureLength, OUT UINTN *Offset OPTIONAL);

/**
  Find the BVDT.

  @param[in]  Image      The image.
  @param[in]  ImageSize  Its size in bytes.
  @param[out] Offset     Offset of the first "$BVDT" (OPTIONAL).

  @retval TRUE   Found.
**/
BOOLEAN EFIAPI SearchBvdt(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINTN *Offset OPTIONAL);

/**
  The text of a "$"-marked BVDT field, as single-byte characters. The text
  ends at its NUL, at the end of the field or at the end of the image,
  whichever comes first; Text is always terminated.

  @param[in]  Image       The image.
  @param[in]  ImageSize   Its size in bytes.
  @param[in]  Offset      Offset of the field (its "$").
  @param[in]  FieldSize   Bytes of the field, the "$" included.
  @param[out] Text        The text after the "$" (empty when the mark is missing).
  @param[in]  TextChars   Characters of Text, the terminator included.

  @retval TRUE   The field begins with "$".
  @retval FALSE  It does not, or it lies outside the image.
**/
BOOLEAN EFIAPI ReadBvdtField(IN CONST UINT8 *Image, IN UINTN ImageSize, IN UINTN Offset, IN UINTN FieldSize,
                             OUT CHAR8 *Text, IN UINTN TextChars);

/**
  Fill the platform-information record from the image's BVDT: model name,
  version, release date and, for the labelling customer, the OEM label.

  @param[in]  Image      The image.
  @param[in]  ImageSize  Its size in bytes.
  @param[out] Record     The record (zeroed first).

  @retval EFI_SUCCESS      Filled.
  @retval EFI_UNSUPPORTED  No BVDT, a table past the image end, or a field without its "$".
**/
EFI_STATUS EFIAPI GetPlatformInfoFromImageBuffer(IN CONST UINT8 *Image, IN UINTN ImageSize,
                                                 OUT Z4K_PLATFORM_INFO_RECORD *Record);

#endif
