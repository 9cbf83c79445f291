// The reliability tests' shared set-up: the demo database, a prepared host thread, one call of
// the procedure, and the output files of a call read back for comparison.
#include "tests/reliability/reliability_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/host.h"
#include "procedure/procedure.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/demo.h"
#include "refhost/kel55/dialog.h"
#include "refhost/kel55/host_variables.h"
#include "refhost/kel55/selection_queue.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FVN27_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FVN27_SANITIZED 1
#endif
#endif
#ifdef FVN27_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace reliability {
namespace fs = std::filesystem;

TempDir::TempDir() {
  char tmpl[] = "/tmp/fvn27-rel-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty() && !::testing::Test::HasFailure()) fs::remove_all(path_, ec);
}

void MakeDemoDatabase(const std::string& db, const std::string& logo) {
  std::thread maker([&] {
    std::string error;
    ASSERT_TRUE(refhost::Connect(db, &error)) << error;
    bool filled = false;
    EXPECT_TRUE(refhost::host_main::FillDemoDatabase(logo, &filled, &error)) << error;
    EXPECT_TRUE(filled);
    refhost::Disconnect();
  });
  maker.join();
}

bool PrepareThread(const std::string& db, std::string* error) {
  if (!refhost::Connect(db, error)) return false;
  refhost::ResetHostVariables();
  return true;
}

int RunOnce(const RunPlan& plan) {
  using fvn::host::GLO;
  using fvn::host::KEL;
  using fvn::host::Platform;
  refhost::ResetHostVariables();
  GLO().CIAUSR = "01";
  KEL().USUARIO = "demo";
  KEL().APLICACION = "FACTURAS";
  FvnPlatformSettings& p = Platform();
  p.UI = FVN_UI_BATCH;
  p.PREVIEW_ANSWER = plan.print ? FVN_PREVIEW_PRINT : FVN_PREVIEW_CLOSE;
  p.WORK_DIR = plan.work_dir;
  if (!plan.language.empty()) p.LANGUAGE = plan.language;
  if (plan.batch_lines != nullptr) {
    p.BATCH_LINE = [](void* context, int32_t, const char* line) {
      static_cast<std::vector<std::string>*>(context)->push_back(line);
    };
    p.BATCH_LINE_CONTEXT = plan.batch_lines;
  }
  if (plan.print_to_file) {
    p.PRINT_TO_FILE = 1;
    p.PRINT_FILE = plan.out_dir + "/job.pdf";
  }
  refhost::DeviceSettings s;
  s.destination = plan.destination;
  s.generic_printer = "PDF";
  s.tmpfile = plan.out_dir + "/" + plan.tmpfile_leaf;
  s.copies = 1;
  s.landscape = plan.landscape;
  if (plan.font_override) {
    s.font_override = true;
    s.typeface = "Garamond";
    s.font_size = 9;
    s.font_style = 700;
  }
  refhost::DialogScript script;
  script.settings = s;
  script.end = refhost::DialogEnd::kConfirm;
  refhost::SetDialogScript(script);
  refhost::SetSelectionQueue(plan.selection);
  fvn::procedure::RunProcedure();
  return GLO().GlobalResponse;
}

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "/CreationDate (D:20261222165300Z)" keeps its length with the digits blanked.
void BlankCreationDate(std::string* pdf) {
  for (const char* key : {"/CreationDate (", "/ModDate ("}) {
    std::size_t at = pdf->find(key);
    while (at != std::string::npos) {
      at += std::char_traits<char>::length(key);
      for (; at < pdf->size() && (*pdf)[at] != ')'; ++at) (*pdf)[at] = '0';
      at = pdf->find(key, at);
    }
  }
}

}  // namespace

std::map<std::string, std::string> Outputs(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = ReadAll(e.path());
    if (bytes.rfind("%PDF", 0) == 0) BlankCreationDate(&bytes);
    files[e.path().filename().string()] = std::move(bytes);
  }
  return files;
}

void ClearDir(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

void KeepSanitizerReportsVisible() {
#ifdef FVN27_SANITIZED
  static const int fd = ::dup(2);
  if (fd >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
#endif
}

long ResidentBytes() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace reliability
