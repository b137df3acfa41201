/** @file
  The ROM map queries (-pq, -priv, -pr, -rmp, -pi).
**/
#ifndef FLASHPKG_WFLASH_QUERY_COMMAND_H_
#define FLASHPKG_WFLASH_QUERY_COMMAND_H_

#include <Uefi.h>

#define QUERY_ANSWERED 1
#define QUERY_NONE 0
#define QUERY_FAILED (-1)

/** Answer the query switches that are set: QUERY_ANSWERED, QUERY_NONE when none is set, QUERY_FAILED. **/
INTN EFIAPI ProcessQueryCommand(VOID);

#endif
