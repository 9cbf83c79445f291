// The logo as the metafile writer embeds it: decoded and encoded as a compact DIB once per
// file version, then shared by every page (and every thread) of the run.
#ifndef FVN27_PLATFORM_OUTPUT_LOGO_CACHE_H
#define FVN27_PLATFORM_OUTPUT_LOGO_CACHE_H

#include <memory>
#include <string>

namespace fvn::output {

struct EncodedLogo {
  int width = 0;  // pixels of the logo file: its proportions in the box
  int height = 0;
  int dib_width = 0;  // pixels of the bitmap carried, fewer when the logo was reduced
  int dib_height = 0;
  std::string dib;  // BITMAPINFOHEADER, palette and bits, as a STRETCHDIB record carries them
};

// The most a logo's DIB may take inside a page file (a page with its texts stays under 40 KB);
// a larger logo is stored at a lower resolution.
constexpr size_t kLogoBudgetBytes = 28 * 1024;

// The encoded logo of PATH, or null when the file is missing or cannot be decoded. Keyed by
// (path, modification time, size): a file changed on disk is decoded again. The file is looked
// at once per run on each thread, not for every page: the thread's last answer is given again
// for the same path until RecheckLogos is called. Thread-safe.
std::shared_ptr<const EncodedLogo> CachedLogo(const std::string& path);

// Whether the logo file at PATH can be read as a picture, with the reason in *WHY when not;
// each thread keeps the verdict of the file version (path, modification time, size) it last
// looked at, so that a call of a process whose logo did not change decodes nothing for it.
bool LogoFileReadable(const std::string& path, std::string* why);

// Makes the next CachedLogo of every thread look at its file again: called as a run's page
// capture starts, so that a logo changed between runs shows in the next one.
void RecheckLogos();

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_LOGO_CACHE_H
