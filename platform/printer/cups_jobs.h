// What the printer asks of CUPS, as a table of functions. Every exchange with a print server is
// in libfvn27_cups.so, a module of its own that the printer loads the first time a run sends a
// job to a real printer: print-to-file, the screen and the metafiles never load libcups (nor
// its TLS, Kerberos, LDAP and Avahi libraries).
#ifndef FVN27_PLATFORM_PRINTER_CUPS_JOBS_H
#define FVN27_PLATFORM_PRINTER_CUPS_JOBS_H

#include <functional>
#include <string>

#include "platform/printer/printer.h"

namespace fvn::printer {

// Makes the job's document once the server and the destination are known: its path in *PATH,
// or false with the reason in *ERROR and the errno behind it in *SYSTEM_ERROR.
using PrepareDocument =
    std::function<bool(std::string* path, std::string* error, int* system_error)>;

struct CupsJobs {
  // Sends the document that PREPARE makes to the destination of S as one job: with the job
  // option "copies" set to COPIES, or without it when S's copies are marked (the document then
  // holds them all). A silent server or a missing destination is told before PREPARE is called.
  PrintResult (*print)(const PrinterSettings& s, int copies, const PrepareDocument& prepare);
  // The name of the default destination (Windows-1252), empty when there is none or no server
  // answers.
  std::string (*default_printer_name)();
};

// The module's entry point, looked up under kCupsJobsEntry: the table, which lives as long as
// the process.
using CupsJobsEntry = const CupsJobs* (*)();
inline constexpr const char* kCupsJobsEntry = "fvn27_cups_jobs";
inline constexpr const char* kCupsModule = "libfvn27_cups.so";

}  // namespace fvn::printer

#endif  // FVN27_PLATFORM_PRINTER_CUPS_JOBS_H
