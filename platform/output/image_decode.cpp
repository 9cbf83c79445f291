// Decoding of the logo file: PNG through libpng's simplified API, JPEG through libjpeg, BMP
// through our own DIB decoder. The kind is told by the file's first bytes. Every failure is a
// message, never an abort: a logo that cannot be read leaves its box empty.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include <fstream>
#include <iterator>

#include "platform/output/image.h"

namespace fvn::output {
namespace {

constexpr size_t kMaxFileBytes = 64u << 20;

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

bool DecodePng(const std::string& bytes, Image* out, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return Fail(error, std::string("PNG: ") + png.message);
  }
  if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide ||
      png.height > kMaxImageSide ||
      static_cast<int64_t>(png.width) * png.height > kMaxImagePixels) {
    png_image_free(&png);
    return Fail(error, "PNG: image size out of range");
  }
  png.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  out->width = static_cast<int>(png.width);
  out->height = static_cast<int>(png.height);
  out->argb.assign(static_cast<size_t>(png.width) * png.height, 0);
  if (!png_image_finish_read(&png, nullptr, out->argb.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    return Fail(error, "PNG: " + message);
  }
  return true;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Kept apart from C++ objects with destructors: longjmp skips them.
bool DecodeJpegInto(const std::string& bytes, Image* out, JpegError* err) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&err->manager);
  err->manager.error_exit = JpegExit;
  err->manager.emit_message = JpegQuiet;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
      info.image_height > kMaxImageSide ||
      static_cast<int64_t>(info.image_width) * info.image_height > kMaxImagePixels ||
      info.num_components == 4) {
    std::snprintf(
        err->message, sizeof err->message, "%s",
        info.num_components == 4 ? "CMYK images are not supported" : "image size out of range");
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  out->argb.assign(static_cast<size_t>(out->width) * out->height, 0);
  // The row buffer belongs to libjpeg's pool, so that an error's longjmp leaks nothing.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * 3, 1);
  const unsigned char* row = rows[0];
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    uint32_t* dest = &out->argb[y * out->width];
    for (int x = 0; x < out->width; ++x) {
      dest[x] = 0xFF000000u | row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool DecodeJpeg(const std::string& bytes, Image* out, std::string* error) {
  JpegError err{};
  if (DecodeJpegInto(bytes, out, &err)) return true;
  return Fail(error, std::string("JPEG: ") + err.message);
}

bool DecodeBmp(const std::string& bytes, Image* out, std::string* error) {
  if (bytes.size() < 14 + 40) return Fail(error, "BMP: file truncated");
  const auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  const uint32_t bits = u32(10);
  if (bits < 14 + 40 || bits > bytes.size()) return Fail(error, "BMP: bad pixel offset");
  std::string message;
  if (!DecodeDib(std::string_view(bytes).substr(14), bits - 14, out, &message)) {
    return Fail(error, "BMP: " + message);
  }
  return true;
}

}  // namespace

bool DecodeImageFile(const std::string& path, Image* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path);
  std::string bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
    return Fail(error, "image file too large or unreadable: " + path);
  }
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return Fail(error, "cannot read " + path);
  *image = Image{};
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    return DecodePng(bytes, image, error);
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
    return DecodeJpeg(bytes, image, error);
  }
  if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0) return DecodeBmp(bytes, image, error);
  return Fail(error, "not a PNG, JPEG or BMP file: " + path);
}

}  // namespace fvn::output
