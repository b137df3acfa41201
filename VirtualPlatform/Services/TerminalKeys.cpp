#include "VirtualPlatform/Services/TerminalKeys.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "VirtualPlatform/Services/Text.h"

namespace vp {

namespace {

constexpr char escape = '\x1b';
constexpr char controlSequence = '[';
constexpr char singleShift = 'O'; // cursor keys in application mode, F1..F4
constexpr unsigned char deleteByte = 0x7F;
constexpr unsigned char firstPrintable = 0x20;
constexpr size_t readChunk = 256;

// The last byte of "ESC [ ... X" or "ESC O X", whatever parameters precede it.
constexpr std::pair<char, std::string_view> finalKeys[] = {
    {'A', "UP"},  {'B', "DOWN"}, {'C', "RIGHT"}, {'D', "LEFT"}, {'H', "HOME"},
    {'F', "END"}, {'P', "F1"},   {'Q', "F2"},    {'R', "F3"},   {'S', "F4"},
};

// "ESC [ N ~": the number N.
constexpr std::pair<unsigned, std::string_view> numberedKeys[] = {
    {1, "HOME"}, {3, "DEL"}, {4, "END"},  {5, "PGUP"}, {6, "PGDN"}, {7, "HOME"}, {8, "END"},
    {11, "F1"},  {12, "F2"}, {13, "F3"},  {14, "F4"},  {15, "F5"},  {17, "F6"},  {18, "F7"},
    {19, "F8"},  {20, "F9"}, {21, "F10"}, {23, "F11"}, {24, "F12"},
};

template <class Table, class Value> std::optional<ScriptedKey> lookUp(const Table &table, Value value) {
  for (const auto &[code, name] : table) {
    if (code == value) {
      return namedKey(name);
    }
  }
  return std::nullopt;
}

/// Length of the escape sequence at the start of `text` (which begins with ESC), 0 while it is
/// incomplete, and the key it stands for (none for an unknown sequence).
size_t escapeSequence(std::string_view text, std::optional<ScriptedKey> &key) {
  key.reset();
  if (text.size() < 2) {
    return 0;
  }
  if (text[1] == singleShift) {
    if (text.size() < 3) {
      return 0;
    }
    key = lookUp(finalKeys, text[2]);
    return 3;
  }
  if (text[1] != controlSequence) {
    key = namedKey("ESC"); // Esc followed by an ordinary key (or Alt+key): Esc, then the key
    return 1;
  }
  size_t at = 2;
  unsigned number = 0;
  bool firstParameter = true;
  while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x3F) {
    if (text[at] == ';') {
      firstParameter = false;
    } else if (firstParameter && text[at] >= '0' && text[at] <= '9' && number < 1000) {
      number = number * 10 + static_cast<unsigned>(text[at] - '0');
    }
    ++at;
  }
  if (at >= text.size()) {
    return 0;
  }
  char last = text[at];
  if (last < 0x40 || last > 0x7E) {
    return at; // not a control sequence after all: drop what was read of it
  }
  key = last == '~' ? lookUp(numberedKeys, number) : lookUp(finalKeys, last);
  return at + 1;
}

/// Length of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte).
size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  return lead >= 0xC0 ? 2 : 1;
}

std::optional<ScriptedKey> controlKey(unsigned char byte) {
  switch (byte) {
  case '\r':
  case '\n':
    return namedKey("ENTER");
  case '\b':
  case deleteByte:
    return namedKey("BS");
  case '\t':
    return namedKey("TAB");
  default:
    return std::nullopt;
  }
}

// Where a signal finds the settings to put back before the process ends.
int gRawFd = -1;
termios gSavedSettings{};

void restoreAndReraise(int signal) {
  if (gRawFd >= 0) {
    tcsetattr(gRawFd, TCSANOW, &gSavedSettings);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr std::array restoredSignals = {SIGINT, SIGTERM, SIGHUP};

} // namespace

std::vector<ScriptedKey> decodeTerminalKeys(std::string &pending, bool flush) {
  std::vector<ScriptedKey> keys;
  size_t at = 0;
  while (at < pending.size()) {
    std::string_view rest(pending.data() + at, pending.size() - at);
    auto byte = static_cast<unsigned char>(rest[0]);
    if (byte == static_cast<unsigned char>(escape)) {
      std::optional<ScriptedKey> key;
      size_t used = escapeSequence(rest, key);
      if (used == 0) {
        if (!flush) {
          break;
        }
        key = namedKey("ESC");
        used = 1;
      }
      if (key) {
        keys.push_back(*key);
      }
      at += used;
      continue;
    }
    if (byte < firstPrintable || byte == deleteByte) {
      if (auto key = controlKey(byte)) {
        keys.push_back(*key);
      }
      ++at;
      // A terminal that sends CR LF for Enter gives one Enter.
      if (byte == '\r' && at < pending.size() && pending[at] == '\n') {
        ++at;
      }
      continue;
    }
    size_t length = utf8Length(byte);
    if (length > rest.size() && !flush) {
      break;
    }
    length = std::min(length, rest.size());
    std::u16string text = toUtf16(rest.substr(0, length));
    // One key carries one UTF-16 unit: characters beyond the basic plane are dropped.
    if (text.size() == 1 && text[0] >= firstPrintable) {
      keys.push_back(ScriptedKey{0, text[0]});
    }
    at += length;
  }
  pending.erase(0, at);
  return keys;
}

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) {
    open_ = false;
    return;
  }
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  gRawFd = fd_;
  gSavedSettings = saved_;
  for (int signal : restoredSignals) {
    std::signal(signal, &restoreAndReraise);
  }
  tcsetattr(fd_, TCSANOW, &raw);
}

TerminalKeys::~TerminalKeys() {
  if (gRawFd == fd_) {
    tcsetattr(fd_, TCSANOW, &saved_);
    for (int signal : restoredSignals) {
      std::signal(signal, SIG_DFL);
    }
    gRawFd = -1;
  }
}

bool TerminalKeys::readAvailable(int waitMs) {
  pollfd waiting{fd_, POLLIN, 0};
  int ready = ::poll(&waiting, 1, waitMs);
  if (ready <= 0) {
    return false;
  }
  char bytes[readChunk];
  ssize_t got = ::read(fd_, bytes, sizeof bytes);
  if (got <= 0) {
    // Hang-up or end of input: nobody is left to type.
    open_ = got < 0 && errno == EINTR;
    return false;
  }
  pending_.append(bytes, static_cast<size_t>(got));
  return true;
}

bool TerminalKeys::poll(std::deque<ScriptedKey> &keys, int waitMs) {
  if (!open_) {
    return false;
  }
  readAvailable(waitMs);
  auto decoded = decodeTerminalKeys(pending_, false);
  // An escape sequence cut short: its rest follows at once, or the ESC was the Esc key.
  if (!pending_.empty() && !readAvailable(escapeWaitMs)) {
    auto rest = decodeTerminalKeys(pending_, true);
    decoded.insert(decoded.end(), rest.begin(), rest.end());
  } else if (!pending_.empty()) {
    auto rest = decodeTerminalKeys(pending_, false);
    decoded.insert(decoded.end(), rest.begin(), rest.end());
  }
  keys.insert(keys.end(), decoded.begin(), decoded.end());
  return open_;
}

} // namespace vp
