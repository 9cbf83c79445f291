// The demo command: the demo database (made when it holds no invoice yet, with its logo) and
// two print runs of all its invoices into out/, one with the "MetaFile" destination and one
// through the "Disco" destination's file printer into a PDF, without asking anything.
#ifndef FVN27_REFHOST_HOST_MAIN_DEMO_H
#define FVN27_REFHOST_HOST_MAIN_DEMO_H

#include <string>

#include "refhost/host_main/options.h"

namespace refhost::host_main {

// Creates the schema on the connected database and, when FCT has no row, loads the demo data,
// draws the logo at LOGO_PATH (absolute, UTF-8) and stores that path as "Rpt:logo". *FILLED
// tells whether the data was loaded now.
bool FillDemoDatabase(const std::string& logo_path, bool* filled, std::string* error);

// The whole demo command; messages go to standard error, the summary to standard output.
int RunDemo(const Options& o);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_DEMO_H
