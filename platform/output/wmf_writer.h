// Writes a finished page as a placeable Windows Metafile (1000 units an inch, the page as its
// bounding box): texts as text records in their font, rules as lines, the logo as a bitmap.
#ifndef FVN27_PLATFORM_OUTPUT_WMF_WRITER_H
#define FVN27_PLATFORM_OUTPUT_WMF_WRITER_H

#include <cstdint>
#include <string>

#include "platform/page/page.h"

namespace fvn::output {

// The whole metafile of PAGE in memory.
std::string BuildWmf(const report::Page& page);

// Writes PAGE to PATH through a temporary file beside it, renamed into place: PATH ends up
// complete or untouched. False with a message in ERROR when the file cannot be written (a full
// disk included). A missing or undecodable logo leaves its box empty and is not an error.
bool WriteWmf(const report::Page& page, const std::string& path, std::string* error);

// As WriteWmf, for a file that does not exist yet in a folder of the caller's own (the page
// capture's): written in place, without the temporary name, and removed again on a failure.
// BYTES, when given, gets the size of what was written.
bool WriteNewWmf(const report::Page& page, const std::string& path, std::string* error,
                 int64_t* bytes = nullptr);

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_WMF_WRITER_H
