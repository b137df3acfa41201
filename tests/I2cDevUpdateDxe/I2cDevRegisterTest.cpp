// Register access of the I2C device updater: page select, then the register
// request; addresses that cannot be expressed are refused before any bus
// traffic.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "I2cDevUpdateDxe.h"

namespace {

// One StartRequest call as the bus saw it: the target address, the bytes of each write operation,
// and the length of each read operation, each list in packet order.
struct Request {
  UINTN address;
  std::vector<std::vector<uint8_t>> writes;
  std::vector<uint32_t> readLengths;
};

// A bus that records every request and answers reads with `answer`.
struct RecordingBus {
  // This must stay the first member, because StartRequest turns the protocol pointer it receives
  // back into the RecordingBus by casting it.
  EFI_I2C_MASTER_PROTOCOL api{};
  std::vector<Request> requests;
  uint8_t answer = 0;
  // Every request returns this value; setting a failure makes every bus call fail.
  EFI_STATUS status = EFI_SUCCESS;

  RecordingBus() { api.StartRequest = &StartRequest; }

  static EFI_STATUS EFIAPI StartRequest(const EFI_I2C_MASTER_PROTOCOL *This, UINTN SlaveAddress,
                                        EFI_I2C_REQUEST_PACKET *Packet, EFI_EVENT Event, EFI_STATUS *I2cStatus) {
    auto *self = reinterpret_cast<RecordingBus *>(const_cast<EFI_I2C_MASTER_PROTOCOL *>(This));
    EXPECT_EQ(Event, nullptr) << "requests are synchronous";
    EXPECT_EQ(I2cStatus, nullptr);
    Request request{SlaveAddress, {}, {}};
    for (UINTN i = 0; i < Packet->OperationCount; ++i) {
      const auto &op = Packet->Operation[i];
      if (op.Flags & I2C_FLAG_READ) {
        request.readLengths.push_back(op.LengthInBytes);
        // Only the first byte of a read buffer is filled, and only on success, so a failing bus
        // leaves the caller's buffer as it was.
        if (self->status == EFI_SUCCESS) {
          op.Buffer[0] = self->answer;
        }
      } else {
        request.writes.emplace_back(op.Buffer, op.Buffer + op.LengthInBytes);
      }
    }
    self->requests.push_back(request);
    return self->status;
  }
};

// An address to try. pageByte is the page with bits 8-11 of the register folded into its low
// nibble, e.g. page 0x30 with register 0x140 gives 0x31.
struct AccessCase {
  const char *label;
  uint8_t page;
  uint16_t reg;
  bool accepted;
  uint8_t pageByte; // what the page select carries when accepted
};

// A register above 0xFF is accepted only when the page's low nibble is free for its high bits, so
// pages 0x31 and 0x01 are refused with such registers. A register needing more than 12 bits is
// always refused.
const AccessCase accessCases[] = {
    {"status register", 0x01, 0x05, true, 0x01},
    {"control register with its page flags", 0x30, 0x140, true, 0x31},
    {"highest register", 0x00, 0xFFF, true, 0x0F},
    {"event enable page", 0xA0, 0x44, true, 0xA0},
    {"flags low nibble set above 0xFF", 0x31, 0x140, false, 0},
    {"default page above 0xFF", 0x01, 0x100, false, 0},
    {"register beyond 12 bits", 0x00, 0x1000, false, 0},
};

class RegisterAccess : public testing::TestWithParam<AccessCase> {};

TEST_P(RegisterAccess, WriteSelectsThePageThenWritesTheRegister) {
  const auto &c = GetParam();
  RecordingBus bus;
  EFI_STATUS status = I2cDevWriteRegister(&bus.api, c.page, c.reg, 0x5A);
  if (!c.accepted) {
    EXPECT_EQ(status, EFI_UNSUPPORTED);
    EXPECT_TRUE(bus.requests.empty()) << "nothing may reach the bus";
    return;
  }
  EXPECT_EQ(status, EFI_SUCCESS);
  ASSERT_EQ(bus.requests.size(), 2u);
  // The page select goes to address 0x47 as register 0x00 carrying the page byte. The register
  // access goes to 0x43 with only the low eight bits of the register.
  EXPECT_EQ(bus.requests[0].address, 0x47u);
  EXPECT_EQ(bus.requests[0].writes, (std::vector<std::vector<uint8_t>>{{0x00, c.pageByte}}));
  EXPECT_EQ(bus.requests[1].address, 0x43u);
  EXPECT_EQ(bus.requests[1].writes, (std::vector<std::vector<uint8_t>>{{static_cast<uint8_t>(c.reg & 0xFF), 0x5A}}));
  EXPECT_TRUE(bus.requests[1].readLengths.empty());
}

TEST_P(RegisterAccess, ReadSelectsThePageThenReadsWithARepeatedStart) {
  const auto &c = GetParam();
  RecordingBus bus;
  bus.answer = 0xC3;
  UINT8 value = 0x11;
  EFI_STATUS status = I2cDevReadRegister(&bus.api, c.page, c.reg, &value);
  if (!c.accepted) {
    EXPECT_EQ(status, EFI_UNSUPPORTED);
    EXPECT_TRUE(bus.requests.empty()) << "nothing may reach the bus";
    EXPECT_EQ(value, 0x11);
    return;
  }
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(value, 0xC3);
  ASSERT_EQ(bus.requests.size(), 2u);
  EXPECT_EQ(bus.requests[0].address, 0x47u);
  EXPECT_EQ(bus.requests[0].writes, (std::vector<std::vector<uint8_t>>{{0x00, c.pageByte}}));
  EXPECT_EQ(bus.requests[1].address, 0x43u);
  // The low register byte is written and one byte is read back within the same request; this is
  // the repeated start the test name refers to.
  EXPECT_EQ(bus.requests[1].writes, (std::vector<std::vector<uint8_t>>{{static_cast<uint8_t>(c.reg & 0xFF)}}));
  EXPECT_EQ(bus.requests[1].readLengths, (std::vector<uint32_t>{1}));
}

// Test names may hold only letters, digits and underscores, so every other character of the label
// becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Addresses, RegisterAccess, testing::ValuesIn(accessCases), [](const auto &info) {
  std::string name = info.param.label;
  for (auto &ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) {
      ch = '_';
    }
  }
  return name;
});

// Every request fails with EFI_NO_RESPONSE. The read must return that status and leave the
// caller's byte at 0x77, and the write must return the same status.
TEST(RegisterAccessFailure, AFailedReadLeavesTheCallersByteAndReturnsTheBusStatus) {
  RecordingBus bus;
  bus.status = EFI_NO_RESPONSE;
  UINT8 value = 0x77;
  EXPECT_EQ(I2cDevReadRegister(&bus.api, 0x01, 0x05, &value), EFI_NO_RESPONSE);
  EXPECT_EQ(value, 0x77);
  EXPECT_EQ(I2cDevWriteRegister(&bus.api, 0x01, 0x05, 0x00), EFI_NO_RESPONSE);
}

} // namespace
