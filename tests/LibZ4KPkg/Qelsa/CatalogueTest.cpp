// One table of catalogue rows: entry registers, where each block sits and
// what is copied back on success and on failure; then the argument checks
// that stop a call before it is made.
#include "QelsaFixture.h"

#include <cstring>
#include <functional>

namespace qelsa_test {
namespace {

using Catalogue = QelsaTest;
using Registers = vp::qelsa::Registers;
// Indices into the registers array: 0 holds EAX (function << 8 | 0xEF) and 1 holds the signature,
// as the row test checks.
constexpr int ECX = 2, EDX = 3, ESI = 4, EDI = 5;
// With session off the buffer mode is reserved, so each row's first buffer sits at the start of
// the command buffer and later buffers follow it.
constexpr uint32_t block = commandBuffer; // every call block, outside a session with 83h buffers
// Flash address passed in EDI by the 14h read and the 1Bh check.
constexpr UINT32 rom = 0xFF800000u;

/// What a row's call returns and the caller memory that should hold the firmware's answer.
struct Outcome {
  // The wrapper's return value and the caller bytes read back where the firmware's answer should
  // have been copied.
  UINT32 result = 0;
  std::vector<uint8_t> answer;
};

// One catalogue function: its code, where the model writes the reply pattern, how the wrapper is
// driven, what the entry registers must hold, and the copy-back rules.
struct Row {
  const char *label;
  uint8_t code;
  // The model writes at the address held in this register plus answerOffset.
  int answerRegister; // where the firmware writes its answer (register holding the address)
  uint32_t answerOffset;
  std::function<Outcome(QELSA_PROBE_PROTOCOL &)> call;
  std::function<void(const Registers &)> entry;
  // Either the firmware status 05h passed through or QELSA_LIB_FAILURE, depending on the row.
  UINT32 failedResult; // for a firmware status of 05h
  // Set only for 48h, whose answer is copied back even when the call fails.
  bool answerAlways;   // copied back whatever the status
};

// 16 bytes starting at offset, the length of the pattern. The caller must have at least offset +
// 16 bytes.
std::vector<uint8_t> window(const uint8_t *bytes, size_t offset = 0) {
  return std::vector<uint8_t>(bytes + offset, bytes + offset + 16);
}

std::vector<Row> rows() {
  return {
      {"10h identify", 0x10, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         // 512 bytes filled by InputToolInformation before the 10h call.
         std::vector<uint8_t> b(512);
         p.InputToolInformation(b.data());
         UINT8 ah = 0, ch = 0, cl = 0;
         UINT32 r = p.Z4KIsSupportQelsa(b.data(), 512, &ah, &ch, &cl);
         return Outcome{r, window(b.data())};
       },
       [](const Registers &in) { EXPECT_EQ(in[EDI], block); }, QELSA_LIB_FAILURE, false},
      {"11h platform information", 0x11, ESI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         // The first 320 bytes sit at the block and the second buffer at block + 320; the answer
         // goes to the second.
         std::vector<uint8_t> a(320), e(256);
         UINT8 flags = 0;
         UINT32 extra = 0;
         UINT32 r = p.Z4KGetPlatformInfoFFT(a.data(), e.data(), &flags, &extra);
         return Outcome{r, window(e.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[EDI], block);
         EXPECT_EQ(in[ESI], block + 320);
       },
       0x05, false},
      {"12h ROM map", 0x12, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         // Two 2304-byte buffers placed one after another. The answer lands in the second (EDI =
         // block + 2304).
         std::vector<uint8_t> a(2304), b(2304);
         UINT32 r = p.Z4KGetPlatformRomMap(a.data(), 2304, b.data(), 2304);
         return Outcome{r, window(b.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ESI], block);
         EXPECT_EQ(in[EDI], block + 2304);
       },
       0x05, false},
      {"13h part information", 0x13, ESI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         // The 72-byte info comes first and the map follows at block + 72. Part index 0 is checked
         // in CL.
         std::vector<uint8_t> info(72), map(256);
         UINT32 r = p.Z4KGetBiosRomInfo(0, info.data(), map.data(), 256);
         return Outcome{r, window(map.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[EDI], block);
         EXPECT_EQ(in[ESI], block + 72);
         EXPECT_EQ(in[ECX] & 0xFF, 0u);
       },
       0x05, false},
      {"14h read", 0x14, ESI, 16,
       [](QELSA_PROBE_PROTOCOL &p) {
         // The reply is written at ESI + 16, so the copied-back window is b[16..32).
         std::vector<uint8_t> b(64);
         UINT32 r = p.Z4KDumpBiosRomFromAddr(rom, 64, b.data());
         return Outcome{r, window(b.data(), 16)};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ECX], 64u);
         EXPECT_EQ(in[ESI], block);
         EXPECT_EQ(in[EDI], rom);
       },
       QELSA_LIB_FAILURE, false},
      {"16h completion", 0x16, ESI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> record(16);
         UINT32 r = p.Z4KFlashComplete(1, 2, record.data());
         // Only the 13-byte record is compared, although 16 bytes were allocated.
         return Outcome{r, std::vector<uint8_t>(record.begin(), record.begin() + 13)};
       },
       [](const Registers &in) {
         // The first argument lands in CH and the second in CL: (1, 2) gives 0x0102.
         EXPECT_EQ(in[ECX] & 0xFFFF, 0x0102u);
         EXPECT_EQ(in[ESI], block);
       },
       QELSA_LIB_FAILURE, false},
      {"17h region table", 0x17, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         // The request is filled with 0x11 and sent in full: ECX carries its 4096-byte length, and
         // the reply area follows at block + 4096.
         std::vector<uint8_t> request(4096, 0x11), reply(512);
         UINT32 r = p.Z4KGetRomRegionTable(request.data(), 4096, reply.data(), 512);
         return Outcome{r, window(reply.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ECX], 4096u);
         EXPECT_EQ(in[ESI], block);
         EXPECT_EQ(in[EDI], block + 4096);
       },
       0x05, false},
      {"19h OEM/ODM custom", 0x19, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> b(4096);
         UINT32 r = p.Z4KFlashOemOdmCustom1(b.data(), 4096);
         return Outcome{r, window(b.data())};
       },
       [](const Registers &in) { EXPECT_EQ(in[EDI], block); }, 0x05, false},
      {"1Eh whole ROM map", 0x1E, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> b(4096);
         UINT32 r = p.Z4KGetWholeRomMap(b.data(), 4096);
         return Outcome{r, window(b.data())};
       },
       [](const Registers &in) { EXPECT_EQ(in[EDI], block); }, 0x05, false},
      {"21h EC part", 0x21, ESI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> b(64);
         // The request byte goes into CH, which the entry check reads as bits 8..15 of ECX.
         UINT8 request = 0x33;
         UINT32 r = p.Z4KGetEcPartInfo(&request, b.data(), 64);
         return Outcome{r, window(b.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ((in[ECX] >> 8) & 0xFF, 0x33u);
         EXPECT_EQ(in[ESI], block);
       },
       0x05, false},
      {"32h region update", 0x32, ECX, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         // The header starts with "$MEI" and gives its own length, 64, at byte 4. The data follows
         // it in the block, and EDI carries the data length 100.
         std::vector<uint8_t> header(64), data(100, 0x77);
         std::memcpy(header.data(), "$MEI", 4);
         header[4] = 64;
         UINT32 r = p.UpdateViaQelsa32h(header.data(), data.data(), 100);
         return Outcome{r, std::vector<uint8_t>(header.begin(), header.begin() + 13)};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ECX], block);
         EXPECT_EQ(in[ESI], block + 64);
         EXPECT_EQ(in[EDI], 100u);
       },
       0x05, false},
      {"41h extra data", 0x41, ECX, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> request(14), reply(52);
         UINT32 r = p.Z4KExtraDataCommunication(request.data(), 14, reply.data(), 52);
         return Outcome{r, window(reply.data())};
       },
       [](const Registers &in) { EXPECT_EQ(in[ECX], block); }, 0x05, false},
      {"44h flash settings", 0x44, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> settings(100), second(64);
         // The last length, 16, must not exceed the second buffer's length; 9 against 8 is refused
         // below.
         UINT32 r = p.Z4KPassFlashSettings(settings.data(), 100, second.data(), 64, 16);
         return Outcome{r, window(second.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ESI], block);
         EXPECT_EQ(in[EDI], block + 100);
       },
       0x05, false},
      {"46h OEM information", 0x46, ESI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> a(280), b(280);
         // The value passes through ECX, and both buffers are laid out back to back.
         UINT32 value = 7;
         UINT32 r = p.Z4KGetOem1InfoExt(&value, a.data(), 280, b.data(), 280);
         return Outcome{r, window(a.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ECX], 7u);
         EXPECT_EQ(in[ESI], block);
         EXPECT_EQ(in[EDI], block + 280);
       },
       0x05, false},
      {"48h secure capsule", 0x48, EDI, 0,
       [](QELSA_PROBE_PROTOCOL &p) {
         std::vector<uint8_t> a(300), b(300);
         UINT32 action = 1;
         // The action value goes into ECX.
         UINT32 r = p.Z4KSecureCapsuleFlash(&action, a.data(), 300, b.data(), 300);
         return Outcome{r, window(b.data())};
       },
       [](const Registers &in) {
         EXPECT_EQ(in[ECX], 1u);
         EXPECT_EQ(in[ESI], block);
         EXPECT_EQ(in[EDI], block + 300);
       },
       0x05, true},
  };
}

