/*
 * Writes a rendered frame as a PAM or PNG image with 8 or 16 bits per channel. Write checks the
 * depth and format first. WritePam or WritePng then builds one buffer of big-endian RGBA rows
 * through Rows and sends it through a PendingFile, which writes under a temporary name beside the
 * target and renames it over the target only on Commit. A failure before Commit leaves the
 * temporary file to PendingFile's destructor, which closes and removes it. Running out of memory
 * below Write becomes an error message rather than an exception.
 */
#include "tools/image_file.h"

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/synthetic.h"

#ifdef QV_HAVE_PNG
#include <png.h>
#endif

namespace imagefile {
namespace {

// The frame's rows as RGBA samples, 16-bit ones big-endian (as both formats
// store them).
std::vector<unsigned char> Rows(const simhost::World& w, int bits) {
  // Each sample is scaled to maxval. At 16 bits it takes two bytes, high byte first, so 0x1234 is
  // stored as 0x12 then 0x34.
  const long maxval = bits == 16 ? 65535L : 255L;
  const size_t bytes = size_t(bits / 8);
  // Four samples per pixel, filled row by row from the top: a 3x2 frame at 16 bits needs 3*2*4*2 =
  // 48 bytes.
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
  // Reads errno, so it must be called right after the failing call, before anything else can
  // change errno.
  return "can't write " + path + ": " + std::strerror(errno);
}

// A file that takes its final name only once it is whole: it is written under
// a new name in the same folder (so that the rename stays within one file
// system), renamed over `path` by Commit(), and removed if anything fails
// before. An earlier file at `path` stays as it was until the rename.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (file_ != nullptr) std::fclose(file_);
    // If a temporary name is still held here, Commit never succeeded. The partial file is deleted
    // and any earlier file at path_ is left alone.
    if (!temp_.empty()) std::remove(temp_.c_str());
  }

  // The open file, or null with the reason in *error.
  std::FILE* Open(std::string* error) {
    const long pid = long(
#ifdef _WIN32
        _getpid()
#else
        getpid()
#endif
    );
    // The name carries the process id and, after the first try, a counter: for pid 4242 the tries
    // are "out.png.part4242", then "out.png.part4242-1", up to "-99".
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name =
          path_ + ".part" + std::to_string(pid) + (attempt ? "-" + std::to_string(attempt) : "");
#ifdef _WIN32
      const int fd =
          _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
      // O_EXCL makes the open fail rather than reuse a file that already exists under that name.
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
      if (fd < 0) {
        // Only a name clash moves on to the next name; any other failure ends the search at once.
        if (errno == EEXIST) continue;
        *error = Reason(path_);
        return nullptr;
      }
      // Recorded before fdopen, so the destructor removes the created file even if wrapping it in
      // a stream fails.
      temp_ = name;
#ifdef _WIN32
      file_ = _fdopen(fd, "wb");
#else
      file_ = fdopen(fd, "wb");
#endif
      if (file_ == nullptr) {
        *error = Reason(path_);
#ifdef _WIN32
        // The descriptor is closed here because no stream owns it; the destructor removes the
        // empty file later.
        _close(fd);
#else
        close(fd);
#endif
      }
      return file_;
    }
    *error = "can't write " + path_ + ": no free name for the file being written beside it";
    return nullptr;
  }

  // Closes the file and gives it its final name. False, with the reason in
  // *error, when the last bytes can't be written or the rename fails; the
  // file is removed then.
  bool Commit(std::string* error) {
    // Closing flushes the stream's buffer, so a full disk may show up only here rather than in the
    // earlier writes.
    const int closed = std::fclose(file_);
    // Cleared so the destructor doesn't close the stream a second time.
    file_ = nullptr;
    if (closed != 0) {
      *error = Reason(path_);
      return false;
    }
#ifdef _WIN32
    if (!MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      *error = "can't write " + path_ + ": the finished file could not replace it (error " +
               std::to_string(GetLastError()) + ")";
      return false;
    }
#else
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
      *error = Reason(path_);
      return false;
    }
