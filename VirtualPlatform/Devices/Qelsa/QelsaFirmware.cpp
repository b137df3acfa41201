/*
 * Serves the firmware's SMI calls to a modelled flash and its sessions. handleSmi takes a call
 * only when AL equals commandValue. It may replace the registers with the parameter block, runs
 * dispatch, and then writes the results back to the block, the CPU or both, keeping a CallRecord.
 * dispatch checks, in order, lost power, the unsupported list, injected faults, scripted replies
 * and the session gate before the handler. All handlers share currentRom_, the fault counters in
 * faults_ and the session token. attach must run before install and before any call, because both
 * use machine_.
 */
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp::qelsa {

namespace {

// Indices into Registers, in the same EAX..EDI order as ReplyConfig's registers array.
constexpr int eax = 0, ebx = 1, ecx = 2, edx = 3, esi = 4, edi = 5;

// The parameter block: size 72, then EAX..EDI as 64-bit slots from offset 8.
constexpr uint32_t paramBlockSize = 72;
// Byte offset of the first slot: EAX sits at 8, EBX at 16 and so on up to EDI at 48. Only these
// six slots are read or written.
constexpr uint32_t paramSlots = 8;
// Vendor GUID under which install stores the QelsaParamBuffer variable.
constexpr EFI_GUID paramGuid = {0x92e59835, 0x5f42, 0x4e0b, {0x9a, 0x84, 0x47, 0xc7, 0x81, 0x0e, 0xa8, 0x06}};

// Data blocks of the functions served for real.
constexpr uint32_t identifySize = 512;
constexpr uint32_t platformAreaSize = 320;
constexpr uint32_t versionOffset = 64;
constexpr uint32_t extAreaSize = 256;
constexpr uint32_t partInfoSize = 72;
// With mapTerminator set, romInfo writes only this many bytes of block map. Otherwise it fills
// blockMapFull.
constexpr uint32_t blockMapContract = 120; // what every caller provides
constexpr uint32_t blockMapFull = 256;
// Room of each of romMap's two lists, unless the private list is cut short by where the protected
// list starts.
constexpr uint32_t romMapListSize = 2304;
constexpr uint32_t completionSize = 13;
constexpr uint8_t completeShutdown = 1, completeReboot = 2;
// regionTable looks at no more than this many request bytes when deciding whether an image was
// given.
constexpr uint32_t regionRequestSize = 4096; // the descriptor area of an image
constexpr uint32_t regionMapSize = 256;      // one list of the 17h reply
constexpr uint32_t regionEntrySize = 10;
constexpr uint32_t wholeMapSize = 4096;
// Type, start, size and attributes. In 4096 bytes that fits 315 entries plus the FFh terminator at
// byte 4095.
constexpr uint32_t wholeEntrySize = 13;
// EDI value of a 50h call that carries no chunk of its own.
constexpr uint32_t noImageData = 0xFFFFFFFF;
constexpr uint8_t verdictFailed = 0x01;

// The function number travels in AH. AL holds commandValue on entry and the status on return.
uint8_t functionOf(const Registers &r) {
  return static_cast<uint8_t>(r[eax] >> 8);
}
// Only AL changes; AH and the upper half of EAX keep what the caller put there.
void setStatus(Registers &r, uint8_t status) {
  r[eax] = (r[eax] & ~0xFFu) | status;
}
void setAh(Registers &r, uint8_t ah) {
  r[eax] = (r[eax] & ~0xFF00u) | (uint32_t{ah} << 8);
}

// Little-endian stores; put32 splits the value into two 16-bit halves.
void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
// Writes UTF-16LE units and stops at maxUnits. No terminator is written, so the zeroed buffer
// supplies it.
void putText(std::vector<uint8_t> &b, size_t at, const std::u16string &text, size_t maxUnits) {
  for (size_t i = 0; i < text.size() && i < maxUnits; ++i)
    put16(b, at + 2 * i, text[i]);
}
// Returns false instead of comparing past the end when the buffer is too short.
bool startsWith(const std::vector<uint8_t> &b, size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// Formats up to limit bytes as space-separated lowercase hex. For example, {ABh,01h,02h} with
// limit 2 gives "ab 01 ...".
std::string hex(const std::vector<uint8_t> &bytes, size_t limit) {
  std::string out;
  char cell[4];
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
    out += (i ? " " : "") + std::string(cell);
  }
  if (bytes.size() > limit)
    out += " ...";
  return out;
}

// The version data table a firmware carries in its own flash: "$BVDT", then
// the version field ("$" and the text, 25 bytes) at 13 and the model field
// (26 bytes) at 38.
constexpr std::string_view bvdtSignature = "$BVDT";
// Offsets are relative to the start of "$BVDT".
constexpr size_t bvdtVersionAt = 13, bvdtVersionBytes = 25;
constexpr size_t bvdtModelAt = 38, bvdtModelBytes = 26;

struct FlashIdentity {
  std::u16string model;
  std::u16string version;
};

/// A "$"-marked text field, up to its NUL; none without the mark.
std::optional<std::u16string> markedField(std::span<const uint8_t> field) {
  // Widens each byte to one UTF-16 unit. A field holding "$1.02" followed by NUL yields u"1.02",
  // and a field without the leading "$" yields nothing.
  if (field.empty() || field[0] != '$')
    return std::nullopt;
  std::u16string text;
  for (size_t i = 1; i < field.size() && field[i] != 0; ++i)
    text.push_back(field[i]);
  return text;
}

/// Model and version from the first version data table in the part, when it has a well-formed one.
std::optional<FlashIdentity> identityInFlash(std::span<const uint8_t> part) {
  // Only the first "$BVDT" counts. A later well-formed table is never looked at when the first one
  // is cut short or unmarked.
  auto found = std::search(part.begin(), part.end(),
                           std::boyer_moore_horspool_searcher(bvdtSignature.begin(), bvdtSignature.end()));
  size_t at = static_cast<size_t>(found - part.begin());
  // The table must have 64 bytes (38 + 26) from its start. When nothing is found, at equals the
  // part size and the difference is 0.
  if (found == part.end() || part.size() - at < bvdtModelAt + bvdtModelBytes)
    return std::nullopt;
  auto version = markedField(part.subspan(at + bvdtVersionAt, bvdtVersionBytes));
  auto model = markedField(part.subspan(at + bvdtModelAt, bvdtModelBytes));
  if (!version || !model)
    return std::nullopt;
  return FlashIdentity{*model, *version};
}

// Code n means 64 KiB << n for n up to 11; for example, 16 MiB gives 8. Any other size gives FFh.
uint8_t sizeCodeFor(uint64_t size) {
  for (uint8_t code = 0; code <= 11; ++code)
    if ((uint64_t{0x10000} << code) == size)
      return code;
  return 0xFF;
}

} // namespace

// Each configured fault starts with a use count of 0. reset never touches these counts, so a spent
// fault stays spent across boots.
QelsaFirmware::QelsaFirmware(QelsaConfig config) : Device("qelsa"), config_(std::move(config)) {
  for (const auto &fault : config_.faults)
    faults_.push_back({fault, 0});
}

void QelsaFirmware::attach(Machine &machine) {
  machine_ = &machine;
  auto &memory = machine.memory();
  // A buffer need not be a whole number of pages: the pages it touches are kept from the allocator.
  auto pages = [](uint64_t size) { return (size + 0xFFF) & ~uint64_t{0xFFF}; };
  if (config_.commandSize != 0)
    memory.reserve(config_.commandAddress, pages(config_.commandSize), 0, "qelsa command buffer");
  if (config_.imageSize != 0)
    memory.reserve(config_.imageAddress, pages(config_.imageSize), 0, "qelsa image buffer");
  if (config_.paramAddress != 0)
    memory.reserve(config_.paramAddress, 0x1000, 0, "qelsa parameter block");
  // With no block runs, the part is 64 KiB blocks. A 16 MiB part gives one run of 256 blocks.
  auto blocks = config_.flash.blocks;
  if (blocks.empty())
    blocks.push_back({0x10000, static_cast<uint32_t>(config_.flash.size / 0x10000)});
  for (unsigned rom = 0; rom < config_.flash.roms; ++rom) {
    auto &blob = machine.persistent().blobs[romBlob(rom)];
    // A ROM's persistent blob survives boots as long as its size matches the configured flash
    // size. Only a mismatch, such as a first boot, refills it.
    if (blob.size() != config_.flash.size)
      initialContents(blob, config_.flash, rom);
    // The non-SPI layout applies only to ROM 1, and only with the part selector on and non-SPI
    // runs given. Every other ROM uses the common runs.
    bool nonSpi = config_.flash.partSelector && rom == 1 && !config_.flash.nonSpiBlocks.empty();
    flash_.push_back(std::make_unique<QelsaFlashPart>(blob, nonSpi ? config_.flash.nonSpiBlocks : blocks, config_.flash,
                                                      machine.clock()));
  }
  powerOnUpdates();
  // At power-on the firmware knows itself from the table in the flash it runs from: after a
  // flash and a reset it reports the new image's model and version.
  if (auto identity = identityInFlash(flash_.at(config_.flash.currentRom)->contents())) {
    config_.model = identity->model;
    config_.biosVersion = identity->version;
  }
  mapFlashWindow(machine);
}

// Clears only the per-boot dialogue state. Flash contents, fault counters, call records,
// completions, hook points and the token seed carry over.
void QelsaFirmware::reset() {
  currentRom_ = config_.flash.currentRom;
  powerLost_ = false;
  chunksExpected_ = chunksReceived_ = 0;
  handedImage_.clear();
  imageBlocks_.clear();
  imageAsk_ = 0;
  imageAwaiting_ = imageDecided_ = imageSignatureSeen_ = false;
  pendingAction_ = 0;
  conditions_.clear();
  ecNextBlock_ = 0;
  ecOffset_ = 0;
  ecActions_.clear();
  ecPendingAction_ = 0;
  capsule_.clear();
  capsuleVerdicts_.clear();
  factoryRestores_ = 0;
  token_ = 0;
  level_ = 0;
  pfat_.announced = 0; // the packages taken stay on record, as the flash keeps what they wrote
  update32h_ = {};
}

// Installs the SMI handler first, then the OEM password service. The parameter block and its
// variable exist only when paramAddress is set.
void QelsaFirmware::install(Firmware &firmware) {
  firmware_ = &firmware;
  firmware.setSmiHandler([this](Registers &registers) { handleSmi(registers); });
  installOemPassword(firmware);
  if (config_.paramAddress == 0)
    return;
  // The page is zeroed, so its size header reads 0 and readParamBlock ignores it until the caller
  // writes 72 there.
  std::memset(machine_->memory().at(config_.paramAddress, 0x1000), 0, 0x1000);
  // The variable holds the block address as a little-endian dword, padded with zeros to
  // paramVariableSize. With a size below 4, only the low bytes of the address survive the resize.
  std::vector<uint8_t> data(std::max<uint32_t>(config_.paramVariableSize, 4), 0);
  std::vector<uint8_t> address(4);
  put32(address, 0, config_.paramAddress);
  std::copy(address.begin(), address.end(), data.begin());
  data.resize(config_.paramVariableSize);
  firmware.variables().put(u"QelsaParamBuffer", paramGuid,
                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, std::move(data));
}

// A fault added while running starts unused, like the configured ones.
void QelsaFirmware::addFault(FaultConfig fault) {
  faults_.push_back({fault, 0});
}

void QelsaFirmware::script(ReplyConfig reply) {
  // Any earlier reply for the same function is dropped, so each function has at most one scripted
  // reply.
  std::erase_if(config_.replies, [&](const ReplyConfig &r) { return r.function == reply.function; });
  config_.replies.push_back(std::move(reply));
}

std::vector<CallRecord> QelsaFirmware::callsTo(uint8_t function) const {
  std::vector<CallRecord> out;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
               [&](const CallRecord &r) { return r.function == function; });
  return out;
}

