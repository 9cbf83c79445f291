// Decoded bitmaps shared between the pages that carry the same bytes: every captured page of a
// run holds the same logo DIB, and decoding it is most of what reading a page back costs, so
// the readers of a run decode each distinct bitmap once.
#ifndef FVN27_PLATFORM_OUTPUT_DIB_CACHE_H
#define FVN27_PLATFORM_OUTPUT_DIB_CACHE_H

#include <memory>
#include <string>
#include <string_view>

#include "platform/output/image.h"

namespace fvn::output {

// What DecodeDib(DIB, 0, ...) gives, shared by every caller that passed the same bytes while
// they stay among the few most recent: null, with a message in ERROR, when DecodeDib refuses
// them (a refusal is never kept, so damaged bytes are checked afresh every time). Keyed by the
// bytes themselves, compared in full. Thread-safe; the image never changes once returned.
std::shared_ptr<const Image> DecodeDibShared(std::string_view dib, std::string* error);

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_DIB_CACHE_H
