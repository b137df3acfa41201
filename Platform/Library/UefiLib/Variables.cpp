/** @file
  Reading whole variables into pool memory.
**/
#include <Uefi.h>
#include <Guid/GlobalVariable.h>
#include <Library/UefiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

/**
  Read a variable into a pool buffer the caller frees with FreePool.

  @param[in]   Name   Variable name.
  @param[in]   Guid   Vendor GUID.
  @param[out]  Value  The data; NULL on failure.
  @param[out]  Size   Optional: size of the data; 0 on failure.

  @retval EFI_SUCCESS            Read.
  @retval EFI_INVALID_PARAMETER  Name, Guid or Value is null.
  @retval EFI_OUT_OF_RESOURCES   No memory for the data.
  @return                        The error of GetVariable (EFI_NOT_FOUND when absent).
**/
EFI_STATUS EFIAPI GetVariable2(IN CONST CHAR16 *Name, IN CONST EFI_GUID *Guid, OUT VOID **Value,
                               OUT UINTN *Size OPTIONAL) {
  EFI_STATUS Status;
  UINTN BufferSize;

  if (Name == NULL || Guid == NULL || Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Value = NULL;
  if (Size != NULL) {
    *Size = 0;
  }
  BufferSize = 0;
  Status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, NULL, &BufferSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  *Value = AllocatePool(BufferSize);
  if (*Value == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, NULL, &BufferSize, *Value);
  if (EFI_ERROR(Status)) {
    FreePool(*Value);
    *Value = NULL;
    return Status;
  }
  if (Size != NULL) {
    *Size = BufferSize;
  }
  return Status;
}

/**
  Read an architecturally defined variable into a pool buffer.

  @param[in]   Name   Variable name.
  @param[out]  Value  The data; NULL on failure.
  @param[out]  Size   Optional: size of the data; 0 on failure.

  @retval EFI_SUCCESS  Read.
  @return              As GetVariable2.
**/
EFI_STATUS EFIAPI GetEfiGlobalVariable2(IN CONST CHAR16 *Name, OUT VOID **Value, OUT UINTN *Size OPTIONAL) {
  return GetVariable2(Name, &gEfiGlobalVariableGuid, Value, Size);
}
