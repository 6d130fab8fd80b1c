// Helpers of the PiPL tests: expected bytes are written out as hex text, one
// property a line, and compared byte by byte with what the build produces.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pipl_test {

using Bytes = std::vector<std::uint8_t>;

// "01 00 0C" -> {1, 0, 12}; anything but hex digit pairs and blanks is a
// fault of the test itself.
inline Bytes Hex(const char* text) {
  Bytes out;
  int hi = -1;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\n') continue;
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) ADD_FAILURE() << "bad hex text near: " << p;
    if (v < 0) return out;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  if (hi >= 0) ADD_FAILURE() << "odd number of hex digits";
  return out;
}

inline std::string HexOf(const Bytes& b, std::size_t from, std::size_t count) {
  std::string s;
  char buf[4];
  for (std::size_t i = from; i < b.size() && i < from + count; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", b[i]);
    s += buf;
  }
  return s;
}

// Names the first differing offset and shows the bytes around it.
inline ::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
  const std::size_t n = expected.size() < actual.size() ? expected.size() : actual.size();
  std::size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  if (i == n && expected.size() == actual.size()) return ::testing::AssertionSuccess();
  const std::size_t from = i >= 8 ? i - 8 : 0;
  return ::testing::AssertionFailure()
         << "first difference at offset " << i << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected from " << from << ": " << HexOf(expected, from, 24)
         << "\n  actual   from " << from << ": " << HexOf(actual, from, 24);
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file the build wrote for a plug-in, when the test knows where it is.
inline std::string BuiltFile(const char* plugin) {
#ifdef QV_PIPL_DIR
  return std::string(QV_PIPL_DIR) + "/" + plugin + ".pipl";
#else
  (void)plugin;
  return std::string();
#endif
}

}  // namespace pipl_test