// Sixteen distinct bytes, so a copied-back window can be told apart from zeros or leftover data.
const std::vector<uint8_t> pattern = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                      0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

TEST_F(Catalogue, RowsLayTheirBlocksAndCopyBackOnlyOnSuccess) {
  Keys keys = defaultKeys();
  keys["session"] = "no";
  boot(keys);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  // Confirms that the non-session boot really uses reserved buffers, on which the block constant
  // depends.
  ASSERT_EQ(probe_->QelsaGetState()->BufferMode, QELSA_BUFFER_RESERVED);
  for (const auto &row : rows()) {
    // Each row runs once with success and once with status 05h.
    for (uint8_t status : {uint8_t{0x00}, uint8_t{0x05}}) {
      SCOPED_TRACE(std::string(row.label) + (status ? " failing" : " succeeding"));
      vp::qelsa::ReplyConfig reply;
      reply.function = row.code;
      reply.status = status;
      reply.data = pattern;
      reply.dataRegister = row.answerRegister;
      reply.dataOffset = row.answerOffset;
      // Scripted before clearCalls, so only the row's own call is recorded.
      model().script(reply);
      model().clearCalls();
      Outcome outcome = row.call(*probe_);
      ASSERT_EQ(functions(), std::vector<uint8_t>{row.code});
      const auto &in = model().calls()[0].in;
      // For example, code 0x14 gives 0x14EF.
      EXPECT_EQ(in[0], (uint32_t{row.code} << 8) | 0xEF);
      EXPECT_EQ(in[1], QELSA_SIGNATURE);
      // The low half of EDX carries the SMI port, 0xB2.
      EXPECT_EQ(in[EDX] & 0xFFFF, 0xB2u);
      row.entry(in);
      // The answer window may be shorter than the pattern (13-byte records).
      bool copied = outcome.answer == std::vector<uint8_t>(pattern.begin(), pattern.begin() + outcome.answer.size());
      if (status == 0) {
        EXPECT_EQ(outcome.result, 0u);
        EXPECT_TRUE(copied);
      } else {
        EXPECT_EQ(outcome.result, row.failedResult);
        EXPECT_EQ(copied, row.answerAlways);
      }
    }
  }
}

