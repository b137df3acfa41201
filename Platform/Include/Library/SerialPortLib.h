/** @file
  Byte-level serial port.
**/
#ifndef PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_
#define PLATFORM_LIBRARY_SERIAL_PORT_LIB_H_

#include <Base.h>

/* Sets up the port; returns a RETURN_STATUS, unlike the byte-count calls below. */
RETURN_STATUS EFIAPI SerialPortInitialize(VOID);
/* Returns a byte count, not a status, so a caller detects a short transfer by comparing it with
   NumberOfBytes. */
UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes);
UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes);
BOOLEAN EFIAPI SerialPortPoll(VOID);

#endif
