// Packages made by the host package tool, read by the engine's reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineDouble.h"
#include "Tools/PackageTool/PackageTool.h"

#include <Uefi.h>
#include "SglPackageBrick/SglPackage.h"

namespace package::test {

inline std::vector<uint8_t> bytes(const std::string &text) {
  return {text.begin(), text.end()};
}

/// A front-end application stand-in: 512 bytes that hold no tag.
inline std::vector<uint8_t> application() {
  std::vector<uint8_t> app(512);
  for (size_t i = 0; i < app.size(); i++)
    app[i] = static_cast<uint8_t>(i * 7);
  return app;
}

inline void put32(std::vector<uint8_t> &data, size_t at, uint32_t value) {
  std::memcpy(data.data() + at, &value, sizeof(value));
}

inline size_t find(const std::vector<uint8_t> &data, const std::string &text) {
  auto it = std::search(data.begin(), data.end(), text.begin(), text.end());
  return it == data.end() ? std::string::npos : static_cast<size_t>(it - data.begin());
}

} // namespace package::test
