// PDF objects and the cross-reference table. Objects are numbered as they are met and their
// offsets kept as they are written, so a document of any length is written front to back in one
// pass, with its cross-reference table at the end.
#include "platform/output/pdf_objects.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"

namespace fvn::output {
namespace {

constexpr size_t kFlushAt = 1 << 20;

}  // namespace

bool Inflate(std::string_view packed, std::string* data, size_t limit) {
  data->clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(packed.size(), 0xFFFFFFFFu));
  char chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    data->append(chunk, sizeof chunk - z.avail_out);
    if (data->size() > limit) status = Z_MEM_ERROR;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

void AppendInt(std::string* out, long long v) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  out->append(buffer, result.ptr);
}

void AppendNum(std::string* out, double v) {
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);  // beyond any page; keeps llround defined
  long long thousandths = std::llround(v * 1000.0);
  if (thousandths < 0) {
    out->push_back('-');
    thousandths = -thousandths;
  }
  AppendInt(out, thousandths / 1000);
  int frac = static_cast<int>(thousandths % 1000);
  if (frac == 0) return;
  char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                    static_cast<char>('0' + frac % 10), 0};
  int n = 3;
  while (digits[n - 1] == '0') --n;
  out->push_back('.');
  out->append(digits, static_cast<size_t>(n));
}

void AppendNums(std::string* out, std::initializer_list<double> values, const char* op) {
  for (double v : values) {
    AppendNum(out, v);
    out->push_back(' ');
  }
  out->append(op);
  out->push_back('\n');
}

void AppendLiteral(std::string* out, std::string_view bytes) {
  out->push_back('(');
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out->push_back('\\');
    if (c == '\r') {
      out->append("\\r");
    } else if (c == '\n') {
      out->append("\\n");
    } else {
      out->push_back(c);
    }
  }
  out->push_back(')');
}

void AppendTextString(std::string* out, std::string_view cp1252) {
  static const char kHex[] = "0123456789ABCDEF";
  out->append("<FEFF");
  for (char c : cp1252) {
    const char32_t cp = text::Cp1252ToCodePoint(static_cast<unsigned char>(c));
    for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHex[(cp >> shift) & 15]);
  }
  out->push_back('>');
}

PdfObjects::~PdfObjects() {
  for (libdeflate_compressor* compressor : compressors_) {
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
  }
  if (file_) std::fclose(file_);
}

bool PdfObjects::Open(int fd, const std::string& shown, std::string* error) {
  if (fd < 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
    system_error_ = errno;
    *error = "cannot create " + shown + ": " + runtime::FileErrorText(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  out_.reserve(kFlushAt + (1 << 16));
  out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  return true;
}

int PdfObjects::NewObject() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void PdfObjects::Begin(int object) {
  offsets_[static_cast<size_t>(object)] = flushed_ + out_.size();
  AppendInt(&out_, object);
  out_.append(" 0 obj\n");
}

bool PdfObjects::Flush(std::string* error) {
  if (out_.empty()) return true;
  if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
    system_error_ = errno;
    *error = std::string("cannot write the PDF: ") + std::strerror(errno);
    return false;
  }
  flushed_ += out_.size();
  out_.clear();
  return true;
}

bool PdfObjects::MaybeFlush(std::string* error) {
  return out_.size() < kFlushAt || Flush(error);
}

namespace {

// The large streams a thread compressed last, with what they became: one PDF per invoice writes
// the same logo and the same fixed part of the form into every file, and compressing them again
// each time was most of such a run's work. Only streams of some size are kept, and a handful.
struct Packed {
  std::string data;
  int level = 0;
  std::string packed;
};
constexpr std::size_t kPackedKept = 4;
constexpr std::size_t kPackedWorthKeeping = 16u << 10;

std::vector<Packed>& PackedStreams() {
  thread_local std::vector<Packed> kept;
  return kept;
}

}  // namespace

bool PdfObjects::PackedBefore(std::string_view data, int level) {
  if (data.size() < kPackedWorthKeeping) return false;
  for (const Packed& p : PackedStreams()) {
    if (p.level == level && p.data.size() == data.size() && p.data == data) {
      packed_ = p.packed;
      return true;
    }
  }
  return false;
}

void PdfObjects::Remember(std::string_view data, int level) {
  if (data.size() < kPackedWorthKeeping) return;
  std::vector<Packed>& kept = PackedStreams();
  if (kept.size() == kPackedKept) kept.erase(kept.begin());
  kept.push_back({std::string(data), level, packed_});
}

bool PdfObjects::Stream(int object, std::string_view data, int level, const std::string& extra,
                        std::string* error) {
  // zlib's levels, its default (-1) being its 6, mapped onto libdeflate's, which it compresses
  // to the same format several times faster.
  level = level < 0 ? 6 : std::min(level, 9);
  libdeflate_compressor*& compressor = compressors_[static_cast<size_t>(level)];
  if (compressor == nullptr && (compressor = libdeflate_alloc_compressor(level)) == nullptr) {
    *error = "cannot start the compressor";
    return false;
  }
  if (!PackedBefore(data, level)) {
    packed_.resize(libdeflate_zlib_compress_bound(compressor, data.size()));
    const size_t packed = libdeflate_zlib_compress(compressor, data.data(), data.size(),
                                                   packed_.data(), packed_.size());
    if (packed == 0) {
      *error = "cannot compress a PDF stream";
      return false;
    }
    packed_.resize(packed);
    Remember(data, level);
  }
  Begin(object);
  out_.append("<< /Length ");
  AppendInt(&out_, static_cast<long long>(packed_.size()));
  out_.append(" /Filter /FlateDecode");
  out_.append(extra);
  out_.append(" >>\nstream\n");
  out_.append(packed_);
  out_.append("\nendstream\nendobj\n");
  return MaybeFlush(error);
}

bool PdfObjects::Finish(int catalog, int info, std::string* error) {
  const uint64_t xref = flushed_ + out_.size();
  out_.append("xref\n0 ");
  AppendInt(&out_, static_cast<long long>(offsets_.size()));
  out_.append("\n0000000000 65535 f \n");
  char entry[32];
  for (size_t i = 1; i < offsets_.size(); ++i) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets_[i]));
    out_.append(entry, 20);
    if (!MaybeFlush(error)) return false;
  }
  out_.append("trailer\n<< /Size ");
  AppendInt(&out_, static_cast<long long>(offsets_.size()));
  out_.append(" /Root ");
  AppendInt(&out_, catalog);
  if (info != 0) {
    out_.append(" 0 R /Info ");
    AppendInt(&out_, info);
  }
  out_.append(" 0 R >>\nstartxref\n");
  AppendInt(&out_, static_cast<long long>(xref));
  out_.append("\n%%EOF\n");
  if (!Flush(error)) return false;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    system_error_ = errno;
    *error = std::string("cannot write the PDF: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace fvn::output
