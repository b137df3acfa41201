/** @file
  Names printed for status codes by %r.
**/
#include <Base.h>
#include "PrintLibInternal.h"

/// One known status code and its printed name.
struct STATUS_NAME {
  // Code compared for exact equality with the value passed to %r.
  RETURN_STATUS Status;
  // Text printed in place of the code, cut to the conversion's precision and padded to its width.
  CONST CHAR8 *Name;
};

// Lookup table scanned in order by InternalStatusName; rows need no sorting, and giving a code a
// name takes one more row here.
STATIC CONST STATUS_NAME mStatusNames[] = {
    {RETURN_SUCCESS, "Success"},
    {RETURN_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
    {RETURN_WARN_DELETE_FAILURE, "Warning Delete Failure"},
    {RETURN_WARN_WRITE_FAILURE, "Warning Write Failure"},
    {RETURN_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
    {RETURN_WARN_STALE_DATA, "Warning Stale Data"},
    {RETURN_LOAD_ERROR, "Load Error"},
    {RETURN_INVALID_PARAMETER, "Invalid Parameter"},
    {RETURN_UNSUPPORTED, "Unsupported"},
    {RETURN_BAD_BUFFER_SIZE, "Bad Buffer Size"},
    {RETURN_BUFFER_TOO_SMALL, "Buffer Too Small"},
    {RETURN_NOT_READY, "Not Ready"},
    {RETURN_DEVICE_ERROR, "Device Error"},
    {RETURN_WRITE_PROTECTED, "Write Protected"},
    {RETURN_OUT_OF_RESOURCES, "Out of Resources"},
    {RETURN_VOLUME_CORRUPTED, "Volume Corrupt"},
    {RETURN_VOLUME_FULL, "Volume Full"},
    {RETURN_NO_MEDIA, "No Media"},
    {RETURN_MEDIA_CHANGED, "Media changed"},
    {RETURN_NOT_FOUND, "Not Found"},
    {RETURN_ACCESS_DENIED, "Access Denied"},
    {RETURN_NO_RESPONSE, "No Response"},
    {RETURN_NO_MAPPING, "No mapping"},
    {RETURN_TIMEOUT, "Time out"},
    {RETURN_NOT_STARTED, "Not started"},
    {RETURN_ALREADY_STARTED, "Already started"},
    {RETURN_ABORTED, "Aborted"},
    {RETURN_ICMP_ERROR, "ICMP Error"},
    {RETURN_TFTP_ERROR, "TFTP Error"},
    {RETURN_PROTOCOL_ERROR, "Protocol Error"},
    {RETURN_INCOMPATIBLE_VERSION, "Incompatible Version"},
    {RETURN_SECURITY_VIOLATION, "Security Violation"},
    {RETURN_CRC_ERROR, "CRC Error"},
    {RETURN_END_OF_MEDIA, "End of Media"},
    {RETURN_END_OF_FILE, "End of File"},
    {RETURN_INVALID_LANGUAGE, "Invalid Language"},
    {RETURN_COMPROMISED_DATA, "Compromised Data"},
    {RETURN_HTTP_ERROR, "HTTP Error"},
};

// Scans the table linearly and returns the name of the first row whose code equals Status, so if
// two rows shared a code the earlier name would be used.
CONST CHAR8 *InternalStatusName(RETURN_STATUS Status) {
  UINTN Index;

  for (Index = 0; Index < ARRAY_SIZE(mStatusNames); Index++) {
    if (mStatusNames[Index].Status == Status) {
      return mStatusNames[Index].Name;
    }
  }
  // No row matched, so InternalPrintStatus prints the code as upper-case hex of at least eight
  // digits; for example, 0x1234 prints as 00001234.
  return NULL;
}
