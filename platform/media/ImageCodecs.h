#pragma once
// The file-format halves of Image: decoders to cairo surfaces and encoders
// from them. Internal to the media library.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media/Image.h"

namespace vond::platform::codecs {

// Each returns a new ARGB32 surface (premultiplied) or nullptr with *error set.
cairo_surface_t* decodeJpeg(std::string_view bytes, const ImageDecodeOptions& o, std::string* error);
cairo_surface_t* decodePng(std::string_view bytes, const ImageDecodeOptions& o, std::string* error);
cairo_surface_t* decodeGif(std::string_view bytes, const ImageDecodeOptions& o, std::string* error);
cairo_surface_t* decodeBmp(std::string_view bytes, const ImageDecodeOptions& o, std::string* error);

// From an ARGB32 or RGB24 surface; empty on failure.
std::string encodeJpeg(cairo_surface_t* surface, int quality /*1..100*/);
std::string encodePng(cairo_surface_t* surface);

// A new ARGB32 surface, or nullptr when cairo cannot allocate it.
cairo_surface_t* newArgbSurface(int width, int height);

}  // namespace vond::platform::codecs
