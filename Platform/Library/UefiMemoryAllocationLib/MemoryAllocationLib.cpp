/** @file
  Pool and page allocation on the boot services. Allocation failures return
  NULL for the caller to handle; freeing memory the services do not own is a
  caller bug and asserts.
**/
#include <Uefi.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

/**
  Allocate Pages pages of MemoryType anywhere.

  @return The pages, or NULL when Pages is 0 or the services refuse.
**/
STATIC VOID *InternalAllocatePages(EFI_MEMORY_TYPE MemoryType, UINTN Pages) {
  EFI_PHYSICAL_ADDRESS Memory;

  if (Pages == 0) {
    return NULL;
  }
  if (EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, MemoryType, Pages, &Memory))) {
    return NULL;
  }
  return (VOID *)(UINTN)Memory;
}

/**
  Allocate pool memory of MemoryType.

  @return The buffer, or NULL when the services refuse.
**/
STATIC VOID *InternalAllocatePool(EFI_MEMORY_TYPE MemoryType, UINTN AllocationSize) {
  VOID *Buffer;

  if (EFI_ERROR(gBS->AllocatePool(MemoryType, AllocationSize, &Buffer))) {
    return NULL;
  }
  return Buffer;
}

/**
  Allocate pool memory of MemoryType filled with zeros.

  @return The buffer, or NULL when the services refuse.
**/
STATIC VOID *InternalAllocateZeroPool(EFI_MEMORY_TYPE MemoryType, UINTN AllocationSize) {
  VOID *Buffer;

  Buffer = InternalAllocatePool(MemoryType, AllocationSize);
  if (Buffer != NULL) {
    ZeroMem(Buffer, AllocationSize);
  }
  return Buffer;
}

/**
  Allocate boot-services data pages.

  @param[in]  Pages  Number of 4 KiB pages.

  @return The pages, or NULL.
**/
VOID *EFIAPI AllocatePages(IN UINTN Pages) {
  return InternalAllocatePages(EfiBootServicesData, Pages);
}

/**
  Allocate runtime-services data pages.

  @param[in]  Pages  Number of 4 KiB pages.

  @return The pages, or NULL.
**/
VOID *EFIAPI AllocateRuntimePages(IN UINTN Pages) {
  return InternalAllocatePages(EfiRuntimeServicesData, Pages);
}

/**
  Allocate reserved pages.

  @param[in]  Pages  Number of 4 KiB pages.

  @return The pages, or NULL.
**/
VOID *EFIAPI AllocateReservedPages(IN UINTN Pages) {
  return InternalAllocatePages(EfiReservedMemoryType, Pages);
}

/**
  Free pages from any of the page allocators.

  @param[in]  Buffer  First page.
  @param[in]  Pages   Number of pages, as allocated.
**/
VOID EFIAPI FreePages(IN VOID *Buffer, IN UINTN Pages) {
  EFI_STATUS Status;

  ASSERT(Pages != 0);
  Status = gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)Buffer, Pages);
  ASSERT_EFI_ERROR(Status);
}

/**
  Allocate boot-services data pages on an alignment boundary. For alignments
  above a page, the extra pages taken to find the boundary are given back.

  @param[in]  Pages      Number of 4 KiB pages.
  @param[in]  Alignment  0 or a power of two.

  @return The pages, or NULL when Pages is 0, Alignment is not a power of two,
          the size overflows or the services refuse.
**/
VOID *EFIAPI AllocateAlignedPages(IN UINTN Pages, IN UINTN Alignment) {
  EFI_PHYSICAL_ADDRESS Memory;
  EFI_PHYSICAL_ADDRESS AlignedMemory;
  UINTN AlignmentMask;
  UINTN RealPages;
  UINTN HeadPages;
  UINTN TailPages;

  if (Pages == 0 || (Alignment & (Alignment - 1)) != 0) {
    return NULL;
  }
  if (Alignment <= EFI_PAGE_SIZE) {
    return AllocatePages(Pages);
  }
  RealPages = Pages + EFI_SIZE_TO_PAGES(Alignment);
  if (RealPages <= Pages) {
    return NULL;
  }
  if (EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, RealPages, &Memory))) {
    return NULL;
  }
  AlignmentMask = Alignment - 1;
  AlignedMemory = (Memory + AlignmentMask) & ~(EFI_PHYSICAL_ADDRESS)AlignmentMask;
  HeadPages = EFI_SIZE_TO_PAGES(AlignedMemory - Memory);
  if (HeadPages > 0) {
    FreePages((VOID *)(UINTN)Memory, HeadPages);
  }
  TailPages = RealPages - Pages - HeadPages;
  if (TailPages > 0) {
    FreePages((VOID *)(UINTN)(AlignedMemory + EFI_PAGES_TO_SIZE(Pages)), TailPages);
  }
  return (VOID *)(UINTN)AlignedMemory;
}

