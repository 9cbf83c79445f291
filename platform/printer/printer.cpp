// Printing the captured pages: one renderer makes the PDF (the same one the preview draws with),
// and either the PDF is the result (print-to-file) or it goes to CUPS as a job. Every libcups
// call runs on the caller's thread over a connection of its own, opened and closed here, so two
// threads printing at once share nothing (libcups keeps its defaults per thread).
#include "platform/printer/printer.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/output/renderer.h"
#include "platform/text/cp1252.h"

namespace fvn::printer {
namespace {

using text::Utf8ToCp1252;

// A connection that answers nothing for this long is given up; the user is told.
constexpr int kConnectMs = 5000;
constexpr double kIoTimeoutSeconds = 30.0;
constexpr const char* kJobTitle = "fvn27";

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct DestFree {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct DinfoFree {
  void operator()(cups_dinfo_t* d) const { cupsFreeDestInfo(d); }
};

// A temporary file removed when it goes out of scope.
class TempFile {
 public:
  bool Create(std::string* error, int* system_error) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fvn27-print-XXXXXX.pdf";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
      *system_error = errno;
      *error = "cannot create " + pattern + ": " + std::strerror(errno);
      return false;
    }
    ::close(fd);
    path_ = pattern;
    return true;
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Gives up a blocking exchange with the server after kIoTimeoutSeconds of silence.
int GiveUp(http_t*, void*) { return 0; }

Http Connect() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectMs, nullptr);
  if (http) httpSetTimeout(http, kIoTimeoutSeconds, GiveUp, nullptr);
  return Http(http);
}

// True when the server answers a request on HTTP within the connection's timeout. Asked before
// the destination is looked up, because libcups' lookup opens connections of its own without our
// timeout and would wait on a silent server for as long as it keeps the connection open.
bool ServerAnswers(http_t* http) {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ipp_t* response = cupsDoRequest(http, request, "/");
  const bool answered = response != nullptr || httpError(http) == 0;
  ippDelete(response);
  return answered;
}

// "name" or "name/instance", as lpoptions writes destinations.
Dest FindDest(http_t* http, const std::string& device_utf8) {
  if (device_utf8.empty()) return Dest(cupsGetNamedDest(http, nullptr, nullptr));
  const auto slash = device_utf8.find('/');
  const std::string name = device_utf8.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : device_utf8.substr(slash + 1);
  return Dest(cupsGetNamedDest(http, name.c_str(), instance.empty() ? nullptr : instance.c_str()));
}

// The server as the user names it: a socket path, or host:port.
std::string ServerAddress() {
  const std::string server = cupsServer();
  if (!server.empty() && server[0] == '/') return server;
  return server + ":" + std::to_string(ippPort());
}

PrintResult Failure(PrintError error, std::string detail = "", int system_error = 0) {
  PrintResult r;
  r.error = error;
  r.detail = std::move(detail);
  r.system_error = system_error;
  return r;
}

// The job's state as the server knows it now, as IPP names it.
std::string JobState(http_t* http, int job_id) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[256];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/jobs/%d", job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state");
  ipp_t* response = cupsDoRequest(http, request, "/");
  ipp_attribute_t* attr = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
  const int state = attr ? ippGetInteger(attr, 0) : 0;
  ippDelete(response);
  switch (state) {
    case IPP_JSTATE_PENDING:
      return "pending";
    case IPP_JSTATE_HELD:
      return "held";
    case IPP_JSTATE_PROCESSING:
      return "processing";
    case IPP_JSTATE_STOPPED:
      return "stopped";
    case IPP_JSTATE_CANCELED:
      return "canceled";
    case IPP_JSTATE_ABORTED:
      return "aborted";
    case IPP_JSTATE_COMPLETED:
      return "completed";
  }
  return "unknown";
}

std::string CupsError() {
  const char* e = cupsLastErrorString();
  return e && *e ? e : "";
}

PrintResult PrintToFile(const report::PageFiles& wmf_files, const PrinterSettings& s, int copies) {
  std::string error;
  int system_error = 0;
  if (s.file.empty()) return Failure(PrintError::kNoFileName);
  if (!output::RenderPdf(wmf_files, copies, s.file, &error, {s.title, s.author, s.part_of_join},
                         &system_error, s.marks, s.durable))
    return Failure(PrintError::kFileNotWritten, error, system_error);
  return PrintResult{true, PrintError::kNone, "", 0, "", 0, ""};
}

