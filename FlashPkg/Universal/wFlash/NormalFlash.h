/** @file
  Writing a new image block by block: the ROM read and write primitives,
  the normal write loop with the BVDT block last, and the direct flash that
  hands the image to the firmware first.
**/
#ifndef FLASHPKG_WFLASH_NORMAL_FLASH_H_
#define FLASHPKG_WFLASH_NORMAL_FLASH_H_

#include <Uefi.h>

//
// Results of SMI_NewWriteRom.
//
#define NEW_WRITE_IMAGE_DONE 1
#define NEW_WRITE_BLOCK_DONE 0
#define NEW_WRITE_WRITE_ERROR (-1)
#define NEW_WRITE_READ_ERROR (-2)
#define NEW_WRITE_VERIFY_FAILED (-3)
#define NEW_WRITE_VERIFY_RETRY (-6)

/// Calls of one block while the firmware keeps asking for the same block again.
#define NEW_WRITE_CONTINUATION_LIMIT 64u
/// Chunks handed to the firmware.
#define PASS_IMAGE_CHUNK_SIZE 0x10000u

//
// Hook points passed to the firmware.
//
#define HOOK_PROGRAM_END 0
#define HOOK_PROGRAM_START 1
#define HOOK_READ_ROM 2
#define HOOK_WRITE_LOOP 3
#define HOOK_EC_WRITE 4
#define HOOK_BEFORE_KEY 5
#define HOOK_AFTER_KEY 6

/** Read Size bytes of ROM at Address (14h, no retry); returns the status (0xC2 locked, 0xEF no buffer). **/
UINT8 EFIAPI SMI_ReadRom(IN UINT32 Address, IN UINT32 Size, OUT UINT8 *Buffer);

/** Tell the firmware the tool reached a hook point (1Fh, with retries). **/
BOOLEAN EFIAPI SMI_ApHookPoint(IN UINT8 Point);

/** Compare, write (15h) and verify one block. **/
BOOLEAN EFIAPI SMI_WriteRom(IN UINT32 Address, IN CONST UINT8 *Data, IN UINT32 Size);

/** Write every writable block of the ROM; the block holding "$BVDT" goes last. **/
BOOLEAN EFIAPI RunNormalFlash(IN CONST UINT8 *Data, IN UINT32 Size);

/** Hand the image to the firmware (50h) and have it write block by block (51h). **/
BOOLEAN EFIAPI RunNewNormalFlash(IN CONST UINT8 *Image, IN UINT32 Size);

/** One 50h call: no buffer announces the transfer (Size is then the chunk count). **/
BOOLEAN EFIAPI SMI_PassImageToBios(IN CONST UINT8 *Address OPTIONAL, IN UINT32 Size, OUT BOOLEAN *SignatureFailed,
                                   OUT UINT32 *Start, OUT UINT32 *Length);

/** One block of the direct flash (51h); see the NEW_WRITE_* results. **/
INT32 EFIAPI SMI_NewWriteRom(IN OUT UINT32 *BytesDone, IN CONST UINT8 *Data, IN BOOLEAN Compare, IN BOOLEAN Verify,
                             IN UINT32 RetryCount);

/** The flashing tone: on at the configured frequency, or off. **/
VOID EFIAPI FlashTone(IN BOOLEAN On);

#endif
