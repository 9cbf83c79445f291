// Two ways of turning captured pages into one PDF, timed on the same page: the renderer the
// printer uses (RenderPdf: our own PDF writer since it replaced cairo) and libHaru drawing the same
// texts, lines and logo with the same faces embedded. Both read every page back from its metafile,
// as printing does, so the figures compare like with like. Measures; decides nothing.
//   pdf_engines PAGE.wmf [N] [OUT_DIR]    N copies of the page (default 2000)
#include <hpdf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/output/renderer.h"
#include "platform/output/wmf_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
using fvn::output::WmfPage;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

long FileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void OnHaruError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
  std::fprintf(stderr, "pdf_engines: libHaru error 0x%04X (%u)\n", static_cast<unsigned>(error),
               static_cast<unsigned>(detail));
  std::exit(1);
}

// The libHaru side: fonts loaded (and embedded) once per face file, the logo once per content.
class HaruWriter {
 public:
  HaruWriter() : pdf_(HPDF_New(OnHaruError, nullptr)) {
    HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
  }
  ~HaruWriter() { HPDF_Free(pdf_); }

  void Page(const WmfPage& page) {
    HPDF_Page p = HPDF_AddPage(pdf_);
    const double scale = 72.0 / 1000.0;  // points per page unit
    const double height = page.height * scale;
    HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(page.width * scale));
    HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(height));
    for (const auto& b : page.bitmaps) {
      HPDF_Page_DrawImage(p, Logo(b.image), static_cast<HPDF_REAL>(b.x * scale),
                          static_cast<HPDF_REAL>(height - (b.y + b.h) * scale),
                          static_cast<HPDF_REAL>(b.w * scale), static_cast<HPDF_REAL>(b.h * scale));
    }
    HPDF_Page_SetLineWidth(p, 0.5f);
    for (const auto& l : page.lines) {
      HPDF_Page_MoveTo(p, static_cast<HPDF_REAL>(l.x1 * scale),
                       static_cast<HPDF_REAL>(height - l.y1 * scale));
      HPDF_Page_LineTo(p, static_cast<HPDF_REAL>(l.x2 * scale),
                       static_cast<HPDF_REAL>(height - l.y2 * scale));
    }
    if (!page.lines.empty()) HPDF_Page_Stroke(p);
    HPDF_Page_BeginText(p);
    for (const auto& t : page.texts) {
      const fvn::fonts::FaceInfo& face = fvn::fonts::ResolveFace(t.font);
      const HPDF_REAL size = static_cast<HPDF_REAL>(t.font.size_pt);
      HPDF_Page_SetFontAndSize(p, Font(face.file), size);
      double x = t.x * scale;
      if (t.align != fvn::report::Align::kLeft) {
        const double width = HPDF_Page_TextWidth(p, t.text.c_str());
        x -= t.align == fvn::report::Align::kRight ? width : width / 2;
      }
      const double baseline = height - t.y * scale - face.ascent * t.font.size_pt;
      HPDF_Page_TextOut(p, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(baseline),
                        t.text.c_str());
    }
    HPDF_Page_EndText(p);
  }

  void Save(const std::string& path) { HPDF_SaveToFile(pdf_, path.c_str()); }

 private:
  HPDF_Font Font(const std::string& file) {
    auto it = fonts_.find(file);
    if (it == fonts_.end()) {
      const char* name = HPDF_LoadTTFontFromFile(pdf_, file.c_str(), HPDF_TRUE);
      it = fonts_.emplace(file, HPDF_GetFont(pdf_, name, "WinAnsiEncoding")).first;
    }
    return it->second;
  }

  HPDF_Image Logo(const fvn::output::Image& image) {
    auto key = std::make_tuple(image.width, image.height, image.argb);
    auto it = images_.find(key);
    if (it == images_.end()) {
      std::vector<HPDF_BYTE> rgb;
      rgb.reserve(image.argb.size() * 3);
      for (uint32_t px : image.argb) {
        rgb.push_back(static_cast<HPDF_BYTE>(px >> 16));
        rgb.push_back(static_cast<HPDF_BYTE>(px >> 8));
        rgb.push_back(static_cast<HPDF_BYTE>(px));
      }
      it = images_
               .emplace(key, HPDF_LoadRawImageFromMem(
                                 pdf_, rgb.data(), static_cast<HPDF_UINT>(image.width),
                                 static_cast<HPDF_UINT>(image.height), HPDF_CS_DEVICE_RGB, 8))
               .first;
    }
    return it->second;
  }

  HPDF_Doc pdf_;
  std::map<std::string, HPDF_Font> fonts_;
  std::map<std::tuple<int, int, std::vector<uint32_t>>, HPDF_Image> images_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pdf_engines PAGE.wmf [N] [OUT_DIR]\n");
    return 1;
  }
  const std::string wmf = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string dir = argc > 3 ? argv[3] : ".";
  std::string error;
  WmfPage probe;
  if (n < 1 || !fvn::output::ReadWmf(wmf, &probe, &error)) {
    std::fprintf(stderr, "pdf_engines: %s\n",
                 error.empty() ? "N must be at least 1" : error.c_str());
    return 1;
  }
  fvn::fonts::ResolveFace(probe.texts.front().font);  // the font configuration, loaded once

  const std::vector<std::string> pages(static_cast<size_t>(n), wmf);
  const std::string ours_pdf = dir + "/engines-renderpdf.pdf";
  auto start = Clock::now();
  if (!fvn::output::RenderPdf(pages, 1, ours_pdf, &error)) {
    std::fprintf(stderr, "pdf_engines: %s\n", error.c_str());
    return 1;
  }
  const double ours_s = Seconds(start);

  const std::string haru_pdf = dir + "/engines-libharu.pdf";
  start = Clock::now();
  {
    HaruWriter haru;
    for (int k = 0; k < n; ++k) {
      WmfPage page;
      if (!fvn::output::ReadWmf(wmf, &page, &error)) {
        std::fprintf(stderr, "pdf_engines: %s\n", error.c_str());
        return 1;
      }
      haru.Page(page);
    }
    haru.Save(haru_pdf);
  }
  const double haru_s = Seconds(start);

  std::printf("{\"pages\": %d, \"texts_per_page\": %zu,\n", n, probe.texts.size());
  std::printf(" \"renderpdf\": {\"seconds\": %.3f, \"pages_per_s\": %.0f, \"bytes\": %ld},\n",
              ours_s, n / ours_s, FileSize(ours_pdf));
  std::printf(" \"libharu\": {\"seconds\": %.3f, \"pages_per_s\": %.0f, \"bytes\": %ld}}\n", haru_s,
              n / haru_s, FileSize(haru_pdf));
  return 0;
}
