// The services' way of handing back a text: into the caller's buffer OUT of capacity OUT_CAP,
// always terminated when there is room for the terminator, and the full length as the result so
// that a caller can tell the text was cut and ask again with a larger buffer.
#ifndef FVN27_REFHOST_RTKW_TEXT_OUT_H
#define FVN27_REFHOST_RTKW_TEXT_OUT_H

#include <cstddef>
#include <cstring>
#include <string_view>

namespace refhost {

inline size_t CopyOut(char* out, size_t out_cap, std::string_view text) {
  if (out != nullptr && out_cap > 0) {
    const size_t n = text.size() < out_cap - 1 ? text.size() : out_cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return text.size();
}

}  // namespace refhost

#endif  // FVN27_REFHOST_RTKW_TEXT_OUT_H
