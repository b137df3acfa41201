/** @file
  HII configuration routing protocol: configuration strings to and from
  storage blocks, and routing to the drivers that own the storage.
**/
#ifndef PLATFORM_PROTOCOL_HII_CONFIG_ROUTING_H_
#define PLATFORM_PROTOCOL_HII_CONFIG_ROUTING_H_

#include <Protocol/DevicePath.h>
#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiHii.h>

/* Brace-initializer for an EFI_GUID naming the protocol. */
#define EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID                                                                           \
  {                                                                                                                    \
    0x587e72d7, 0xcc50, 0x4f79, {                                                                                      \
      0x82, 0x09, 0xca, 0x29, 0x1f, 0xc1, 0xa1, 0x0f                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_HII_CONFIG_ROUTING_PROTOCOL EFI_HII_CONFIG_ROUTING_PROTOCOL;

/* Request may join several routed requests with '&'; each is passed to the driver that owns its
   storage and the replies are joined into Results. */
typedef EFI_STATUS(EFIAPI *EFI_HII_EXTRACT_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                   IN CONST EFI_STRING Request, OUT EFI_STRING *Progress,
                                                   OUT EFI_STRING *Results);
/* Gathers the current configuration of all storage into one string in Results. */
typedef EFI_STATUS(EFIAPI *EFI_HII_EXPORT_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                  OUT EFI_STRING *Results);
/* Splits Configuration by routing header and sends each piece to the owning driver's RouteConfig. */
typedef EFI_STATUS(EFIAPI *EFI_HII_ROUTE_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                 IN CONST EFI_STRING Configuration, OUT EFI_STRING *Progress);
/* For each OFFSET and WIDTH pair in ConfigRequest, reads WIDTH bytes of Block starting at OFFSET
   and adds a VALUE; a pair with OFFSET=4 and WIDTH=2 reads Block[4] and Block[5], so OFFSET plus
   WIDTH must not pass BlockSize. */
typedef EFI_STATUS(EFIAPI *EFI_HII_BLOCK_TO_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    IN CONST EFI_STRING ConfigRequest, IN CONST UINT8 *Block,
                                                    IN CONST UINTN BlockSize, OUT EFI_STRING *Config,
                                                    OUT EFI_STRING *Progress);
/* The reverse of BlockToConfig; BlockSize holds the buffer size on entry, and a value beyond it
   fails with the needed size returned. */
typedef EFI_STATUS(EFIAPI *EFI_HII_CONFIG_TO_BLOCK)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    IN CONST EFI_STRING ConfigResp, IN OUT UINT8 *Block,
                                                    IN OUT UINTN *BlockSize, OUT EFI_STRING *Progress);
/* Picks from ConfigResp the alternate configuration whose routing matches Guid, Name and
   DevicePath and whose identifier matches AltCfgId, allocating AltCfgResp. */
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_ALT_CFG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                IN CONST EFI_STRING ConfigResp, IN CONST EFI_GUID *Guid,
                                                IN CONST EFI_STRING Name, IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                IN CONST UINT16 *AltCfgId, OUT EFI_STRING *AltCfgResp);

struct _EFI_HII_CONFIG_ROUTING_PROTOCOL {
  EFI_HII_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_EXPORT_CONFIG ExportConfig;
  EFI_HII_ROUTE_CONFIG RouteConfig;
  EFI_HII_BLOCK_TO_CONFIG BlockToConfig;
  EFI_HII_CONFIG_TO_BLOCK ConfigToBlock;
  /* Every member is a function pointer, so the order of fields is the call table callers index. */
  EFI_HII_GET_ALT_CFG GetAltConfig;
};

extern EFI_GUID gEfiHiiConfigRoutingProtocolGuid;

#endif
