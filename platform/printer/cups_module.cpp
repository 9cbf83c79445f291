// libfvn27_cups.so: every exchange with a CUPS server, loaded by the printer only when a job goes
// to a real printer. Every libcups call runs on the caller's thread over a connection of its
// own, opened and closed here, so two threads printing at once share nothing (libcups keeps its
// defaults per thread).
#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/printer/cups_jobs.h"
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

PrintResult Print(const PrinterSettings& s, int copies, const PrepareDocument& prepare) {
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
  std::string document, error;
  int system_error = 0;
  if (!prepare(&document, &error, &system_error))
    return failure(PrintError::kNotPrepared, error, system_error);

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

std::string DefaultName() {
  Http http = Connect();
  if (!http) return "";
  Dest dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
  if (!dest) return "";
  std::string name = dest->name;
  if (dest->instance) name += std::string("/") + dest->instance;
  return Utf8ToCp1252(name);
}


}  // namespace
}  // namespace fvn::printer

extern "C" __attribute__((visibility("default"))) const fvn::printer::CupsJobs* fvn27_cups_jobs() {
  static const fvn::printer::CupsJobs jobs{&fvn::printer::Print,
                                           &fvn::printer::DefaultName};
  return &jobs;
}