TEST_F(Catalogue, RegisterOnlyRowsCarryTheirArguments) {
  Keys keys = defaultKeys();
  keys["session"] = "no";
  boot(keys);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  // Each of the ten codes answers with status 0 but AH 5 and fixed ECX/ESI/EDI values, so the
  // outputs show which register each wrapper reads.
  for (uint8_t code : {0x1A, 0x1C, 0x1F, 0x20, 0x42, 0x49, 0x51, 0x1B, 0x4D, 0x50}) {
    vp::qelsa::ReplyConfig reply;
    reply.function = code;
    reply.status = 0;
    reply.registers[ECX] = 0x00005A42;
    reply.registers[ESI] = 0x600DF00D;
    reply.registers[EDI] = 0xFFFF1000u;
    reply.ah = 0x05;
    model().script(reply);
  }
  model().clearCalls();
  UINT8 bytes[16] = {};
  UINT32 flags = 0, length = 0x1000, next = 0, permission = 0, size = 4, edi = 0, esi = 0;
  UINT8 cl = 0;
  // The calls are made in the same order as the scripted codes, so calls[i] lines up with that
  // list.
  EXPECT_EQ(probe_->Z4KFlashOemOdmCustom2(0x11, 0x22), 0u);
  EXPECT_EQ(probe_->Z4KGetATpInfo(&flags), 0u);
  EXPECT_EQ(flags, 0x5A42u);
  EXPECT_EQ(probe_->Z4KNotifyHookPoint(9), 0u);
  EXPECT_EQ(probe_->Z4KEcWrite(0x01, 0x02, bytes, 16), 0u);
  EXPECT_EQ(probe_->Z4KOemExtraDataWrite(0x03, 0x04, bytes, 16), 0u);
  EXPECT_EQ(probe_->Z4KCommonRegionDataCommun(bytes), 0u);
  EXPECT_EQ(probe_->Z4KInformBiosWriteImage(0x10, 0x20, 0x30, &cl), 0u);
  // The low byte of the scripted ECX, 0x5A42.
  EXPECT_EQ(cl, 0x42);
  EXPECT_EQ(probe_->Z4KSkipModelCheckVerify(rom, bytes, 16), 0u);
  std::vector<UINT8> image(0x1000, 0x3C);
  EXPECT_EQ(probe_->Z4KPassingImageSpecificCheck(image.data(), &length, &next, &permission), 0u);
  // The length comes from ECX, next from EDI and permission from ESI.
  EXPECT_EQ(length, 0x5A42u);
  EXPECT_EQ(next, 0xFFFF1000u);
  EXPECT_EQ(permission, 0x600DF00Du);
  EXPECT_EQ(probe_->Z4KToolMasterPassImage(nullptr, &size, &edi, &esi), 0u);
  auto calls = model().calls();
  ASSERT_EQ(calls.size(), 10u);
  // The first argument 0x11 goes into CL and the second 0x22 into CH.
  EXPECT_EQ(calls[0].in[ECX] & 0xFFFF, 0x2211u); // 1Ah: CL first, CH second
  EXPECT_EQ(calls[2].in[ECX], 9u);               // 1Fh hook point
  EXPECT_EQ(calls[3].in[ECX] & 0xFFFF, 0x0201u); // 20h
  EXPECT_EQ(calls[3].in[EDI], 16u);
  // The first argument 0x03 goes into CH and the second 0x04 into CL.
  EXPECT_EQ(calls[4].in[ECX] & 0xFFFF, 0x0304u); // 42h: CH offset, CL type
  EXPECT_EQ(calls[5].in[ECX], block);            // 49h
  EXPECT_EQ(calls[6].in[ESI], 0x10u);            // 51h
  EXPECT_EQ(calls[6].in[ECX], 0x20u);
  EXPECT_EQ(calls[6].in[EDI], 0x30u);
  EXPECT_EQ(calls[7].in[ECX], 16u); // 1Bh
  EXPECT_EQ(calls[7].in[EDI], rom);
  EXPECT_EQ(calls[8].in[ECX], 0x1000u); // 4Dh
  EXPECT_EQ(calls[8].in[EDI], block);
  EXPECT_EQ(calls[9].in[EDI], QELSA_50H_NO_DATA); // 50h without data
  EXPECT_EQ(size, 0x5A42u);
}