uint64_t QelsaFirmware::callCount(uint8_t function) const {
  auto it = perFunction_.find(function);
  return it == perFunction_.end() ? 0 : it->second;
}

// Sums the counters of every ROM part, so the totals do not say which part was used.
FlashCounters QelsaFirmware::flashCounters() const {
  FlashCounters sum;
  for (const auto &part : flash_) {
    const auto &c = part->counters();
    sum.bytesRead += c.bytesRead;
    sum.bytesWritten += c.bytesWritten;
    sum.bytesErased += c.bytesErased;
    sum.blockErases += c.blockErases;
    sum.writes += c.writes;
    sum.busyNs += c.busyNs;
  }
  return sum;
}

// Builds one trace line: the function, the final AL, the input and output registers, and each
// guest access with up to 16 bytes. The bytes are present only when an Smi trace was on during the
// call.
std::string QelsaFirmware::describe(const CallRecord &record) {
  char head[160];
  const auto &i = record.in;
  const auto &o = record.out;
  std::snprintf(head, sizeof head, "qelsa %02xh al=0x%02x%s in ebx=0x%08x ecx=0x%08x esi=0x%08x edi=0x%08x",
                record.function, o[eax] & 0xFF, record.viaParamBlock ? " (param)" : "", i[ebx], i[ecx], i[esi], i[edi]);
  std::string line = head;
  std::snprintf(head, sizeof head, " out ebx=0x%08x ecx=0x%08x edx=0x%08x esi=0x%08x edi=0x%08x", o[ebx], o[ecx],
                o[edx], o[esi], o[edi]);
  line += head;
  for (const auto &access : record.accesses) {
    std::snprintf(head, sizeof head, "; %s 0x%08x+%u: ", access.write ? "wrote" : "read", access.address,
                  access.length);
    line += head + hex(access.bytes, 16);
  }
  return line;
}