#endif
    // Reached only after a successful rename. On every failure above, temp_ stays set, so the
    // destructor removes the temporary file.
    temp_.clear();
    return true;
  }

 private:
  // path_ is the final name. temp_ is the temporary one, empty until Open creates it and again
  // after Commit.
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
};

bool WritePam(const simhost::World& w, const std::string& path, int bits, std::string* error) {
  // Built before the file is opened, so running out of memory here leaves no temporary file
  // behind.
  const std::vector<unsigned char> data = Rows(w, bits);
  PendingFile out(path);
  std::FILE* f = out.Open(error);
  if (f == nullptr) return false;
  // The header gives four channels and the same maxval that Rows used; the raw sample bytes follow
  // it.
  const bool ok = std::fprintf(f,
                               "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL %d\nTUPLTYPE RGB_ALPHA\n"
                               "ENDHDR\n",
                               int(w.width()), int(w.height()), bits == 16 ? 65535 : 255) > 0 &&
                  std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // Returning without Commit lets the destructor delete the partial file.
  if (!ok) {
    *error = Reason(path);
    return false;
  }
  return out.Commit(error);
}

#ifdef QV_HAVE_PNG
struct PngError {
  // OnPngError fills this with libpng's message, cut to 199 characters. An empty text after a
  // failure means libpng reported none.
  char text[200];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", message);
  // Jumps back to the setjmp in EncodePng, which then returns false.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The part that libpng may leave through longjmp: it holds nothing that
// needs destroying, and changes no variable that is read after the jump.
bool EncodePng(png_structp png, png_infop info, std::FILE* f, png_uint_32 width, png_uint_32 height,
               int bits, png_bytepp rows) {
  // setjmp returns nonzero here when OnPngError jumps back.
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
  // Bytes per row: a width of 3 at 16 bits gives 3*4*2 = 24. The row pointers point into data,
  // which must outlive the encoding.
  const size_t stride = size_t(w.width()) * 4 * size_t(bits / 8);
  std::vector<png_bytep> rows(size_t(w.height()));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = data.data() + y * stride;

  PendingFile out(path);
  std::FILE* f = out.Open(error);
  if (f == nullptr) return false;
  PngError pngError{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Cleared so that any errno shown in the message comes from this encoding.
  errno = 0;
  bool ok = info != nullptr && EncodePng(png, info, f, png_uint_32(w.width()),
                                         png_uint_32(w.height()), bits, rows.data());
  if (!ok)
    *error = "can't write " + path + ": " +
             (pngError.text[0] != '\0' ? pngError.text : "libpng could not start") +
             (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : "");
  // The libpng structures are freed on both paths, before the rename.
  png_destroy_write_struct(&png, &info);
  // Commit runs only after a successful encode; otherwise the destructor removes the temporary
  // file.
  return ok && out.Commit(error);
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

// *format is left unchanged when the name has neither suffix.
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
  // Checked first, because Rows and both writers rely on bits being 8 or 16.
  if (bits != 8 && bits != 16) {
    *error = "image files have 8 or 16 bits per channel";
    return false;
  }
#ifndef QV_HAVE_PNG
  if (format == Format::kPng) {
    *error = "this build writes no PNG files (built without libpng): name a .pam file";
    return false;
  }
#endif
  // Covers allocations in Rows, the row table and the strings. The message gives the frame size,
  // for example "its 1920x1080 16-bit pixels".
  try {
#ifdef QV_HAVE_PNG
    if (format == Format::kPng) return WritePng(frame, path, bits, error);
#endif
    return WritePam(frame, path, bits, error);
  } catch (const std::bad_alloc&) {
    *error = "can't write " + path + ": not enough memory for its " +
             std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " " +
             std::to_string(bits) + "-bit pixels";
    return false;
  }
}

}  // namespace imagefile