// Streams the PDF at PATH as the job's one document.
bool SendDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                  const std::string& path, std::string* error) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  if (cupsStartDestDocument(http, dest, info, job_id, kJobTitle, CUPS_FORMAT_PDF, 0, nullptr, 1) !=
      HTTP_STATUS_CONTINUE) {
    std::fclose(in);
    *error = CupsError();
    return false;
  }
  char buffer[65536];
  bool ok = true;
  std::size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = cupsWriteRequestData(http, buffer, n) == HTTP_STATUS_CONTINUE;
  const bool read_failed = std::ferror(in) != 0;
  std::fclose(in);
  const ipp_status_t status = cupsFinishDestDocument(http, dest, info);
  if (read_failed) {
    *error = "cannot read the prepared document " + path;
    return false;
  }
  if (!ok || status >= IPP_STATUS_ERROR_BAD_REQUEST) {
    *error = CupsError();
    return false;
  }
  return true;
}

// Prints WMF_FILES rendered into one PDF, or the ready PDF_FILE when it is not empty.
PrintResult PrintToCups(const report::PageFiles& wmf_files, const std::string& pdf_file,
                        const PrinterSettings& s, int copies) {
  const std::string device_utf8 = text::Cp1252ToUtf8(s.device);

  // Before anything is rendered: a missing server or queue is told at once.
  Http http = Connect();
  if (!http || !ServerAnswers(http.get()))
    return Failure(PrintError::kServerSilent, ServerAddress());
  Dest dest = FindDest(http.get(), device_utf8);
  if (!dest) {
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND || cupsLastError() == IPP_STATUS_OK)
      return Failure(s.device.empty() ? PrintError::kNoDefault : PrintError::kNoSuchPrinter);
    return Failure(PrintError::kRefused, CupsError());
  }
  // From here on the caller learns which queue the default destination is.
  const std::string queue = s.device.empty() ? Utf8ToCp1252(dest->name) : "";
  auto failure = [&](PrintError error, std::string detail, int system_error = 0) {
    PrintResult r = Failure(error, std::move(detail), system_error);
    r.queue = queue;
    return r;
  };

  // Marked copies differ from each other, so they go as one document that holds them all.
  const bool marked = !s.marks.empty();
  TempFile pdf;
  std::string error;
  int system_error = 0;
  if (pdf_file.empty() &&
      (!pdf.Create(&error, &system_error) ||
       !output::RenderPdf(wmf_files, marked ? copies : 1, pdf.path(), &error, {s.title, s.author},
                          &system_error, s.marks)))
    return failure(PrintError::kNotPrepared, error, system_error);
  const std::string& document = pdf_file.empty() ? pdf.path() : pdf_file;

  std::unique_ptr<cups_dinfo_t, DinfoFree> info(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return failure(PrintError::kRefused, CupsError());

  cups_option_t* options = nullptr;
  int num_options = 0;
  if (!marked)
    num_options = cupsAddOption("copies", std::to_string(copies).c_str(), num_options, &options);
  int job_id = 0;
  const ipp_status_t created = cupsCreateDestJob(http.get(), dest.get(), info.get(), &job_id,
                                                 kJobTitle, num_options, options);
  cupsFreeOptions(num_options, options);
  if (created >= IPP_STATUS_ERROR_BAD_REQUEST || job_id <= 0)
    return failure(PrintError::kRefused, CupsError());

  if (!SendDocument(http.get(), dest.get(), info.get(), job_id, document, &error)) {
    cupsCancelDestJob(http.get(), dest.get(), job_id);
    return failure(PrintError::kRefused, error);
  }
  PrintResult done{true, PrintError::kNone, "", 0, queue, job_id, ""};
  done.job_state = JobState(http.get(), job_id);
  return done;
}

}  // namespace

PrintResult PrintPages(const report::PageFiles& wmf_files, const PrinterSettings& s) {
  if (wmf_files.empty()) return Failure(PrintError::kNoPages);
  const int copies =
      !s.marks.empty() ? static_cast<int>(s.marks.size()) : s.copies < 1 ? 1 : s.copies;
  return s.print_to_file ? PrintToFile(wmf_files, s, copies)
                         : PrintToCups(wmf_files, "", s, copies);
}

bool CanStream(const PrinterSettings& s) {
  return s.print_to_file && !s.file.empty() && s.marks.empty() && s.copies <= 1;
}

PrintResult FinishStream(output::PdfStream& stream, const PrinterSettings& s) {
  if (stream.pages() == 0) return Failure(PrintError::kNoPages);
  std::string error;
  int system_error = 0;
  if (!stream.Finish({s.title, s.author, s.part_of_join}, &error, &system_error))
    return Failure(PrintError::kFileNotWritten, error, system_error);
  return PrintResult{true, PrintError::kNone, "", 0, "", 0, ""};
}

PrintResult PrintPdfFile(const std::string& pdf, const PrinterSettings& s) {
  return PrintToCups({}, pdf, s, s.copies < 1 ? 1 : s.copies);
}

std::string DefaultPrinterName() {
  Http http = Connect();
  if (!http) return "";
  Dest dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
  if (!dest) return "";
  std::string name = dest->name;
  if (dest->instance) name += std::string("/") + dest->instance;
  return Utf8ToCp1252(name);
}

}  // namespace fvn::printer
