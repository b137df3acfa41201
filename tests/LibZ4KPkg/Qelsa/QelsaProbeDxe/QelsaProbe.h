/** @file
  Test-only protocol of the QelsaProbeDxe driver: the call layer's public
  functions, as linked into a driver image, so host tests drive them through
  the virtual platform (the SMIs reach the platform's firmware model).
**/
#ifndef TESTS_QELSA_PROBE_H_
#define TESTS_QELSA_PROBE_H_

#include <Uefi.h>
#include <Acpi.h>
#include <Qelsa.h>
#include <QelsaFunctions.h>
#include <Z4KPrint.h>
#include <Z4KStdLib.h>

// clang-format off
#define QELSA_PROBE_PROTOCOL_GUID \
  { 0x3c1f6a52, 0x7d0e, 0x4b8a, { 0x9e, 0x21, 0x55, 0x0b, 0xd4, 0x7a, 0x13, 0x6f } }
// clang-format on

// clang-format off
#define QELSA_PROBE_FUNCTIONS(X) \
  X(QelsaGetState) X(QelsaResetState) X(Z4KSearchSMI) X(ShlFindSMICommadPortUefi) X(QelsaTrigger) \
  X(QelsaRawCall) X(QelsaCall) X(AllocatePhyMem) X(FreeMem) X(QelsaInit) X(QelsaRelease) X(InitQelsaCmdBufV2) \
  X(RelQelsaCmdBufV2) X(QelsaGetReservedMem) X(QelsaGetBuffers) X(Z4KGetImageBuffer) X(Z4KIsSessionOpened) \
  X(Z4KAuthSecurityRaise) X(IsSensitiveFunction) X(Z4KAuthReLock) X(Z4KGetParamBufferPtr) X(ScanAcpiRSDP) \
  X(AcpiFindFadtByRsdt) X(AcpiFadtSmiCommandPort) X(InitACPITables) X(FreeACPITables) X(Z4KGetAcpiEntryUefi) \
  X(Z4KGetAcpiEntryLegacy) X(GetXsdtRsdtTblFromPhy) X(GetAllEntryTables) X(GetAcpiTableRawData) \
  X(GetTableByAddr) X(GetReservedMemAcpi) X(InputToolInformation) X(Z4KIsSupportQelsa) \
  X(Z4KGetPlatformInfoFFT) X(Z4KGetPlatformRomMap) X(Z4KGetBiosRomInfo) X(Z4KDumpBiosRomFromAddr) \
  X(Z4KWriteBiosRomToAddrForceWrite) X(Z4KFlashComplete) X(Z4KGetRomRegionTable) X(Z4KFlashOemOdmCustom1) \
  X(Z4KFlashOemOdmCustom2) X(Z4KSkipModelCheckVerify) X(Z4KGetATpInfo) X(Z4KGetWholeRomMap) \
  X(Z4KNotifyHookPoint) X(Z4KEcWrite) X(Z4KGetEcPartInfo) X(UpdateViaQelsa32h) X(Z4KExtraDataCommunication) \
  X(Z4KOemExtraDataWrite) X(Z4KPassFlashSettings) X(Z4KCheckConditionalData) X(Z4KGetOem1InfoExt) \
  X(Z4KSecureCapsuleFlash) X(Z4KCommonRegionDataCommun) X(Z4KBuildOemSecureFlashList) X(Z4KOemSecureFlash) \
  X(Z4KPassingImageSpecificCheck) X(Z4KToolMasterPassImage) X(Z4KInformBiosWriteImage) X(Z4KGetBiosRomIdx) \
  X(Z4KSetBiosRomIdx) X(Z4KGetAuthStatus) X(Z4KAuthLock) X(Z4KAuthUnlock) X(Z4KGetReservedMemQELSA) \
  X(Z4KChangeAuth) X(Z4KDecodeBiosRomInfo) X(Z4KDecodePlatformInfo) X(Z4KDecodeOem1Info) X(Z4KAlloc) \
  X(Z4KFree) X(Z4KCopyMem) X(Z4KSetMem) X(Z4KZeroMem) X(Z4KMemCmp) X(Z4KReadPhyMem) X(Z4KWritePhyMem) \
  X(Z4KReadPhyMemAlloc) X(Z4KAsciiToUnicodeAlloc) X(Z4KAsciiToUnicodeN) X(Z4KAsciiToUnicodeDup) X(Z4KStrLen) \
  X(Z4KStrSize) X(Z4KAtoi) X(Z4KIsPrint) X(Z4KIoRead8) X(Z4KIoRead16) X(Z4KIoWrite8) X(Z4KIoWrite16) \
  X(Z4KDivU64x32) X(Z4KDivU64x64) X(Z4KRShiftU64) X(Z4KEnableDebug) X(Z4KSetDebugLevel)
// clang-format on

#define QELSA_PROBE_MEMBER(Name) decltype(&::Name) Name;

// Function table that the driver fills and tests locate by QELSA_PROBE_PROTOCOL_GUID: a revision
// word, then one pointer per name in QELSA_PROBE_FUNCTIONS, in list order.
typedef struct {
  // Set to 1 by QelsaProbeEntry before the table is installed.
  UINT32 Revision;
  // QELSA_PROBE_MEMBER turns each name into a field declared as decltype(&::Name) Name, so each
  // field has exactly the signature of the global function of that name. A change to a layer
  // signature changes the field with it, and calls through probe_->Name are checked like direct
  // calls. The driver expands the same list with its own fill macro, so the layout the tests read
  // and the order the driver fills cannot drift apart as long as both use QELSA_PROBE_FUNCTIONS.
  // Adding a function means adding it to the list only.
  QELSA_PROBE_FUNCTIONS(QELSA_PROBE_MEMBER)
} QELSA_PROBE_PROTOCOL;

#endif