// The OEM password service sees every SMI first. The handler works on a copy of the registers so
// that, in parameter-block-only mode, the CPU keeps its own values. current_ points at the local
// record only while dispatch runs, so accesses made outside a call are not recorded.
bool QelsaFirmware::handleSmi(Registers &cpu) {
  if (oemPasswordSmi(cpu))
    return true;
  if ((cpu[eax] & 0xFF) != commandValue)
    return false;
  ++smis_;
  CallRecord record;
  current_ = &record;
  Registers r = cpu;
  // record.in is taken after this step, so it shows the registers the call actually ran with,
  // whether they came from the CPU or from the block.
  record.viaParamBlock = readParamBlock(r);
  record.in = r;
  record.function = functionOf(r);
  ++perFunction_[record.function];
  record.securityLevel = level_;
  dispatch(record.function, r);
  record.out = r;
  if (record.viaParamBlock)
    writeParamBlock(r);
  if (!(record.viaParamBlock && config_.paramOnly))
    cpu = r;
  current_ = nullptr;
  if (machine_->trace().wants(TraceKind::Note))
    machine_->trace().note(describe(record));
  calls_.push_back(std::move(record));
  return true;
}

// Used only when the block's first dword is exactly 72. Each 64-bit slot is cut to its low 32
// bits.
bool QelsaFirmware::readParamBlock(Registers &r) {
  if (config_.paramAddress == 0)
    return false;
  auto &memory = machine_->memory();
  if (memory.read<uint32_t>(config_.paramAddress) != paramBlockSize)
    return false;
  for (size_t index = 0; index < 6; ++index)
    r[index] = static_cast<uint32_t>(memory.read<uint64_t>(config_.paramAddress + paramSlots + 8 * index));
  return true;
}

// Writes the six results back zero-extended to 64 bits, in the same slots they were read from.
void QelsaFirmware::writeParamBlock(const Registers &r) {
  auto &memory = machine_->memory();
  for (size_t index = 0; index < 6; ++index)
    memory.write<uint64_t>(config_.paramAddress + paramSlots + 8 * index, r[index]);
}

// Returns a copy of guest memory and records the access against the current call, if any.
std::vector<uint8_t> QelsaFirmware::guestRead(uint32_t address, uint32_t length) {
  auto bytes = machine_->memory().bytes(address, length);
  recordAccess(false, address, bytes);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Records after copying, so the trace shows the bytes actually written.
void QelsaFirmware::guestWrite(uint32_t address, const std::vector<uint8_t> &data) {
  auto bytes = machine_->memory().bytes(address, data.size());
  std::copy(data.begin(), data.end(), bytes.begin());
  recordAccess(true, address, bytes);
}

// Keeps the address and length of every access, but copies at most GuestAccess::keptBytes bytes,
// and only when an Smi trace is wanted.
void QelsaFirmware::recordAccess(bool write, uint32_t address, std::span<const uint8_t> bytes) {
  if (current_ == nullptr)
    return;
  GuestAccess access{write, address, static_cast<uint32_t>(bytes.size()), {}};
  // Copies of guest memory cost as much as the call itself: only a trace wants them.
  if (machine_->trace().wants(TraceKind::Smi))
    access.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min<size_t>(bytes.size(), GuestAccess::keptBytes)));
  current_->accesses.push_back(std::move(access));
}

