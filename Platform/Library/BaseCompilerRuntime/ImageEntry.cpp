/** @file
  Image entry point of every firmware image: runs the global constructors the
  compiler listed in the .CRT$XCU section, then enters the module through
  _ModuleEntryPoint, which runs the library constructors.

  The linker sorts .CRT$XC* contributions by name, so the two markers below
  bracket every constructor pointer of the image. Padding between
  contributions reads as NULL and is skipped.
**/
#include <Uefi.h>
#include <Library/UefiDriverEntryPoint.h>

typedef VOID (*GLOBAL_CONSTRUCTOR)(VOID);

//
// Read-only like the compiler's own .CRT$XCU entries: sections with different
// attributes would not be merged into one sorted run.
//
__attribute__((section(".CRT$XCA"), used)) static const GLOBAL_CONSTRUCTOR mConstructorsBegin[1] = {NULL};
__attribute__((section(".CRT$XCZ"), used)) static const GLOBAL_CONSTRUCTOR mConstructorsEnd[1] = {NULL};

/**
  Run every global constructor of the image, in link order.
**/
STATIC VOID RunGlobalConstructors(VOID) {
  UINTN Entry;
  UINTN End;
  GLOBAL_CONSTRUCTOR Constructor;

  //
  // Hide where the addresses come from: the compiler sees two unrelated
  // one-element arrays and could otherwise drop the walk between them.
  //
  Entry = (UINTN)mConstructorsBegin;
  End = (UINTN)mConstructorsEnd;
  __asm__("" : "+r"(Entry));
  __asm__("" : "+r"(End));

  for (; Entry < End; Entry += sizeof(GLOBAL_CONSTRUCTOR)) {
    Constructor = *(const GLOBAL_CONSTRUCTOR *)Entry;
    if (Constructor != NULL) {
      Constructor();
    }
  }
}

extern "C" EFI_STATUS EFIAPI _UefiImageEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

//
// Some PE loaders refuse an image without a base-relocation section, and an
// image whose code is all RIP-relative has none. This absolute pointer (also
// a handle for a debugger looking for the entry) gives every image one.
//
__attribute__((used)) static EFI_IMAGE_ENTRY_POINT volatile mImageEntry = _UefiImageEntry;

/**
  First code of the image.

  @param[in]  ImageHandle  Handle of this image.
  @param[in]  SystemTable  The system table.

  @return What the module's entry function returned.
**/
extern "C" EFI_STATUS EFIAPI _UefiImageEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  RunGlobalConstructors();
  return _ModuleEntryPoint(ImageHandle, SystemTable);
}