/**
  Free pages from AllocateAlignedPages.

  @param[in]  Buffer  First page.
  @param[in]  Pages   Number of pages, as allocated.
**/
VOID EFIAPI FreeAlignedPages(IN VOID *Buffer, IN UINTN Pages) {
  FreePages(Buffer, Pages);
}

/**
  Allocate boot-services data pool.

  @param[in]  AllocationSize  Bytes.

  @return The buffer, or NULL.
**/
VOID *EFIAPI AllocatePool(IN UINTN AllocationSize) {
  return InternalAllocatePool(EfiBootServicesData, AllocationSize);
}

/**
  Allocate runtime-services data pool.

  @param[in]  AllocationSize  Bytes.

  @return The buffer, or NULL.
**/
VOID *EFIAPI AllocateRuntimePool(IN UINTN AllocationSize) {
  return InternalAllocatePool(EfiRuntimeServicesData, AllocationSize);
}

/**
  Allocate reserved pool.

  @param[in]  AllocationSize  Bytes.

  @return The buffer, or NULL.
**/
VOID *EFIAPI AllocateReservedPool(IN UINTN AllocationSize) {
  return InternalAllocatePool(EfiReservedMemoryType, AllocationSize);
}

/**
  Allocate boot-services data pool filled with zeros.

  @param[in]  AllocationSize  Bytes.

  @return The buffer, or NULL.
**/
VOID *EFIAPI AllocateZeroPool(IN UINTN AllocationSize) {
  return InternalAllocateZeroPool(EfiBootServicesData, AllocationSize);
}

/**
  Allocate runtime-services data pool filled with zeros.

  @param[in]  AllocationSize  Bytes.

  @return The buffer, or NULL.
**/
VOID *EFIAPI AllocateRuntimeZeroPool(IN UINTN AllocationSize) {
  return InternalAllocateZeroPool(EfiRuntimeServicesData, AllocationSize);
}

/**
  Allocate boot-services data pool holding a copy of Buffer.

  @param[in]  AllocationSize  Bytes to allocate and copy.
  @param[in]  Buffer          Source.

  @return The copy, or NULL when Buffer is null or the services refuse.
**/
VOID *EFIAPI AllocateCopyPool(IN UINTN AllocationSize, IN CONST VOID *Buffer) {
  VOID *Memory;

  if (Buffer == NULL) {
    return NULL;
  }
  Memory = AllocatePool(AllocationSize);
  if (Memory != NULL) {
    CopyMem(Memory, Buffer, AllocationSize);
  }
  return Memory;
}

/**
  Move a pool buffer to a new size: the new buffer is zero-filled, takes the
  first MIN(OldSize, NewSize) bytes of the old one, and the old one is freed.
  On failure the old buffer stays valid.

  @param[in]  OldSize    Size of OldBuffer.
  @param[in]  NewSize    Size wanted.
  @param[in]  OldBuffer  Optional: buffer to move.

  @return The new buffer, or NULL.
**/
VOID *EFIAPI ReallocatePool(IN UINTN OldSize, IN UINTN NewSize, IN VOID *OldBuffer OPTIONAL) {
  VOID *NewBuffer;

  NewBuffer = AllocateZeroPool(NewSize);
  if (NewBuffer != NULL && OldBuffer != NULL) {
    CopyMem(NewBuffer, OldBuffer, MIN(OldSize, NewSize));
    FreePool(OldBuffer);
  }
  return NewBuffer;
}

/**
  Free pool memory.

  @param[in]  Buffer  Buffer from any of the pool allocators.
**/
VOID EFIAPI FreePool(IN VOID *Buffer) {
  EFI_STATUS Status;

  Status = gBS->FreePool(Buffer);
  ASSERT_EFI_ERROR(Status);
}
