/** @file
  Raise a software SMI: load the six general registers and write AL to the
  SMI command port; the firmware's handler may rewrite the registers, which
  are copied back.
**/
#ifndef PLATFORM_LIBRARY_SOFTWARE_SMI_LIB_H_
#define PLATFORM_LIBRARY_SOFTWARE_SMI_LIB_H_

#include <Base.h>

/// Register order in the array handed to SoftwareSmiTrigger.
typedef enum { SmiRegEax, SmiRegEbx, SmiRegEcx, SmiRegEdx, SmiRegEsi, SmiRegEdi, SmiRegCount } SOFTWARE_SMI_REGISTER;

/**
  Trigger a software SMI.

  @param[in]      Port       SMI command port (the low byte of EAX is written to it).
  @param[in,out]  Registers  EAX, EBX, ECX, EDX, ESI, EDI in; their values after the SMI out.
**/
VOID EFIAPI SoftwareSmiTrigger(IN UINT16 Port, IN OUT UINT32 Registers[SmiRegCount]);

#endif
