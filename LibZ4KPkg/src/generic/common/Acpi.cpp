/** @file
  ACPI context: private copies of the root pointer, the RSDT/XSDT and every
  table they list, and lookups by signature. Every read of firmware memory
  goes through Z4KReadPhyMem, and every length a table claims is checked
  against what was copied before it is used.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Acpi.h>
#include <Z4KPrint.h>
#include <Z4KStdLib.h>

namespace {

// Reads a little-endian 32-bit field at any byte offset; table fields are not aligned, so the read
// goes through ReadUnaligned32 rather than a plain pointer load.
UINT32 ReadLe32(CONST UINT8 *Bytes) {
  return ReadUnaligned32(reinterpret_cast<CONST UINT32 *>(Bytes));
}

UINT64 ReadLe64(CONST UINT8 *Bytes) {
  return ReadUnaligned64(reinterpret_cast<CONST UINT64 *>(Bytes));
}

// Compares only the ACPI_SIGNATURE_SIZE signature bytes; the table signature carries no NUL, so a
// plain string compare cannot be used.
BOOLEAN SameSignature(CONST UINT8 *Table, CONST CHAR8 *Signature) {
  return Z4KMemCmp(Table, Signature, ACPI_SIGNATURE_SIZE) == 0;
}

// A candidate counts as a root pointer only when its signature matches and its first
// ACPI_RSDP_V1_SIZE bytes add up to 0 modulo 256.
BOOLEAN IsRsdpAt(CONST UINT8 *Bytes) {
  if (Z4KMemCmp(Bytes, ACPI_RSDP_SIGNATURE, ACPI_RSDP_SIGNATURE_SIZE) != 0) {
    return FALSE;
  }
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < ACPI_RSDP_V1_SIZE; Index++) {
    Sum = static_cast<UINT8>(Sum + Bytes[Index]);
  }
  return Sum == 0;
}

/// Appends a table copy to the context; FALSE when the list is full.
BOOLEAN AddEntry(ACPI_CONTEXT *Context, UINT64 Address, UINT8 *Table) {
  // On FALSE the caller still owns Table and must free it; on TRUE the context owns it and
  // FreeACPITables releases it.
  if (Context->EntryCount >= Context->EntryCapacity) {
    return FALSE;
  }
  ACPI_TABLE_ENTRY *Entry = &Context->Entries[Context->EntryCount++];
  Z4KZeroMem(Entry, sizeof(*Entry));
  Z4KCopyMem(Entry->Signature, Table, ACPI_SIGNATURE_SIZE);
  Entry->Length = ReadLe32(Table + ACPI_HEADER_LENGTH_OFFSET);
  Entry->PhysicalAddress = Address;
  Entry->Table = reinterpret_cast<UINTN>(Table);
  return TRUE;
}

/// Copies the table at Address into the list; a table that cannot be copied is skipped.
UINT8 *CopyIntoContext(ACPI_CONTEXT *Context, UINT64 Address) {
  // Address 0, a bad claimed length or an allocation failure all yield NULL here, so callers can
  // pass unchecked addresses such as an empty FACS or DSDT field.
  UINT8 *Table = static_cast<UINT8 *>(GetTableByAddr(Address));
  if (Table == NULL) {
    return NULL;
  }
  if (!AddEntry(Context, Address, Table)) {
    Z4KFree(Table);
    return NULL;
  }
  Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "ACPI signature=%.4a\n", reinterpret_cast<CHAR8 *>(Table));
  return Table;
}

/// The 64-bit field at Offset when the table is long enough and it is non-zero, else the 32-bit one.
UINT64 PreferWide(CONST UINT8 *Table, UINT32 Length, UINT32 WideOffset, UINT32 NarrowOffset) {
  // Example: with WideOffset 140 and Length 116, 116 < 148, so the wide field is never read; the
  // narrow field is read only if 116 >= NarrowOffset + 4, else 0 is returned.
  if (Length >= WideOffset + 8) {
    UINT64 Wide = ReadLe64(Table + WideOffset);
    if (Wide != 0) {
      return Wide;
    }
  }
  return Length >= NarrowOffset + 4 ? ReadLe32(Table + NarrowOffset) : 0;
}

} // namespace

VOID *EFIAPI GetTableByAddr(IN UINT64 Address) {
  UINT8 Header[ACPI_HEADER_SIZE];
  // Address 0 means the pointing field was empty; it is not read.
  if (Address == 0) {
    return NULL;
  }
  // Only the header is read first, so the claimed length can be range-checked before a block of
  // that size is allocated and copied.
  Z4KReadPhyMem(Address, Header, sizeof(Header));
  UINT32 Length = ReadLe32(Header + ACPI_HEADER_LENGTH_OFFSET);
  if (Length < ACPI_HEADER_SIZE || Length > ACPI_TABLE_MAX_LENGTH) {
    Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Bad table length 0x%x at 0x%lx\n", Length, Address);
    return NULL;
  }
  VOID *Table = NULL;
  if (Z4KReadPhyMemAlloc(Address, &Table, Length) != Z4K_STD_SUCCESS) {
    return NULL;
  }
  return Table;
}

BOOLEAN EFIAPI Z4KGetAcpiEntryUefi(IN OUT ACPI_CONTEXT *Context) {
  UINT64 Rsdp = 0;
  if (Context == NULL || ScanAcpiRSDP(&Rsdp) != EFI_SUCCESS || Rsdp == 0) {
    return FALSE;
  }
  // A revision 0 pointer is 20 bytes long: what follows it is not ours to read.
  Z4KZeroMem(Context->Rsdp, sizeof(Context->Rsdp));
  // Reading the revision byte before deciding the length keeps the copy within the bytes the
  // pointer's own revision claims.
  Z4KReadPhyMem(Rsdp, Context->Rsdp, ACPI_RSDP_V1_SIZE);
  Context->RsdpLength = ACPI_RSDP_V1_SIZE;
  if (Context->Rsdp[ACPI_RSDP_REVISION_OFFSET] != 0) {
    Z4KReadPhyMem(Rsdp, Context->Rsdp, ACPI_RSDP_V2_SIZE);
    Context->RsdpLength = ACPI_RSDP_V2_SIZE;
  }
  Context->RsdpAddress = Rsdp;
  return TRUE;
}

BOOLEAN EFIAPI Z4KGetAcpiEntryLegacy(IN OUT ACPI_CONTEXT *Context) {
  UINT8 *Area = NULL;
  if (Context == NULL || Z4KReadPhyMemAlloc(ACPI_LEGACY_RSDP_BASE, reinterpret_cast<VOID **>(&Area),
                                            ACPI_LEGACY_RSDP_LENGTH) != Z4K_STD_SUCCESS) {
    return FALSE;
  }
  BOOLEAN Found = FALSE;
  // The first valid match in scan order wins, and the loop stops there.
  for (UINT32 Offset = 0; Offset + ACPI_RSDP_V1_SIZE <= ACPI_LEGACY_RSDP_LENGTH; Offset += ACPI_LEGACY_RSDP_STEP) {
    if (!IsRsdpAt(Area + Offset)) {
      continue;
    }
    UINT32 Length = Area[Offset + ACPI_RSDP_REVISION_OFFSET] != 0 ? ACPI_RSDP_V2_SIZE : ACPI_RSDP_V1_SIZE;
    if (Offset + Length > ACPI_LEGACY_RSDP_LENGTH) {
      Length = ACPI_RSDP_V1_SIZE; // a 2.0 pointer cut off by the end of the area
    }
    Z4KZeroMem(Context->Rsdp, sizeof(Context->Rsdp));
    Z4KCopyMem(Context->Rsdp, Area + Offset, Length);
    Context->RsdpLength = Length;
    Context->RsdpAddress = ACPI_LEGACY_RSDP_BASE + Offset;
    Found = TRUE;
    break;
  }
  Z4KFree(Area);
  return Found;
}

INT32 EFIAPI GetXsdtRsdtTblFromPhy(IN OUT ACPI_CONTEXT *Context) {
  if (Context == NULL) {
    return -1;
  }
  UINT64 Address = 0;
  // The XSDT address is trusted only when a 2.0-length pointer was copied; otherwise that field
  // lies in zeroed bytes and would read as 0.
  if (Context->RsdpLength >= ACPI_RSDP_V2_SIZE) {
    Address = ReadLe64(Context->Rsdp + ACPI_RSDP_XSDT_OFFSET);
  }
  if (Address != 0) {
    Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Read XSDT (64bit)\n");
  } else {
    Address = ReadLe32(Context->Rsdp + ACPI_RSDP_RSDT_OFFSET);
    Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Read RSDT (32bit)\n");
  }
  // Any table other than XSDT or RSDT is freed and rejected. On success Context->Sdt owns the copy
  // until FreeACPITables.
  UINT8 *Table = static_cast<UINT8 *>(GetTableByAddr(Address));
  if (Table == NULL || !(SameSignature(Table, "XSDT") || SameSignature(Table, "RSDT"))) {
    Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Wrong Header\n");
    if (Table != NULL) {
      Z4KFree(Table);
    }
    return -1;
  }
  Context->Sdt = Table;
  Context->SdtLength = ReadLe32(Table + ACPI_HEADER_LENGTH_OFFSET);
  Context->IsXsdt = SameSignature(Table, "XSDT");
  return 0;
}

INT32 EFIAPI GetAllEntryTables(IN OUT ACPI_CONTEXT *Context) {
  if (Context == NULL || Context->Sdt == NULL) {
    return -1;
  }
  UINT32 EntrySize = Context->IsXsdt ? 8 : 4;
  // GetTableByAddr guarantees SdtLength is at least the header size, so this cannot underflow.
  // Example: an XSDT 40 bytes longer than its header lists 5 tables, and EntryCapacity becomes 9.
  UINTN Listed = (Context->SdtLength - ACPI_HEADER_SIZE) / EntrySize;
  // Room for every listed table plus the FACS and DSDT of a FADT (and spare).
  Context->EntryCapacity = Listed + 4;
  Context->Entries = static_cast<ACPI_TABLE_ENTRY *>(Z4KAlloc(Context->EntryCapacity * sizeof(ACPI_TABLE_ENTRY)));
  if (Context->Entries == NULL) {
    Context->EntryCapacity = 0;
    return -1;
  }
  Context->EntryCount = 0;
  for (UINTN Index = 0; Index < Listed; Index++) {
    CONST UINT8 *Slot = Context->Sdt + ACPI_HEADER_SIZE + Index * EntrySize;
    UINT64 Address = Context->IsXsdt ? ReadLe64(Slot) : ReadLe32(Slot);
    // A FADT adds up to two more entries per pass. When the capacity runs out, AddEntry refuses
    // them and the copies are freed, so the list never overflows.
    UINT8 *Table = CopyIntoContext(Context, Address);
    if (Table == NULL || !SameSignature(Table, "FACP")) {
      continue;
    }
    UINT32 Length = ReadLe32(Table + ACPI_HEADER_LENGTH_OFFSET);
    UINT64 Facs = PreferWide(Table, Length, ACPI_FADT_X_FIRMWARE_CTRL_OFFSET, ACPI_FADT_FIRMWARE_CTRL_OFFSET);
    UINT64 Dsdt = PreferWide(Table, Length, ACPI_FADT_X_DSDT_OFFSET, ACPI_FADT_DSDT_OFFSET);
    CopyIntoContext(Context, Facs);
    CopyIntoContext(Context, Dsdt);
  }
  return 0;
}

ACPI_CONTEXT *EFIAPI InitACPITables(VOID) {
  // Zeroing right after allocation lets FreeACPITables run on a context that failed at any later
  // step.
  ACPI_CONTEXT *Context = static_cast<ACPI_CONTEXT *>(Z4KAlloc(sizeof(ACPI_CONTEXT)));
  if (Context == NULL) {
    return NULL;
  }
  Z4KZeroMem(Context, sizeof(*Context));
  Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Starting to search RSDP...\n");
  Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Search RSDP in UEFI mode...\n");
  // UEFI discovery is tried first; the legacy memory scan runs only when it finds nothing.
  if (!Z4KGetAcpiEntryUefi(Context)) {
    Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "RSDP isn't found in UEFI. Search RSDP in Legacy mode...\n");
    if (!Z4KGetAcpiEntryLegacy(Context)) {
      Z4K_DEBUG_TRACE(Z4K_TRACE_DETAIL, "Can't find RSDP\n");
      FreeACPITables(Context);
      return NULL;
    }
  }
  // The SDT must be loaded before the entry tables, since GetAllEntryTables walks Context->Sdt.
  if (GetXsdtRsdtTblFromPhy(Context) != 0 || GetAllEntryTables(Context) != 0) {
    FreeACPITables(Context);
    return NULL;
  }
  return Context;
}

VOID EFIAPI FreeACPITables(IN ACPI_CONTEXT *Context) {
  if (Context == NULL) {
    return;
  }
  if (Context->Entries != NULL) {
    // Only the first EntryCount entries hold tables; the slots beyond were never filled.
    for (UINTN Index = 0; Index < Context->EntryCount; Index++) {
      Z4KFree(reinterpret_cast<VOID *>(static_cast<UINTN>(Context->Entries[Index].Table)));
    }
    Z4KFree(Context->Entries);
  }
  if (Context->Sdt != NULL) {
    Z4KFree(Context->Sdt);
  }
  Z4KFree(Context);
}

// Returns the first table in list order with that signature. The pointer belongs to the context
// and stays valid only until FreeACPITables; callers must not free it.
VOID *EFIAPI GetAcpiTableRawData(IN ACPI_CONTEXT *Context, IN CONST CHAR8 *Signature, OUT UINT32 *Length OPTIONAL) {
  if (Context == NULL || Signature == NULL || Context->Entries == NULL) {
    return NULL;
  }
  for (UINTN Index = 0; Index < Context->EntryCount; Index++) {
    UINT8 *Table = reinterpret_cast<UINT8 *>(static_cast<UINTN>(Context->Entries[Index].Table));
    if (Table != NULL && SameSignature(Table, Signature)) {
      if (Length != NULL) {
        *Length = ReadLe32(Table + ACPI_HEADER_LENGTH_OFFSET);
      }
      return Table;
    }
  }
  return NULL;
}