// Returns the first entry in list order whose kind matches and whose function is unset or equal to
// this one, and which is not spent. A count of 2 matches the first two calls and skips the third.
// With consume false the use count is left alone.
const QelsaFirmware::FaultState *QelsaFirmware::fault(FaultKind kind, uint8_t function, bool consume) {
  for (auto &state : faults_) {
    const auto &f = state.fault;
    if (f.kind != kind || (f.function && *f.function != function))
      continue;
    if (f.count != 0 && state.used >= f.count)
      continue;
    if (consume)
      ++state.used;
    return &state;
  }
  return nullptr;
}

// Half-open overlap test in 64 bits, so address + length cannot wrap. A lock on [1000h, 2000h)
// catches a read of 20h bytes at FF0h. Lock faults apply whatever their function or count.
bool QelsaFirmware::regionLocked(uint64_t address, uint64_t length) const {
  for (const auto &state : faults_) {
    const auto &f = state.fault;
    if (f.kind == FaultKind::Lock && address < uint64_t{f.address} + f.size && f.address < address + length)
      return true;
  }
  return false;
}

// The first matching kind wins, in this order, and it consumes one use. Later kinds are not
// counted for that call.
bool QelsaFirmware::applyFaults(uint8_t function, Registers &r) {
  if (fault(FaultKind::Unsupported, function, true))
    return true; // AL stays 0xEF
  if (const auto *failing = fault(FaultKind::Fail, function, true)) {
    setStatus(r, failing->fault.status);
    return true;
  }
  if (fault(FaultKind::Relock, function, true)) {
    setStatus(r, statusRelock);
    return true;
  }
  return false;
}

// The data goes out first, at the input value of the named register plus the offset. Only after
// that are EBX..EDI replaced, and then AH, then AL.
bool QelsaFirmware::applyScript(uint8_t function, Registers &r) {
  auto it = std::find_if(config_.replies.begin(), config_.replies.end(),
                         [&](const ReplyConfig &reply) { return reply.function == function; });
  if (it == config_.replies.end())
    return false;
  if (!it->data.empty())
    guestWrite(r[it->dataRegister] + it->dataOffset, it->data);
  for (size_t index = 1; index < 6; ++index)
    if (it->registers[index])
      r[index] = *it->registers[index];
  if (it->ah)
    setAh(r, *it->ah);
  if (it->status)
    setStatus(r, *it->status);
  return true;
}

// While a session is locked, the other functions must carry its token; each
// served call hands out the next one.
bool QelsaFirmware::sessionGate(uint8_t function, Registers &r) {
  // Session management calls 80h–84h pass without a token.
  if (function >= 0x80 && function <= 0x84)
    return true;
  // With no session locked, EBX must carry signature unless sessions are off; otherwise the call
  // is refused with statusRelock.
  if (token_ == 0)
    return r[ebx] == signature || !config_.session ? true : (setStatus(r, statusRelock), false);
  if (r[ebx] != token_) {
    setStatus(r, statusRelock);
    return false;
  }
  return true;
}

// A 32-bit linear congruential step that wraps modulo 2^32. It skips 0 and signature, because
// those stand for "no session" and "unlocked" in sessionGate and changeAuth.
uint32_t QelsaFirmware::nextToken() {
  do {
    tokenSeed_ = tokenSeed_ * 1103515245u + 12345u;
  } while (tokenSeed_ == 0 || tokenSeed_ == signature);
  return tokenSeed_;
}

void QelsaFirmware::dispatch(uint8_t function, Registers &r) {
  if (powerLost_)
    return; // nothing answers until the machine is reset
  // Listed functions return before faults or scripts, so AL keeps commandValue.
  if (std::find(config_.unsupported.begin(), config_.unsupported.end(), function) != config_.unsupported.end())
    return;
  takeRequest(function, r);
  // Faults and scripted replies answer before the session gate, so they need no token and do not
  // rotate it.
  if (applyFaults(function, r) || applyScript(function, r))
    return;
  if (!sessionGate(function, r))
    return;
  switch (function) {
  case 0x10:
    identify(r);
    break;
  case 0x11:
    platformInfo(r);
    break;
  case 0x12:
    romMap(r);
    break;
  case 0x13:
    romInfo(r);
    break;
  case 0x14:
    readRom(r);
    break;
  case 0x15:
    writeRom(r);
    break;
  case 0x16:
    flashComplete(r);
    break;
  case 0x17:
    regionTable(r);
    break;
  case 0x1E:
    wholeRomMap(r);
    break;
  case 0x1F:
    hookPoint(r);
    break;
  case 0x45:
    conditionalData(r);
    break;
  case 0x4D:
    imageCheck(r);
    break;
  case 0x50:
    passImage(r);
    break;
  case 0x51:
    writeImage(r);
    break;
  case 0x54:
    romIndex(r);
    break;
  case 0x80:
    authStatus(r);
    break;
  case 0x81:
    authLock(r);
    break;
  case 0x82:
    authUnlock(r);
    break;
  case 0x83:
    reservedMemory(r);
    break;
  case 0x84:
    changeAuth(r);
    break;
  case 0x41:
    extraData(r);
    break;
  case 0x42:
    extraDataWrite(r);
    break;
  case 0x32:
    update32h(r);
    break;
  case 0x44:
    if (!config_.oemFlash.common)
      return;
    commonFlashCheck(r);
    break;
  case 0x4C:
    if (!config_.oemFlash.secure)
      return;
    oemSecureFlash(r);
    break;
  default:
    if (!serveEcOrSecure(function, r))
      return; // not implemented: AL unchanged
  }
  // A served session call hands out the next token.
  if (token_ != 0 && function < 0x80 && (r[eax] & 0xFF) != commandValue) {
    // Rotates only when the handler wrote a status, so a failure status rotates it too. A handler
    // that leaves AL as commandValue, such as hookPoint with hooks off, leaves the token as it is.
    // Calls 44h and 4Ch that return early skip this step altogether.
    token_ = nextToken();
    r[ebx] = token_;
  }
}

