/** @file
  The flash engine's lookup protocol: one member that returns the engine's
  entry points by name, and the types of those entry points and of the two
  services a front-end hands to the engine.
**/
#ifndef FLASHPKG_PROTOCOL_FLASH_ENGINE_LOOKUP_H_
#define FLASHPKG_PROTOCOL_FLASH_ENGINE_LOOKUP_H_

#include <Uefi.h>
#include <Protocol/SimpleFileSystem.h>

#define FLASH_ENGINE_LOOKUP_PROTOCOL_GUID                                                                              \
  {                                                                                                                    \
    0x530D4469, 0x5683, 0x4EAD, {                                                                                      \
      0xAF, 0x79, 0x54, 0xD1, 0x88, 0x2B, 0x8A, 0x35                                                                   \
    }                                                                                                                  \
  }

/// Characters of a function table name, terminator and padding included.
#define FLASH_ENGINE_FUNCTION_NAME_CHARS 64

/// A function table row: the name, then the code address; a null address ends the table.
typedef struct {
  CHAR16 Name[FLASH_ENGINE_FUNCTION_NAME_CHARS];
  VOID *Function;
} FLASH_ENGINE_FUNCTION_ENTRY;
static_assert(sizeof(FLASH_ENGINE_FUNCTION_ENTRY) == 136, "function table row is 136 bytes");

/**
  Find an entry point: case-insensitive (A..Z only) prefix match of Name
  against the row names, first row wins.

  @param[in]  Name  The name or a prefix of it.

  @return The entry point, or NULL.
**/
typedef VOID *(EFIAPI *FLASH_ENGINE_LOOKUP_FUNCTION)(IN CONST CHAR16 *Name);

typedef struct {
  FLASH_ENGINE_LOOKUP_FUNCTION LookupFunction;
} FLASH_ENGINE_LOOKUP_PROTOCOL;

/// Run-a-command service of the front-end: returns after the command has run.
typedef EFI_STATUS(EFIAPI *FLASH_ENGINE_SHELL_EXECUTE)(IN CHAR16 *CommandLine);
/// Create-a-file service of the front-end: a new, open, writable file at FullPath.
typedef EFI_STATUS(EFIAPI *FLASH_ENGINE_SHELL_OPEN_FILE)(IN CHAR16 *FullPath, OUT EFI_FILE_PROTOCOL **File);

//
// The eight entry points, in table order.
//
typedef CHAR16 *(EFIAPI *FLASH_ENGINE_SET_CURRENT_DIRECTORY)(OUT CHAR16 *Buffer);
typedef CHAR16 **(EFIAPI *FLASH_ENGINE_SET_COMMAND_LINE_ARGUMENT)(IN UINTN Argc, IN CHAR16 **Argv);
typedef EFI_HANDLE(EFIAPI *FLASH_ENGINE_SET_IMAGE_HANDLE)(IN EFI_HANDLE ImageHandle);
typedef FLASH_ENGINE_SHELL_EXECUTE(EFIAPI *FLASH_ENGINE_SET_SHELL_EXECUTE_CALLBACK)(
    IN FLASH_ENGINE_SHELL_EXECUTE Execute);
typedef FLASH_ENGINE_SHELL_OPEN_FILE(EFIAPI *FLASH_ENGINE_SET_SHELL_OPEN_FILE_CALLBACK)(
    IN FLASH_ENGINE_SHELL_OPEN_FILE OpenFile);
typedef VOID(EFIAPI *FLASH_ENGINE_END_PROGRAM)(VOID);
typedef BOOLEAN(EFIAPI *FLASH_ENGINE_MAIN)(VOID);

/// Output buffer of SetCurrentDirectory, in UTF-16 units.
#define FLASH_ENGINE_DIRECTORY_BUFFER_CHARS 257

#endif
