/** @file
  The ROM map queries. Placeholder until the queries land.
**/
#include "QueryCommand.h"

#include "ShellUpdate.h"
#include "wFlash.h"

INTN EFIAPI ProcessQueryCommand(VOID) {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  if (!(S.QueryProtectMap || S.QueryPrivate || S.QueryPlatformInfo || S.QueryRegionMap || S.QueryRomMap)) {
    return QUERY_NONE;
  }
  NotAvailableYet(u"Query");
  return QUERY_FAILED;
}
