/** @file
  Software SMI on x64: the six general registers are loaded, AL is written to
  the SMI command port, and the registers as the SMI handler left them in the
  saved state are copied back.

  The port goes out through DX, so DX cannot carry a separate argument: the
  firmware's call contract has callers put the port into the low word of EDX
  already. Should a caller disagree, the port wins and only the upper word of
  its EDX is kept.
**/
#include <Base.h>
#include <Library/SoftwareSmiLib.h>

/**
  Trigger a software SMI.

  @param[in]      Port       SMI command port (the low byte of EAX is written to it).
  @param[in,out]  Registers  EAX, EBX, ECX, EDX, ESI, EDI in; their values after the SMI out.
**/
VOID EFIAPI SoftwareSmiTrigger(IN UINT16 Port, IN OUT UINT32 Registers[SmiRegCount]) {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Ecx;
  UINT32 Edx;
  UINT32 Esi;
  UINT32 Edi;

  Eax = Registers[SmiRegEax];
  Ebx = Registers[SmiRegEbx];
  Ecx = Registers[SmiRegEcx];
  Edx = Registers[SmiRegEdx];
  Esi = Registers[SmiRegEsi];
  Edi = Registers[SmiRegEdi];
  if ((Edx & 0xFFFFu) != Port) {
    Edx = (Edx & 0xFFFF0000u) | Port;
  }

  //
  // The handler may rewrite any of the six registers and memory the caller
  // pointed it at, hence in/out operands and the memory clobber.
  //
  __asm__ __volatile__("outb %%al, %%dx"
                       : "+a"(Eax), "+b"(Ebx), "+c"(Ecx), "+d"(Edx), "+S"(Esi), "+D"(Edi)
                       :
                       : "memory");

  Registers[SmiRegEax] = Eax;
  Registers[SmiRegEbx] = Ebx;
  Registers[SmiRegEcx] = Ecx;
  Registers[SmiRegEdx] = Edx;
  Registers[SmiRegEsi] = Esi;
  Registers[SmiRegEdi] = Edi;
}
