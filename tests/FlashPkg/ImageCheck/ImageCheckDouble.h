// Stand-ins for what the image checks call outside themselves: the engine's
// console and log (recorded in order), the key presses (scripted), and the
// firmware's 45h and 4Dh answers (scripted per test).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imagecheck::test {

/// What the firmware answers to one 4Dh call.
struct Answer4D {
  uint32_t status = 0;
  uint32_t nextLength = 0;
  uint32_t address = 0;
  uint32_t permission = 0;
};

/// An area of the whole ROM map (1Eh).
struct WholeArea {
  uint8_t type = 0;
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t attributes = 0;
};

struct Record {
  std::vector<std::string> traces; // "leave <text>" and log lines, in order
  std::string messages;            // every ShowMessage text
  std::deque<char16_t> keys;       // next key presses; ' ' when empty
  unsigned keyWaits = 0;

  // 45h
  uint32_t status45 = 0;
  std::vector<uint8_t> reply45; // written over the request when status45 is 0
  std::vector<std::vector<uint8_t>> requests45;

  // 4Dh
  std::function<Answer4D(std::span<const uint8_t>)> answer4D;
  std::vector<std::vector<uint8_t>> blocks4D;

  // 17h: fills the engine's region records from the input; none: the call fails.
  std::function<bool(std::span<const uint8_t>)> regionMaps;
  std::vector<std::vector<uint8_t>> inputs17;

  // 1Eh, 1Fh and 14h for the content comparison; the flash ends at 4 GiB.
  std::optional<std::vector<WholeArea>> wholeMap;
  std::vector<uint8_t> flash;
  std::vector<uint32_t> hookPoints;
  std::vector<std::pair<uint32_t, uint32_t>> reads; // address, size

  // 41h: the platform answers the PFAT query.
  bool pfatPlatform = false;

  void clear() { *this = Record{}; }
  bool traced(const std::string &text) const;
};

Record &record();

} // namespace imagecheck::test
