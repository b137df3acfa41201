// UTF-16 text as the firmware sees it, converted for host-side use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vp {

std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);
/// Reads a NUL-terminated UTF-16 string from firmware memory, at most `limit` units.
std::u16string readCString16(const char16_t *text, size_t limit = 1u << 20);
/// FAT-style case folding used for file names and variable lookups where firmware folds.
char16_t foldCase(char16_t c);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);

} // namespace vp