TEST_F(Catalogue, OemSecureFlashSplitsIntoSlotsAndReportsPermission) {
  Keys keys = defaultKeys();
  keys["session"] = "no";
  boot(keys);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  auto list = std::make_unique<Z4K_OEM_SECURE_FLASH_LIST>();
  // 0x10800 bytes split into 64 KiB slots: 0x10000 at 0x20000000, then the remaining 0x800 at
  // 0x20010000.
  ASSERT_TRUE(probe_->Z4KBuildOemSecureFlashList(0x20000000, 0x10800, list.get()));
  EXPECT_EQ(list->Count, 2u);
  EXPECT_EQ(list->Slots[0].Size, 0x10000u);
  EXPECT_EQ(list->Slots[0].Address, 0x20000000u);
  EXPECT_EQ(list->Slots[1].Size, 0x800u);
  EXPECT_EQ(list->Slots[1].Address, 0x20010000u);
  // A size of 2049 << 16 would need 2049 slots of 0x10000 and is refused.
  EXPECT_FALSE(probe_->Z4KBuildOemSecureFlashList(0, 2049ull << 16, list.get()));

  // Rebuilt before use so the list again holds the two-slot result.
  ASSERT_TRUE(probe_->Z4KBuildOemSecureFlashList(0x20000000, 0x10800, list.get()));
  vp::qelsa::ReplyConfig reply;
  reply.function = 0x4C;
  // Status 0x20 is not treated as a failure: the call succeeds, flags combine AH 0x05 with the
  // permission flag, and low takes the low byte of ECX (0x34).
  reply.status = 0x20;
  reply.ah = 0x05;
  reply.registers[ECX] = 0x1234;
  model().script(reply);
  model().clearCalls();
  UINT32 size = 0x10800;
  UINT8 flags = 0, low = 0;
  EXPECT_EQ(probe_->Z4KOemSecureFlash(list.get(), &size, 1, &flags, &low), QELSA_SUCCESS);
  EXPECT_EQ(flags, 0x05 | QELSA_4CH_FLAG_PERMISSION);
  EXPECT_EQ(low, 0x34);
  const auto &call = model().calls()[0];
  // ECX carries the total size, ESI the block holding the list, and EDI the third argument, 1.
  EXPECT_EQ(call.in[ECX], 0x10800u);
  EXPECT_EQ(call.in[ESI], block);
  EXPECT_EQ(call.in[EDI], 1u);
  // The list in the block: count 2, then (size, address) pairs.
  auto *blockList = at<Z4K_OEM_SECURE_FLASH_LIST>(block);
  EXPECT_EQ(blockList->Count, 2u);
  EXPECT_EQ(blockList->Slots[1].Address, 0x20010000u);
}