// The caller's 512-byte buffer must carry "$VER" at 0 and "$QELSA" at 9. The whole buffer is then
// zeroed and refilled: AC, battery, limit, two dwords and the customer id occupy bytes 0–12.
void QelsaFirmware::identify(Registers &r) {
  auto buffer = guestRead(r[edi], identifySize);
  if (!startsWith(buffer, 0, "$VER") || !startsWith(buffer, 9, "$QELSA")) {
    setStatus(r, statusFailed);
    return;
  }
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  buffer[0] = config_.acOnline;
  buffer[1] = config_.battery;
  buffer[2] = config_.batteryLimit;
  put32(buffer, 3, config_.value1);
  put32(buffer, 7, config_.value2);
  put16(buffer, 11, config_.customerId);
  if (config_.commandFilter) {
    size_t at = config_.commandFilterOffset;
    std::memcpy(buffer.data() + at, "$CMDFILT", 8);
    // The length counts the 12-byte header. For example, 4 filter bytes at offset 64 give length
    // 16 at 72, with the data at 76–79.
    put32(buffer, at + 8, static_cast<uint32_t>(12 + config_.commandFilter->size()));
    std::copy(config_.commandFilter->begin(), config_.commandFilter->end(), buffer.begin() + at + 12);
  }
  guestWrite(r[edi], buffer);
  setAh(r, config_.identifyAh);
  // Only CX takes the interface version; the upper half of ECX stays as the caller set it.
  r[ecx] = (r[ecx] & 0xFFFF0000u) | config_.version;
  setStatus(r, statusSuccess);
}

// The model goes at 0 in up to 31 units and the version at 64 in up to 127 units. That ends at
// byte 318, within the 320-byte area.
void QelsaFirmware::platformInfo(Registers &r) {
  std::vector<uint8_t> area(platformAreaSize, 0);
  putText(area, 0, config_.model, 31);
  putText(area, versionOffset, config_.biosVersion, 127);
  guestWrite(r[edi], area);
  auto ext = guestRead(r[esi], extAreaSize);
  // Extended information only answers the caller's "$BUFFER_" request.
  if (config_.extendedInfo && startsWith(ext, 0, "$BUFFER_") && get32(ext, 8) >= extAreaSize) {
    // Each entry is a type byte, a length dword of 64 and 64 bytes of text, with the count at 8.
    // With both entries present, the count is 2 and they sit at 12 and 81, ending at 150.
    std::vector<uint8_t> reply(extAreaSize, 0);
    std::memcpy(reply.data(), "$EXTINFO", 8);
    uint32_t count = 0;
    size_t at = 12;
    if (!config_.versionSuffix.empty()) {
      reply[at] = 2;
      put32(reply, at + 1, 64);
      putText(reply, at + 5, config_.versionSuffix, 31);
      at += 5 + 64;
      ++count;
    }
    if (!config_.extraText1.empty() || !config_.extraText2.empty()) {
      reply[at] = 5;
      put32(reply, at + 1, 64);
      putText(reply, at + 5, config_.extraText1, 15);
      putText(reply, at + 5 + 32, config_.extraText2, 15);
      at += 5 + 64;
      ++count;
    }
    put32(reply, 8, count);
    guestWrite(r[esi], reply);
  }
  setAh(r, config_.modelFlags);
  // ECX is replaced whole, not only its low bytes.
  r[ecx] = config_.extraFlags;
  setStatus(r, statusSuccess);
}

// When EDI lies above ESI, the gap limits the private list. For example, ESI 1000h and EDI 1400h
// give 1024 bytes; otherwise each list gets 2304 bytes.
void QelsaFirmware::romMap(Registers &r) {
  // The private list ends where the protected list starts when that is closer.
  uint32_t privateRoom = r[edi] > r[esi] ? std::min(r[edi] - r[esi], romMapListSize) : romMapListSize;
  std::vector<uint8_t> privateList(privateRoom, 0);
  std::vector<uint8_t> protectedList(romMapListSize, 0);
  size_t p = 0, q = 0;
  for (const auto &region : config_.regions) {
    // The +1 keeps room for the FFh terminator. Regions that no longer fit are left out without
    // any error.
    if (region.isPrivate && p + 8 + 1 <= privateList.size()) {
      put32(privateList, p, region.start);
      put32(privateList, p + 4, region.size);
      p += 8;
    } else if (!region.isPrivate && q + 9 + 1 <= protectedList.size()) {
      protectedList[q] = region.type;
      put32(protectedList, q + 1, region.start);
      put32(protectedList, q + 5, region.size);
      q += 9;
    }
  }
  privateList[p] = 0xFF;
  protectedList[q] = 0xFF;
  guestWrite(r[esi], privateList);
  guestWrite(r[edi], protectedList);
  setStatus(r, statusSuccess);
}

