/** @file
  Host target only: the table through which a driver module's library
  instances reach the virtual machine. Driver code never includes this.

  Every driver is loaded as its own shared object so that each image has its
  own globals (gImageHandle, gBS, module state), as separate images do on a
  real board; the virtual platform hands the table over when it starts the
  image.
**/
#ifndef PLATFORM_HOST_VP_HOST_BRIDGE_H_
#define PLATFORM_HOST_VP_HOST_BRIDGE_H_

#include <Uefi.h>

#define VP_HOST_BRIDGE_VERSION 1

typedef struct {
  UINT32 Version;
  VOID *Context;
  UINT32 (*IoRead)(VOID *Context, UINT16 Port, UINT8 Width);
  VOID (*IoWrite)(VOID *Context, UINT16 Port, UINT8 Width, UINT32 Value);
  UINT64 (*MmioRead)(VOID *Context, UINT64 Address, UINT8 Width);
  VOID (*MmioWrite)(VOID *Context, UINT64 Address, UINT8 Width, UINT64 Value);
  UINT64 (*ReadMsr)(VOID *Context, UINT32 Index);
  VOID (*WriteMsr)(VOID *Context, UINT32 Index, UINT64 Value);
  VOID (*Cpuid)(VOID *Context, UINT32 Leaf, UINT32 SubLeaf, UINT32 Registers[4]);
  UINT64 (*ReadTsc)(VOID *Context);
  VOID (*CpuPause)(VOID *Context);
  /// Raises a software SMI with EAX..EDI; the firmware model may rewrite them.
  VOID (*SoftwareSmi)(VOID *Context, UINT16 Port, UINT32 Registers[6]);
  /// Never returns: a dead loop, breakpoint or failed assertion ends the run.
  VOID (*Halt)(VOID *Context, CONST CHAR8 *Reason);
} VP_HOST_BRIDGE;

/// Symbol every host driver module exports; the loader calls it instead of the PE entry.
#define VP_MODULE_START_SYMBOL "VpModuleStart"
typedef EFI_STATUS (*VP_MODULE_START)(CONST VP_HOST_BRIDGE *Bridge, EFI_HANDLE ImageHandle,
                                      EFI_SYSTEM_TABLE *SystemTable);

#endif
