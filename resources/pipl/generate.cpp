// Writes the PiPL bytes of one effect to a file; run at build time, on the
// build machine, for every Windows plug-in file.
//
// Built once per effect with QV_PIPL_EFFECT_HEADER (the header declaring the
// effect description) and QV_PIPL_EFFECT (its type) defined.
#include <cstdio>
#include <exception>
#include <fstream>

#include "resources/pipl/pipl.h"
#include QV_PIPL_EFFECT_HEADER

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pipl\n", argv[0]);
    return 2;
  }
  try {
    const pipl::Bytes bytes = pipl::Build<QV_PIPL_EFFECT>();
    {
      std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (out) return 0;
    }
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
  }
  std::remove(argv[1]);
  return 1;
}
