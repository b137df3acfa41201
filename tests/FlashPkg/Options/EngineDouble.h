// Stand-in for the engine's console and log layer, so the option and
// configuration code can be driven without the whole engine: trace lines, log
// lines, key waits and log set-ups are recorded in order.
#pragma once

#include <string>
#include <vector>

namespace options::test {

struct LogLine {
  unsigned level;
  std::string text;
};

struct EngineRecord {
  std::vector<std::string> traces; // "enter LoadOption", "leave LoadOption"
  std::vector<LogLine> log;
  unsigned keyWaits = 0;
  unsigned logSetups = 0;
  void clear() { *this = EngineRecord{}; }
  /// Log lines of one level joined in order.
  std::string logText(unsigned level) const;
};

EngineRecord &engine();

} // namespace options::test
