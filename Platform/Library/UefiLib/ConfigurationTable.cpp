/** @file
  Lookup in the system configuration table.
**/
#include <Uefi.h>
#include <Library/UefiLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>

/**
  Find a configuration table by GUID.

  @param[in]   TableGuid  GUID of the table.
  @param[out]  Table      The table; NULL when not found.

  @retval EFI_SUCCESS            Found.
  @retval EFI_NOT_FOUND          No table has that GUID.
  @retval EFI_INVALID_PARAMETER  TableGuid or Table is null.
**/
EFI_STATUS EFIAPI EfiGetSystemConfigurationTable(IN EFI_GUID *TableGuid, OUT VOID **Table) {
  UINTN Index;

  if (TableGuid == NULL || Table == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Table = NULL;
  for (Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(TableGuid, &gST->ConfigurationTable[Index].VendorGuid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