void QelsaFirmware::romInfo(Registers &r) {
  // CL names the part the later reads and writes go to: 1 SPI, 2 non-SPI, 0 the current one.
  uint8_t selector = static_cast<uint8_t>(r[ecx]);
  // Without the part selector, CL is ignored. A value above 2 fails before currentRom_ changes.
  if (config_.flash.partSelector && selector != 0) {
    if (selector > 2) {
      setStatus(r, statusFailed);
      return;
    }
    currentRom_ = selector - 1u;
  }
  auto &part = flash(currentRom_);
  std::vector<uint8_t> info(partInfoSize, 0);
  // FFh means the size is not a power-of-two code, and the exact byte count then goes at offset
  // 68.
  uint8_t code = config_.flash.sizeCode.value_or(sizeCodeFor(part.size()));
  info[0] = code;
  if (code == 0xFF)
    put32(info, 68, static_cast<uint32_t>(part.size()));
  guestWrite(r[edi], info);
  size_t room = config_.flash.mapTerminator ? blockMapContract : blockMapFull;
  std::vector<uint8_t> map(room, 0);
  size_t at = 0;
  // Each entry is the block size in 256-byte units and the block count. A run of 256 blocks of 64
  // KiB gives 0100h, 0100h. With the terminator on, at most 29 runs fit, leaving the end marker at
  // 116.
  for (const auto &run : part.blocks()) {
    if (at + 4 + (config_.flash.mapTerminator ? 4 : 0) > room)
      break;
    put16(map, at, run.size / 256);
    put16(map, at + 2, run.count);
    at += 4;
  }
  if (config_.flash.mapTerminator) {
    put16(map, at, 0xFFFF);
  } else {
    // No end marker: the rest of the area holds more (single 64 KiB) entries.
    for (; at + 4 <= room; at += 4) {
      // Each filler entry is one 64 KiB block, since 100h units of 256 bytes make 64 KiB.
      put16(map, at, 0x100);
      put16(map, at + 2, 1);
    }
  }
  guestWrite(r[esi], map);
  setStatus(r, statusSuccess);
}

// ECX is the length and EDI the absolute flash address. The part reads straight into guest memory
// at ESI, and FlipBits faults then change the bytes already delivered.
void QelsaFirmware::readRom(Registers &r) {
  auto &part = flash(currentRom_);
  uint32_t size = r[ecx], address = r[edi];
  if (size == 0 || !part.covers(address, size)) {
    setStatus(r, statusFailed);
    return;
  }
  if (regionLocked(address, size)) {
    setStatus(r, statusRegionLocked);
    return;
  }
  // Straight into the caller's block: the one copy a real read makes.
  auto data = machine_->memory().bytes(r[esi], size);
  part.read(address - part.base(), data);
  for (auto &state : faults_) {
    const auto &f = state.fault;
    if (f.kind != FaultKind::FlipBits || (f.count != 0 && state.used >= f.count))
      continue;
    bool hit = false;
    // Only the overlap of the read with the fault range is flipped. A read that touches the range
    // uses up one count, however many bytes it flips.
    for (uint64_t at = std::max<uint64_t>(address, f.address);
         at < std::min<uint64_t>(uint64_t{address} + size, uint64_t{f.address} + f.size); ++at) {
      data[at - address] ^= f.mask;
      hit = true;
    }
    state.used += hit ? 1 : 0;
  }
  // Recorded as a write, because the firmware filled guest memory.
  recordAccess(true, r[esi], data);
  setStatus(r, statusSuccess);
}

void QelsaFirmware::writeRom(Registers &r) {
  auto &part = flash(currentRom_);
  uint32_t size = r[ecx], address = r[edi];
  // EDX's upper 16 bits equal to 1 force the write even when the contents already match.
  bool force = (r[edx] >> 16) == 1;
  if (size == 0 || !part.covers(address, size)) {
    setStatus(r, statusFailed);
    return;
  }
  if (regionLocked(address, size)) {
    setStatus(r, statusRegionLocked);
    return;
  }
  auto data = guestRead(r[esi], size);
  uint64_t offset = address - part.base();
  if (!force && part.unchanged(offset, data)) {
    setStatus(r, statusUnchanged);
    return;
  }
  // A silent write skips the flash but still reports success and counts as a written block for
  // power-loss faults.
  if (!fault(FaultKind::SilentWrite, 0x15, true))
    part.write(offset, data);
  setStatus(r, statusSuccess);
  blockWritten();
}

// A power-loss fault counts written blocks; at its count the machine goes dark, once.
void QelsaFirmware::blockWritten() {
  for (auto &state : faults_) {
    if (state.fault.kind != FaultKind::PowerLoss || state.used > state.fault.count)
      continue;
    if (++state.used == state.fault.count) {
      powerLost_ = true;
      ++state.used; // spent: the next boot has power
    }
  }
}

