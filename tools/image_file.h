// Image files of rendered frames: PNG (through libpng, where the build has
// it) and binary PAM, both RGBA with 8 or 16 bits per channel and straight
// (unpremultiplied) alpha as the frame holds it.
#pragma once

#include <string>

#include "host/world.h"

namespace imagefile {

enum class Format { kPng, kPam };

// The format that a file name asks for: ".png" or ".pam", in any case.
// False for any other name.
bool FormatOf(const std::string& path, Format* format);

// Whether this build writes PNG files.
bool PngAvailable();

// Writes the frame with `bits` (8 or 16) per channel: channels in 0..1 become
// 0..255 or 0..65535, rounded; values outside are clamped. The file appears
// whole or not at all: it is written under another name in the same folder
// and renamed to `path` when complete, so an earlier file at `path` stays
// untouched on failure. False, with the reason in *error, when the file
// can't be written (a full disk, a file size limit, too little memory).
bool Write(const simhost::World& frame, const std::string& path, Format format, int bits,
           std::string* error);

}  // namespace imagefile
