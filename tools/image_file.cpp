#include "tools/image_file.h"

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/synthetic.h"

#ifdef QV_HAVE_PNG
#include <png.h>
#endif

namespace imagefile {
namespace {

// The frame's rows as RGBA samples, 16-bit ones big-endian (as both formats
// store them).
std::vector<unsigned char> Rows(const simhost::World& w, int bits) {
  const long maxval = bits == 16 ? 65535L : 255L;
  const size_t bytes = size_t(bits / 8);
  std::vector<unsigned char> data(size_t(w.width()) * size_t(w.height()) * 4 * bytes);
  size_t at = 0;
  for (A_long y = 0; y < w.height(); ++y)
    for (A_long x = 0; x < w.width(); ++x) {
      unsigned c[4];
      synth::DisplayRgba(w, x, y, maxval, c);
      for (unsigned v : c) {
        if (bytes == 2) data[at++] = static_cast<unsigned char>(v >> 8);
        data[at++] = static_cast<unsigned char>(v & 0xFF);
      }
    }
  return data;
}

std::string Reason(const std::string& path) {
  return "can't write " + path + ": " + std::strerror(errno);
}

bool WritePam(const simhost::World& w, const std::string& path, int bits, std::string* error) {
  const std::vector<unsigned char> data = Rows(w, bits);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = Reason(path);
    return false;
  }
  bool ok = std::fprintf(f,
                         "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL %d\nTUPLTYPE RGB_ALPHA\n"
                         "ENDHDR\n",
                         int(w.width()), int(w.height()), bits == 16 ? 65535 : 255) > 0;
  ok = ok && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (!ok) *error = Reason(path);
  if (std::fclose(f) != 0 && ok) {
    *error = Reason(path);
    ok = false;
  }
  return ok;
}

#ifdef QV_HAVE_PNG
struct PngError {
  char text[200];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The part that libpng may leave through longjmp: it holds nothing that
// needs destroying, and changes no variable that is read after the jump.
bool EncodePng(png_structp png, png_infop info, std::FILE* f, png_uint_32 width, png_uint_32 height,
               int bits, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool WritePng(const simhost::World& w, const std::string& path, int bits, std::string* error) {
  std::vector<unsigned char> data = Rows(w, bits);
  const size_t stride = size_t(w.width()) * 4 * size_t(bits / 8);
  std::vector<png_bytep> rows(size_t(w.height()));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = data.data() + y * stride;

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = Reason(path);
    return false;
  }
  PngError pngError{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr && EncodePng(png, info, f, png_uint_32(w.width()),
                                         png_uint_32(w.height()), bits, rows.data());
  if (!ok)
    *error = "can't write " + path + ": " +
             (pngError.text[0] != '\0' ? pngError.text : "libpng could not start");
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0 && ok) {
    *error = Reason(path);
    ok = false;
  }
  return ok;
}
#endif

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

bool FormatOf(const std::string& path, Format* format) {
  if (EndsWith(path, ".png")) {
    *format = Format::kPng;
    return true;
  }
  if (EndsWith(path, ".pam")) {
    *format = Format::kPam;
    return true;
  }
  return false;
}

bool PngAvailable() {
#ifdef QV_HAVE_PNG
  return true;
#else
  return false;
#endif
}

bool Write(const simhost::World& frame, const std::string& path, Format format, int bits,
           std::string* error) {
  if (bits != 8 && bits != 16) {
    *error = "image files have 8 or 16 bits per channel";
    return false;
  }
  if (format == Format::kPam) return WritePam(frame, path, bits, error);
#ifdef QV_HAVE_PNG
  return WritePng(frame, path, bits, error);
#else
  *error = "this build writes no PNG files (built without libpng): name a .pam file";
  return false;
#endif
}

}  // namespace imagefile