void QelsaFirmware::regionTable(Registers &r) {
  uint32_t requestSize = r[ecx];
  // ESI holds the request and ECX its size. The reply must start right after the request, at EDI.
  if (requestSize == 0 || r[edi] != r[esi] + requestSize) {
    setStatus(r, statusFailed);
    return;
  }
  auto request = guestRead(r[esi], std::min(requestSize, regionRequestSize));
  // An all-zero request area counts as no image.
  bool imageGiven = std::any_of(request.begin(), request.end(), [](uint8_t b) { return b != 0; });
  auto layout = config_.descriptor;
  // The default layout is one region of type 1 over the whole current part, with access 1.
  if (layout.empty())
    layout.push_back({1, 0, static_cast<uint32_t>(flash(currentRom_).size()), 1, true, std::nullopt});
  std::vector<uint8_t> reply(2 * regionMapSize, 0);
  // Lists are 256 bytes of 10-byte entries: type, offset, size, access. At most 25 entries fit,
  // leaving the FFh terminator at byte 250.
  auto fill = [&](size_t base, bool image) {
    size_t at = base;
    for (const auto &entry : layout) {
      if (at + regionEntrySize + 1 > base + regionMapSize)
        break;
      if (image && !entry.inImage)
        continue;
      reply[at] = entry.type;
      put32(reply, at + 1, entry.offset);
      put32(reply, at + 5, entry.size);
      // A differing access byte shows only in the image list.
      reply[at + 9] = image && entry.imageAccess ? *entry.imageAccess : entry.access;
      at += regionEntrySize;
    }
    reply[at] = 0xFF;
  };
  fill(0, false);
  // The model reads no descriptor: an image is taken to carry the platform's
  // layout, less the entries the profile keeps out of it.
  if (imageGiven)
    fill(regionMapSize, true);
  else
    reply[regionMapSize] = 0xFF;
  guestWrite(r[edi], reply);
  setStatus(r, statusSuccess);
}

void QelsaFirmware::wholeRomMap(Registers &r) {
  std::vector<uint8_t> map(wholeMapSize, 0);
  std::vector<AreaConfig> areas = config_.areas;
  // Without configured areas, regions are used instead: private ones get type FEh and every entry
  // gets attributes 0.
  if (areas.empty())
    for (const auto &region : config_.regions)
      areas.push_back({region.isPrivate ? uint8_t{0xFE} : region.type, region.start, region.size, 0});
  size_t at = 0;
  for (const auto &area : areas) {
    if (at + wholeEntrySize + 1 > map.size())
      break;
    map[at] = area.type;
    put32(map, at + 1, area.start);
    put32(map, at + 5, area.size);
    put32(map, at + 9, area.attributes);
    at += wholeEntrySize;
  }
  map[at] = 0xFF;
  guestWrite(r[edi], map);
  setStatus(r, statusSuccess);
}

// 50h: with no data, ECX announces the chunk count (or, once announced, the
// image waits in the reserved image buffer); with data, one chunk arrives.
// After a whole image has arrived, the next announcement starts a new one.
// The verdict goes back in CL, the range to write in EDI (start) and ESI (length).
void QelsaFirmware::passImage(Registers &r) {
  uint32_t size = r[ecx];
  bool complete = chunksExpected_ != 0 && chunksReceived_ >= chunksExpected_;
  // An announcement is accepted only before any count has been set or after the previous image is
  // complete. A count of 0 fails.
  if (r[edi] == noImageData && (chunksExpected_ == 0 || complete)) {
    if (size == 0) {
      setStatus(r, statusFailed);
      return;
    }
    chunksExpected_ = size;
    chunksReceived_ = 0;
    handedImage_.clear();
  } else if (r[edi] == noImageData) {
    // The image size comes from ECX and must fit the reserved image buffer. The whole image then
    // counts as arrived at once, however many chunks were announced.
    if (config_.imageSize == 0 || size > config_.imageSize || chunksReceived_ >= chunksExpected_) {
      setStatus(r, statusFailed);
      return;
    }
    auto bytes = machine_->memory().bytes(config_.imageAddress, size);
    handedImage_.assign(bytes.begin(), bytes.end());
    chunksReceived_ = chunksExpected_;
  } else {
    // A chunk beyond the announced count fails. Chunks are appended in the order they arrive.
    if (size == 0 || chunksReceived_ >= chunksExpected_) {
      setStatus(r, statusFailed);
      return;
    }
    auto chunk = guestRead(r[edi], size);
    handedImage_.insert(handedImage_.end(), chunk.begin(), chunk.end());
    ++chunksReceived_;
  }
  auto &part = flash(currentRom_);
  // The range to write is aligned to the end of the part. For a 16 MiB part and a 4 MiB image, EDI
  // is the part base plus 12 MiB and ESI is 4 MiB. This answer is also given after each partial
  // chunk.
  uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(handedImage_.size(), part.size()));
  r[ecx] = config_.signatureFails ? verdictFailed : 0;
  r[edi] = static_cast<uint32_t>(part.base() + part.size() - length);
  r[esi] = length;
  setStatus(r, statusSuccess);
}

// 51h: ESI = offset in the handed-over image, ECX = size, EDI = ROM address.
void QelsaFirmware::writeImage(Registers &r) {
  auto &part = flash(currentRom_);
  uint32_t offset = r[esi], size = r[ecx], address = r[edi];
  // Needs a complete image, and the requested slice must lie within both the handed image and the
  // part.
  if (chunksExpected_ == 0 || chunksReceived_ < chunksExpected_ || size == 0 || !part.covers(address, size) ||
      uint64_t{offset} + size > handedImage_.size()) {
    setStatus(r, statusFailed);
    return;
  }
  if (config_.signatureFails) {
    setStatus(r, verdictFailed);
    return;
  }
  if (regionLocked(address, size)) {
    setStatus(r, statusRegionLocked);
    return;
  }
  // The Continue fault is answered before the unchanged check and counts no written block.
  if (fault(FaultKind::Continue, 0x51, true)) {
    r[ecx] = (r[ecx] & ~0xFFu) | 1;
    setStatus(r, statusSuccess);
    return;
  }
  std::span<const uint8_t> data(handedImage_.data() + offset, size);
  // Unlike 15h, this call has no force flag, so identical contents always answer statusUnchanged.
  if (part.unchanged(address - part.base(), data)) {
    setStatus(r, statusUnchanged);
    return;
  }
  if (!fault(FaultKind::SilentWrite, 0x51, true))
    part.write(address - part.base(), data);
  // CL 0 tells the caller that no reissue is needed, unlike the Continue fault's 1.
  r[ecx] &= ~0xFFu;
  setStatus(r, statusSuccess);
  blockWritten();
}

