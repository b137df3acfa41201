/** @file
  S3BootScriptLib instance that appends entries to the platform's boot-script
  table (Guid/S3BootScriptTable.h). Every image linking this library shares
  the one table: it is found through the configuration table on each save,
  created by the first save of the boot and moved to a larger allocation
  when it fills up.
**/
#include <Uefi.h>
#include <Guid/S3BootScriptTable.h>
#include <Library/BaseMemoryLib.h>
#include <Library/S3BootScriptLib.h>
#include <Library/UefiBootServicesTableLib.h>

/// The resume path runs in 32-bit mode: the table must stay below 4 GiB.
#define BOOT_SCRIPT_MAX_ADDRESS 0xFFFFFFFFull
#define BOOT_SCRIPT_INITIAL_PAGES 2
#define BOOT_SCRIPT_ALIGNMENT 8
/// Largest entry the 16-bit length field can describe.
#define BOOT_SCRIPT_MAX_ENTRY 0xFFF8u

/**
  The current table, or NULL when no entry was saved yet in this boot.
**/
STATIC KVO_S3_BOOT_SCRIPT_HEADER *BootScriptFindTable(VOID) {
  UINTN Index;

  for (Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(&gST->ConfigurationTable[Index].VendorGuid, &gKvoS3BootScriptTableGuid)) {
      return (KVO_S3_BOOT_SCRIPT_HEADER *)gST->ConfigurationTable[Index].VendorTable;
    }
  }
  return NULL;
}

/**
  Allocate a table of at least Capacity bytes, copy the old one into it
  (or start an empty one) and publish it.

  @param[in]  Old       The current table, or NULL.
  @param[in]  Capacity  Bytes needed.

  @return The new table, or NULL when memory or publication failed (the old table stays).
**/
STATIC KVO_S3_BOOT_SCRIPT_HEADER *BootScriptGrowTable(IN KVO_S3_BOOT_SCRIPT_HEADER *Old, IN UINT64 Capacity) {
  EFI_PHYSICAL_ADDRESS Memory;
  UINTN Pages;
  KVO_S3_BOOT_SCRIPT_HEADER *Table;

  Pages = (UINTN)EFI_SIZE_TO_PAGES(Capacity);
  if (Pages < BOOT_SCRIPT_INITIAL_PAGES) {
    Pages = BOOT_SCRIPT_INITIAL_PAGES;
  }
  Memory = BOOT_SCRIPT_MAX_ADDRESS;
  if (EFI_ERROR(gBS->AllocatePages(AllocateMaxAddress, EfiACPIMemoryNVS, Pages, &Memory))) {
    return NULL;
  }
  Table = (KVO_S3_BOOT_SCRIPT_HEADER *)(UINTN)Memory;
  ZeroMem(Table, EFI_PAGES_TO_SIZE(Pages));
  if (Old != NULL) {
    CopyMem(Table, Old, (UINTN)Old->UsedLength);
  } else {
    Table->Signature = KVO_S3_BOOT_SCRIPT_SIGNATURE;
    Table->Version = KVO_S3_BOOT_SCRIPT_VERSION;
    Table->HeaderLength = sizeof(KVO_S3_BOOT_SCRIPT_HEADER);
    Table->UsedLength = sizeof(KVO_S3_BOOT_SCRIPT_HEADER);
  }
  Table->Capacity = EFI_PAGES_TO_SIZE(Pages);
  if (EFI_ERROR(gBS->InstallConfigurationTable(&gKvoS3BootScriptTableGuid, Table))) {
    gBS->FreePages(Memory, Pages);
    return NULL;
  }
  if (Old != NULL) {
    gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)Old, (UINTN)EFI_SIZE_TO_PAGES(Old->Capacity));
  }
  return Table;
}

/**
  Append one entry.

  @param[in]  OpCode   Entry kind.
  @param[in]  Width    Unit width.
  @param[in]  Address  Target address in the kind's address form.
  @param[in]  Count    Units.
  @param[in]  Buffer   The units.

  @retval RETURN_SUCCESS            Appended.
  @retval RETURN_INVALID_PARAMETER  Bad width, zero count, null buffer or an entry too large.
  @retval RETURN_OUT_OF_RESOURCES   No memory.
**/
STATIC RETURN_STATUS BootScriptAppend(IN UINT16 OpCode, IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address,
                                      IN UINTN Count, IN CONST VOID *Buffer) {
  KVO_S3_BOOT_SCRIPT_HEADER *Table;
  KVO_S3_BOOT_SCRIPT_ENTRY *Entry;
  UINT64 DataBytes;
  UINT64 EntryBytes;

  if ((UINT32)Width >= (UINT32)S3BootScriptWidthMaximum || Count == 0 || Buffer == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  if (Count > BOOT_SCRIPT_MAX_ENTRY) {
    return RETURN_INVALID_PARAMETER;
  }
  DataBytes = (UINT64)Count << (UINT32)Width;
  EntryBytes = ALIGN_VALUE(sizeof(KVO_S3_BOOT_SCRIPT_ENTRY) + DataBytes, BOOT_SCRIPT_ALIGNMENT);
  if (EntryBytes > BOOT_SCRIPT_MAX_ENTRY) {
    return RETURN_INVALID_PARAMETER;
  }

  Table = BootScriptFindTable();
  if (Table == NULL || Table->UsedLength + EntryBytes > Table->Capacity) {
    Table = BootScriptGrowTable(Table,
                                (Table == NULL ? sizeof(KVO_S3_BOOT_SCRIPT_HEADER) : Table->Capacity * 2) + EntryBytes);
    if (Table == NULL) {
      return RETURN_OUT_OF_RESOURCES;
    }
  }

  Entry = (KVO_S3_BOOT_SCRIPT_ENTRY *)((UINT8 *)Table + Table->UsedLength);
  Entry->OpCode = OpCode;
  Entry->Length = (UINT16)EntryBytes;
  Entry->Width = (UINT32)Width;
  Entry->Address = Address;
  Entry->Count = Count;
  CopyMem(Entry + 1, Buffer, (UINTN)DataBytes);
  Table->UsedLength += EntryBytes;
  return RETURN_SUCCESS;
}

RETURN_STATUS EFIAPI S3BootScriptSaveIoWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                             IN VOID *Buffer) {
  return BootScriptAppend(KVO_S3_BOOT_SCRIPT_IO_WRITE, Width, Address, Count, Buffer);
}

RETURN_STATUS EFIAPI S3BootScriptSaveMemWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                              IN VOID *Buffer) {
  return BootScriptAppend(KVO_S3_BOOT_SCRIPT_MEM_WRITE, Width, Address, Count, Buffer);
}

RETURN_STATUS EFIAPI S3BootScriptSavePciCfgWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                                 IN VOID *Buffer) {
  return BootScriptAppend(KVO_S3_BOOT_SCRIPT_PCI_CONFIG_WRITE, Width, Address, Count, Buffer);
}
