/** @file
  Host target: access to the bridge handed over when the module was started.
**/
#ifndef HOST_BRIDGE_ACCESS_H_
#define HOST_BRIDGE_ACCESS_H_

#include <Host/VpHostBridge.h>

extern CONST VP_HOST_BRIDGE *gVpHostBridge;

#define VP_BRIDGE_CALL(Member, ...) gVpHostBridge->Member(gVpHostBridge->Context, ##__VA_ARGS__)

#endif