void QelsaFirmware::flashComplete(Registers &r) {
  auto record = guestRead(r[esi], completionSize);
  // The record must start with "$FINISHI" and state its length of 13 at offset 8. Its last byte
  // goes into the completion together with CH and CL.
  if (!startsWith(record, 0, "$FINISHI") || get32(record, 8) != completionSize) {
    setStatus(r, statusFailed);
    return;
  }
  Completion done{static_cast<uint8_t>(r[ecx] >> 8), static_cast<uint8_t>(r[ecx]), record[12]};
  completions_.push_back(done);
  setStatus(r, statusSuccess);
  // The action is not taken here. returnedToFirmware takes it once the tool hands control back.
  if (config_.performCompletion)
    pendingAction_ = done.action;
}

void QelsaFirmware::returnedToFirmware() {
  // The action asked for with 16h is taken once the tool has handed control back.
  // The EC's follow-up action counts too; a shutdown asked by either wins over a reboot.
  bool shutdown = pendingAction_ == completeShutdown || ecPendingAction_ == completeShutdown;
  // Otherwise the larger code wins, so a reboot beats none.
  uint8_t action = shutdown ? completeShutdown : std::max(pendingAction_, ecPendingAction_);
  // When both sources ask for the same action, the line names 16h.
  std::string by = action == pendingAction_ ? "flash complete (16h)" : "EC update (20h)";
  // Both are cleared before the throw, so the next return to firmware does not repeat the action.
  // When neither is set, nothing happens.
  pendingAction_ = 0;
  ecPendingAction_ = 0;
  if (action == completeShutdown)
    throw BootEnded{ResetType::Shutdown, by + ": shutdown"};
  if (action == completeReboot)
    throw BootEnded{ResetType::Cold, by + ": reboot"};
}

void QelsaFirmware::hookPoint(Registers &r) {
  if (!config_.hooks)
    return;
  // ECX is recorded as the hook point identifier.
  hookPoints_.push_back(r[ecx]);
  setStatus(r, statusSuccess);
}

void QelsaFirmware::romIndex(Registers &r) {
  // With bit 7 set, bits 0–2 select a ROM that must exist.
  if ((r[ecx] & 0x80) != 0) {
    unsigned index = r[ecx] & 0x07;
    if (index >= flash_.size()) {
      setStatus(r, statusFailed);
      return;
    }
    currentRom_ = index;
  } else {
    // Otherwise the ROM count goes in bits 4 and up and the current ROM in the low bits; two ROMs
    // with ROM 1 current give 21h.
    r[ecx] = static_cast<uint32_t>(flash_.size() << 4) | currentRom_;
  }
  setStatus(r, statusSuccess);
}

void QelsaFirmware::authStatus(Registers &r) {
  if (!config_.session)
    return;
  // ECX reports the level mask that changeAuth accepts.
  r[ecx] = config_.levels;
  setStatus(r, config_.lockedByOther ? statusLocked : statusSuccess);
}

void QelsaFirmware::authLock(Registers &r) {
  if (!config_.session)
    return;
  // Locking again while already locked succeeds as long as EBX carries signature, and it replaces
  // the token.
  if (config_.lockedByOther || r[ebx] != signature) {
    setStatus(r, statusLocked);
    return;
  }
  token_ = nextToken();
  level_ = 0;
  r[ebx] = token_;
  setStatus(r, statusSuccess);
}

void QelsaFirmware::authUnlock(Registers &r) {
  if (!config_.session)
    return;
  // Unlocking checks no token.
  if (config_.foreignToken) {
    // Another program's session: its token comes back and nothing is unlocked.
    r[ebx] = *config_.foreignToken;
  } else {
    token_ = 0;
    level_ = 0;
    r[ebx] = signature;
  }
  setStatus(r, statusSuccess);
}

void QelsaFirmware::reservedMemory(Registers &r) {
  // With no command buffer configured, 83h leaves AL unchanged.
  if (config_.commandSize == 0)
    return;
  if (const auto *failing = fault(FaultKind::NoCommandBuffer, 0x83, true)) {
    setStatus(r, failing->fault.status);
    return;
  }
  // The override replaces only the reported command address. The image buffer and the sizes are
  // reported as configured.
  r[ecx] = config_.reportedCommandAddress.value_or(config_.commandAddress);
  r[edx] = config_.commandSize;
  r[esi] = config_.imageAddress;
  r[edi] = config_.imageSize;
  setStatus(r, statusSuccess);
}

void QelsaFirmware::changeAuth(Registers &r) {
  if (!config_.session)
    return;
  // When the call fails, EBX carries back the value that was expected.
  uint32_t expected = token_ != 0 ? token_ : signature;
  if (r[ebx] != expected) {
    setStatus(r, statusRelock);
    r[ebx] = expected;
    return;
  }
  uint32_t level = r[ecx];
  // The level must be 0 or a single bit of levels. With 14h, 04h and 10h pass, 14h fails for
  // having two bits, and 08h fails because it is not offered.
  if (level != 0 && ((config_.levels & level) != level || (level & (level - 1)) != 0)) {
    setStatus(r, statusBadLevel);
    return;
  }
  level_ = level;
  if (token_ != 0) {
    token_ = nextToken();
    r[ebx] = token_;
  }
  setStatus(r, statusSuccess);
}

} // namespace vp::qelsa