TEST_F(Catalogue, CheckConditionalDataNeverWritesPastTheStructure) {
  Keys keys = defaultKeys();
  keys["session"] = "no";
  boot(keys);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  vp::qelsa::ReplyConfig reply;
  reply.function = 0x45;
  reply.status = 0;
  reply.dataRegister = ECX;
  // 32 bytes of 0xEE headed "$CHKCNDO", more than the 21-byte structure the caller declares.
  reply.data = std::vector<uint8_t>(32, 0xEE); // a firmware answering more than asked
  std::memcpy(reply.data.data(), "$CHKCNDO", 8);
  model().script(reply);
  // "$CHKCNDI", size 21, type 4, format 1, length 5, "1.02a", then guard bytes.
  std::vector<uint8_t> buffer(21 + 8, 0x5A);
  std::memcpy(buffer.data(), "$CHKCNDI", 8);
  buffer[8] = 21;
  buffer[9] = buffer[10] = buffer[11] = 0;
  buffer[12] = 4;
  buffer[13] = 1;
  buffer[14] = 5;
  buffer[15] = 0;
  std::memcpy(buffer.data() + 16, "1.02a", 5);
  EXPECT_EQ(probe_->Z4KCheckConditionalData(buffer.data(), 21), QELSA_SUCCESS);
  EXPECT_EQ(std::memcmp(buffer.data(), "$CHKCNDO", 8), 0);
  // The 8 guard bytes after the declared 21 must stay 0x5A, so the copy-back is limited to the
  // declared size.
  for (size_t i = 21; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0x5A) << i;
}

// One rejected call: how to make it, the code it must return, and console text it must print, if
// any.
struct BadInput {
  const char *label;
  std::function<UINT32(QELSA_PROBE_PROTOCOL &)> call;
  UINT32 result;
  const char *traceText; // or nullptr
};

