// fvn27-host print --jobs N: the selection cut into contiguous parts, FVN27 called on N threads
// at once, a part a call (each thread with its own host variables, selection, dialog script and
// connection, as a real host does), and the parts' outputs joined in selection order into what
// one call would have written: one numbering and one page list for "MetaFile", one PDF for
// "Disco", one job for a printer, and one progress line on standard error.
#ifndef FVN27_REFHOST_HOST_MAIN_PARALLEL_PRINT_H
#define FVN27_REFHOST_HOST_MAIN_PARALLEL_PRINT_H

#include <string>
#include <vector>

#include "refhost/host_main/host_report.h"
#include "refhost/host_main/options.h"

namespace refhost::host_main {

// Why O cannot run in parts (a person would have to answer the dialog or the preview of every
// part, or the output cannot be joined); empty when it can.
std::string JobsRefusal(const Options& o);

// How many contiguous parts a selection of COUNT invoices is cut into for JOBS threads: one a
// thread, or up to four a thread when each still gets at least CHUNK invoices (a thread that
// ends early takes the next part, and ended parts' metafiles are joined while others print);
// never more parts than invoices, nor more than 999.
size_t PartCount(size_t count, int jobs, long chunk);

// The sizes of the contiguous parts of COUNT entries over at most JOBS parts: as equal as the
// count allows, the larger ones first, never an empty part.
std::vector<size_t> PartSizes(size_t count, int jobs);

// Prints QUEUE in parts on O.jobs threads and publishes what they staged as the output of one
// call, writing one call's report lines into REPORT; answers the status of the call as CallFvn27
// does (the exit status then comes from the report). SNAPSHOT, when not empty, is the snapshot
// the calling thread's connection exported: every part reads it, and the calling thread's
// connection ends as soon as every part has taken it.
int RunPrintParts(const Options& o, std::vector<std::string> queue, const std::string& snapshot,
                  HostReport* report);

// fvn27-host print --part K/N: prints the K-th of N contiguous parts of QUEUE (the selection of
// the whole run) on this thread into BASE.part-K-of-N beside the base, publishing nothing;
// answers the exit status of the part.
int RunPrintPart(const Options& o, std::vector<std::string> queue);

// fvn27-host join: publishes the N staged parts beside O.tmpfile through the commit step as one
// run, writing one call's report lines into REPORT; answers the status of the call (the exit
// status then comes from the report), or 3 when a part is missing or did not finish, in which
// case nothing is published.
int RunJoin(const Options& o, HostReport* report);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_PARALLEL_PRINT_H
