// Speed of RenderPdf on captured pages, split into its two parts: reading the metafiles back
// (ReadWmf, which decodes the logo of every page) and the whole of RenderPdf (reading, writing
// and the fonts at the end). Prints pages per second of each, and the PDF's bytes per page.
//   pdf_render_bench PAGE.wmf... [-n N]    N pages in all, cycling through the files (2000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/output/renderer.h"
#include "platform/output/wmf_reader.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> files;
  int n = 2000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      n = std::atoi(argv[++i]);
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty() || n < 1) {
    std::fprintf(stderr, "usage: pdf_render_bench PAGE.wmf... [-n N]\n");
    return 1;
  }
  std::vector<std::string> pages;
  for (int i = 0; i < n; ++i) pages.push_back(files[static_cast<size_t>(i) % files.size()]);
  std::string error;
  fvn::output::WmfPage page;
  if (!fvn::output::ReadWmf(files.front(), &page, &error)) {
    std::fprintf(stderr, "pdf_render_bench: %s\n", error.c_str());
    return 1;
  }
  if (!page.texts.empty()) fvn::fonts::ResolveFace(page.texts.front().font);  // fonts loaded

  auto start = Clock::now();
  for (const std::string& wmf : pages) {
    if (!fvn::output::ReadWmf(wmf, &page, &error)) {
      std::fprintf(stderr, "pdf_render_bench: %s\n", error.c_str());
      return 1;
    }
  }
  const double read_s = std::chrono::duration<double>(Clock::now() - start).count();

  const std::string pdf =
      (std::filesystem::temp_directory_path() / "fvn27-pdf-render-bench.pdf").string();
  start = Clock::now();
  if (!fvn::output::RenderPdf(pages, 1, pdf, &error)) {
    std::fprintf(stderr, "pdf_render_bench: %s\n", error.c_str());
    return 1;
  }
  const double render_s = std::chrono::duration<double>(Clock::now() - start).count();
  const auto bytes = std::filesystem::file_size(pdf);
  std::filesystem::remove(pdf);
  std::printf(
      "{\"pages\": %d, \"read_pages_per_s\": %.0f, \"render_pdf_pages_per_s\": %.0f, "
      "\"us_per_page\": %.1f, \"bytes_per_page\": %.0f}\n",
      n, n / read_s, n / render_s, render_s * 1e6 / n, static_cast<double>(bytes) / n);
  return 0;
}
