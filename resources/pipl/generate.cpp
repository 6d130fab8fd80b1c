// Writes what the build needs to know about one effect, taken from its
// identity (the constants that GlobalSetup reports and
// PluginDataEntryFunction registers); run at build time, on the build
// machine, for every plug-in file (see cmake/QvPlugin.cmake).
//
//   --identity FILE  three lines: name=<name>, match_name=<match name> and
//                    version=<major>.<minor>; the macOS bundle's Info.plist
//                    and the scripts' checks are made from them
//   --pipl FILE      the PiPL bytes (resources/pipl/pipl.h)
//
// Built once per effect with QV_EFFECT_HEADER (the effect's settings header)
// and QV_EFFECT (the struct of the effect's identity declared there) defined.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/pipl/pipl.h"
#include QV_EFFECT_HEADER

namespace {

// A name goes on one line of the identity file.
std::string Line(const char* key, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20) {
      throw std::invalid_argument(std::string("control character in the effect's ") + key);
    }
  }
  return std::string(key) + "=" + text + "\n";
}

template <class E>
std::string Identity() {
  return Line("name", E::kName) + Line("match_name", E::kMatchName) +
         "version=" + std::to_string(static_cast<long>(E::kVersionMajor)) + "." +
         std::to_string(static_cast<long>(E::kVersionMinor)) + "\n";
}

bool Write(const char* path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const char* identityPath = nullptr;
  const char* piplPath = nullptr;
  bool usage = argc < 3 || argc % 2 != 1;
  for (int i = 1; !usage && i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--identity") == 0) {
      identityPath = argv[i + 1];
    } else if (std::strcmp(argv[i], "--pipl") == 0) {
      piplPath = argv[i + 1];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: %s [--identity FILE] [--pipl FILE]\n", argv[0]);
    return 2;
  }
  std::vector<const char*> written;
  try {
    if (identityPath != nullptr) {
      const std::string text = Identity<QV_EFFECT>();
      written.push_back(identityPath);
      if (!Write(identityPath, text.data(), text.size())) {
        throw std::runtime_error(std::string("cannot write ") + identityPath);
      }
    }
    if (piplPath != nullptr) {
      const pipl::Bytes bytes = pipl::Build<QV_EFFECT>();
      written.push_back(piplPath);
      if (!Write(piplPath, bytes.data(), bytes.size())) {
        throw std::runtime_error(std::string("cannot write ") + piplPath);
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
  }
  for (const char* path : written) std::remove(path);
  return 1;
}
