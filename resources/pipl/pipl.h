// The PiPL resource of a Windows plug-in file: the property list through which
// the host finds the plug-in and learns its kind, name, category, entry point,
// API version, effect version, global output flags and match name.
//
// The bytes are built from the same constants of the effect description that
// GlobalSetup reports (E::kMyVersion, E::kOutFlags, E::kOutFlags2) and that
// PluginDataEntryFunction registers (E::kName, E::kCategory, E::kMatchName), so
// the resource and the plug-in's answers cannot drift apart.
//
// Layout: every number little-endian; a four-character code is the 32-bit
// number whose most significant byte is its first character (so 'eFKT' is
// stored as 54 4B 46 65). A 10-byte header (marker 1 as 16 bits, list version
// 0, property count) is followed by the properties, each as vendor '8BIM',
// key, id 0, data length, the data, and uncounted zero bytes up to the next
// multiple of 4 counted from the start of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_api/effect_api.h"

namespace pipl {

using Bytes = std::vector<std::uint8_t>;

// The exported entry point of the 64-bit Windows code.
constexpr const char* kEntryPoint = "EffectMain";
// Version of the property-list format ('ePVR').
constexpr std::uint16_t kPiplVersionMajor = 2;
constexpr std::uint16_t kPiplVersionMinor = 0;

// What the resource says about one effect.
struct Identity {
  const char* name;
  const char* category;
  const char* matchName;
  std::uint32_t myVersion;
  std::uint32_t outFlags;   // After Effects out_flags
  std::uint32_t outFlags2;  // After Effects out_flags2
};

inline void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutU32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFFu));
  }
}

inline std::uint32_t FourCC(const char code[4]) {
  return PF_FourCC(code[0], code[1], code[2], code[3]);
}

inline void PadTo4(Bytes& out, std::size_t from) {
  while ((out.size() - from) % 4 != 0) out.push_back(0);
}

// One byte of length, the characters, then counted zero bytes up to a
// multiple of 4.
inline Bytes LengthByteText(const char* text) {
  const std::size_t n = std::strlen(text);
  if (n > 255) throw std::length_error(std::string("PiPL text longer than 255: ") + text);
  Bytes data;
  data.push_back(static_cast<std::uint8_t>(n));
  data.insert(data.end(), text, text + n);
  PadTo4(data, 0);
  return data;
}

// The characters, a zero byte, then counted zero bytes up to a multiple of 4.
inline Bytes TerminatedText(const char* text) {
  Bytes data(text, text + std::strlen(text));
  data.push_back(0);
  PadTo4(data, 0);
  return data;
}

inline Bytes Number32(std::uint32_t v) {
  Bytes data;
  PutU32(data, v);
  return data;
}

inline Bytes TwoNumbers16(std::uint16_t major, std::uint16_t minor) {
  Bytes data;
  PutU16(data, major);
  PutU16(data, minor);
  return data;
}

// One property; the padding after the data is not counted in its length.
inline void PutProperty(Bytes& out, const char key[4], const Bytes& data) {
  PutU32(out, FourCC("8BIM"));
  PutU32(out, FourCC(key));
  PutU32(out, 0);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), data.begin(), data.end());
  PadTo4(out, start);
}

inline Bytes Build(const Identity& id) {
  struct Property {
    const char* key;
    Bytes data;
  };
  Bytes info;
  PutU16(info, 0);
  const Property props[] = {
      {"kind", Number32(PF_Kind_EFFECT)},
      {"name", LengthByteText(id.name)},
      {"catg", LengthByteText(id.category)},
      {"8664", TerminatedText(kEntryPoint)},
      {"ePVR", TwoNumbers16(kPiplVersionMajor, kPiplVersionMinor)},
      {"eSVR", TwoNumbers16(static_cast<std::uint16_t>(PF_PLUG_IN_VERSION),
                            static_cast<std::uint16_t>(PF_PLUG_IN_SUBVERS))},
      {"eVER", Number32(id.myVersion)},
      {"eINF", info},
      {"eGLO", Number32(id.outFlags)},
      {"eGL2", Number32(id.outFlags2)},
      {"eMNA", LengthByteText(id.matchName)},
      {"aeFL", Number32(static_cast<std::uint32_t>(PF_REGISTRATION_RESERVED_INFO))},
  };
  Bytes out;
  PutU16(out, 1);  // resource marker
  PutU32(out, 0);  // property-list version
  PutU32(out, static_cast<std::uint32_t>(sizeof(props) / sizeof(props[0])));
  for (const Property& p : props) PutProperty(out, p.key, p.data);
  return out;
}

// The identity of an effect description (see shell/effect.h).
template <class E>
Identity IdentityOf() {
  return Identity{E::kName,
                  E::kCategory,
                  E::kMatchName,
                  static_cast<std::uint32_t>(E::kMyVersion),
                  static_cast<std::uint32_t>(E::kOutFlags),
                  static_cast<std::uint32_t>(E::kOutFlags2)};
}

template <class E>
Bytes Build() {
  return Build(IdentityOf<E>());
}

}  // namespace pipl