TEST_F(Catalogue, BadArgumentsReturnWithoutACall) {
  boot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  trace();
  UINT8 b[64] = {};
  UINT32 v = 0;
  const BadInput cases[] = {
      {"10h null", [&](auto &p) { return p.Z4KIsSupportQelsa(nullptr, 512, nullptr, nullptr, nullptr); },
       QELSA_LIB_NULL_PARAMETER, "Parameter is NULL!"},
      {"10h zero size", [&](auto &p) { return p.Z4KIsSupportQelsa(b, 0, nullptr, nullptr, nullptr); },
       QELSA_LIB_INVALID_PARAMETER, "Parameter is invalid!"},
      {"12h zero size", [&](auto &p) { return p.Z4KGetPlatformRomMap(b, 0, b, 8); }, QELSA_LIB_INVALID_PARAMETER,
       "Parameter is invalid!"},
      {"13h short map", [&](auto &p) { return p.Z4KGetBiosRomInfo(0, b, b, 64); }, QELSA_LIB_INVALID_PARAMETER,
       nullptr},
      {"14h null", [&](auto &p) { return p.Z4KDumpBiosRomFromAddr(rom, 16, nullptr); }, QELSA_LIB_NULL_PARAMETER,
       nullptr},
      {"16h flag 2", [&](auto &p) { return p.Z4KFlashComplete(2, 0, b); }, QELSA_LIB_INVALID_PARAMETER, nullptr},
      {"16h action 3", [&](auto &p) { return p.Z4KFlashComplete(0, 3, b); }, QELSA_LIB_INVALID_PARAMETER, nullptr},
      {"16h null", [&](auto &p) { return p.Z4KFlashComplete(0, 0, nullptr); }, QELSA_LIB_NULL_PARAMETER, nullptr},
      {"44h len3 above len2", [&](auto &p) { return p.Z4KPassFlashSettings(b, 8, b, 8, 9); },
       QELSA_LIB_INVALID_PARAMETER, "Parameter is invalid!"},
      {"45h null", [&](auto &p) { return p.Z4KCheckConditionalData(nullptr, 21); }, QELSA_LIB_NULL_PARAMETER,
       "Parameter is NULL!"},
      {"4Ch empty list",
       [&](auto &p) {
         auto list = std::make_unique<Z4K_OEM_SECURE_FLASH_LIST>();
         // An empty list is refused before the size is looked at.
         list->Count = 0;
         return p.Z4KOemSecureFlash(list.get(), &v, 1, nullptr, nullptr);
       },
       QELSA_LIB_INVALID_PARAMETER, "Parameter is invalid!"},
      {"4Ch zero size",
       [&](auto &p) {
         auto list = std::make_unique<Z4K_OEM_SECURE_FLASH_LIST>();
         list->Count = 1;
         UINT32 zero = 0;
         return p.Z4KOemSecureFlash(list.get(), &zero, 1, nullptr, nullptr);
       },
       QELSA_LIB_INVALID_PARAMETER, "Parameter is invalid!"},
      {"4Dh null",
       [&](auto &p) {
         UINT32 l = 0;
         return p.Z4KPassingImageSpecificCheck(nullptr, &l, &v, &v);
       },
       QELSA_LIB_NULL_PARAMETER, nullptr},
      {"4Dh over 64 KiB",
       [&](auto &p) {
         // One byte over the 64 KiB limit.
         UINT32 l = 0x10001;
         return p.Z4KPassingImageSpecificCheck(b, &l, &v, &v);
       },
       QELSA_LIB_INVALID_PARAMETER, "Request image block size (0x10001), max size is 64KB (0x10000)."},
      {"81h no token place", [&](auto &p) { return p.Z4KAuthLock(nullptr); }, QELSA_FUN_NOT_SUPPORTED, nullptr},
      {"84h no token place", [&](auto &p) { return p.Z4KChangeAuth(nullptr, 0, nullptr); }, QELSA_FUN_NOT_SUPPORTED,
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // An unchanged SMI count shows that the check stopped the call before any SMI was raised.
    uint64_t before = model().smiCount();
    // Only the console text added by this case is searched.
    size_t mark = console().size();
    EXPECT_EQ(c.call(*probe_), c.result);
    EXPECT_EQ(model().smiCount(), before);
    if (c.traceText != nullptr) {
      EXPECT_NE(console().find(c.traceText, mark), std::string::npos) << console().substr(mark);
    }
  }
}

} // namespace
} // namespace qelsa_test
