// EncodeQr over libqrencode. The library's own errno tells why a text does not fit.
#include "platform/barcode/qr_code.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fvn::barcode {

namespace {

// The last few texts this thread encoded, with their symbols: an invoice's code is encoded once
// to see that it fits its band and once more to be drawn, and a run's settings check encodes the
// same longest text at every call. A handful of entries a thread, no lock.
struct Encoded {
  std::string text;
  QrMatrix matrix;
};
constexpr std::size_t kRemembered = 4;

std::vector<Encoded>& Remembered() {
  thread_local std::vector<Encoded> remembered;
  return remembered;
}

}  // namespace

bool EncodeQr(std::string_view data, QrMatrix* out, std::string* error) {
  *out = QrMatrix{};
  if (data.empty()) {
    if (error) *error = "nothing to encode";
    return false;
  }
  std::vector<Encoded>& remembered = Remembered();
  for (const Encoded& e : remembered) {
    if (e.text == data) {
      *out = e.matrix;
      return true;
    }
  }
  // QRcode_encodeData takes a length, so a text holding any byte is encoded as it is.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M),
      QRcode_free);
  if (!code) {
    const int err = errno;
    if (error) {
      *error = err == ERANGE ? "text too long for a QR code (" + std::to_string(data.size()) +
                                   " bytes)"
                             : std::string("cannot encode the QR code: ") + std::strerror(err);
    }
    return false;
  }
  out->size = code->width;
  const size_t cells = static_cast<size_t>(code->width) * static_cast<size_t>(code->width);
  out->dark.resize(cells);
  // The lowest bit of each byte is the module's colour; the others describe its role.
  for (size_t i = 0; i < cells; ++i) out->dark[i] = (code->data[i] & 1) != 0;
  if (remembered.size() == kRemembered) remembered.erase(remembered.begin());
  remembered.push_back({std::string(data), *out});
  return true;
}

}  // namespace fvn::barcode
