// The bottom layer of the PDF writer: numbered objects written into a buffer that goes to the
// file in large writes, their offsets kept for the cross-reference table, deflated streams, and
// the numbers and strings of PDF's syntax. It knows nothing of pages or fonts.
#ifndef FVN27_PLATFORM_OUTPUT_PDF_OBJECTS_H
#define FVN27_PLATFORM_OUTPUT_PDF_OBJECTS_H

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_compressor;

namespace fvn::output {

// V as a PDF integer.
void AppendInt(std::string* out, long long v);
// V with at most three decimals, trailing zeros dropped ("12.5", "-0.072", "300").
void AppendNum(std::string* out, double v);
// The VALUES, each followed by a blank, then the operator OP and a line end ("1 0 0 1 72 720 Tm").
void AppendNums(std::string* out, std::initializer_list<double> values, const char* op);
// BYTES as a literal string, "(...)", with the characters that need it escaped.
void AppendLiteral(std::string* out, std::string_view bytes);
// CP1252 (Windows-1252 bytes) as a text string for the document's information: UTF-16BE with
// its byte order mark, in hexadecimal.
void AppendTextString(std::string* out, std::string_view cp1252);

// The bytes a deflated stream's PACKED bytes (zlib's format, as Stream writes them) stand for,
// at most LIMIT of them; false when PACKED is not such a stream or holds more.
bool Inflate(std::string_view packed, std::string* data, size_t limit);

class PdfObjects {
 public:
  PdfObjects() = default;
  ~PdfObjects();
  PdfObjects(const PdfObjects&) = delete;
  PdfObjects& operator=(const PdfObjects&) = delete;

  // Writes into the open file descriptor FD, which it then owns (a negative FD is a file that
  // could not be created, errno saying why), and writes the header. SHOWN names the file in
  // messages. False with a message in ERROR when FD cannot be written to.
  bool Open(int fd, const std::string& shown, std::string* error);

  // A new object number; the object is written later with Begin or Stream.
  int NewObject();
  // Starts object OBJECT at the current offset ("12 0 obj"); its body goes into out().
  void Begin(int object);
  // The buffer the objects are written into.
  std::string& out() { return out_; }
  // Writes the buffer to the file once it has grown large; false on a write error.
  bool MaybeFlush(std::string* error);
  // Writes object OBJECT as a stream of DATA deflated at LEVEL (zlib's levels: Z_BEST_SPEED,
  // Z_DEFAULT_COMPRESSION and the others); EXTRA goes into its dictionary.
  bool Stream(int object, std::string_view data, int level, const std::string& extra,
              std::string* error);
  // Writes the cross-reference table and the trailer naming CATALOG and, when not 0, INFO,
  // and closes the file.
  bool Finish(int catalog, int info, std::string* error);
  // The errno of the failed system call behind the error; 0 when none.
  int system_error() const { return system_error_; }

 private:
  // Whether DATA at LEVEL was compressed lately on this thread; its bytes are then in packed_.
  bool PackedBefore(std::string_view data, int level);
  // Keeps packed_ as what DATA at LEVEL compresses to.
  void Remember(std::string_view data, int level);
  bool Flush(std::string* error);

  std::FILE* file_ = nullptr;
  int system_error_ = 0;
  std::string out_;
  uint64_t flushed_ = 0;
  std::vector<uint64_t> offsets_{0};  // by object number; object 0 is the free list's head
  std::string packed_;
  std::array<libdeflate_compressor*, 10> compressors_{};  // by level, made on first use
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PDF_OBJECTS_H
