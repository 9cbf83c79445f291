// fvn27-host deliver: every invoice of a print run's report that has a file of its own goes to
// its buyer by e-mail, once. The run report says which file is whose; the database (only read)
// gives the buyer's addresses, the invoice's date and its electronic document; the company's
// settings give the sender, the texts and the server; the journal says what went before.
#ifndef FVN27_REFHOST_DELIVER_DELIVER_COMMAND_H
#define FVN27_REFHOST_DELIVER_DELIVER_COMMAND_H

#include <optional>
#include <string>
#include <vector>

namespace refhost::deliver {

struct DeliverOptions {
  std::string db = "demo.sqlite";
  std::string company = "01";
  std::string report;         // the print run's report (JSON Lines)
  std::string smtp;           // empty: the setting Fct:Correo_Servidor
  bool smtp_insecure = false;
  std::string password_file;  // empty: no authentication
  std::string ca_file;
  std::string journal;        // empty: beside the report
  std::string out;            // this command's own report; empty: beside the run report
  std::vector<std::string> resend;
  int retries = 3;            // further tries of a message after a temporary failure
  bool help = false;
};

// The arguments after "deliver". Nothing with *ERROR naming the option at fault.
std::optional<DeliverOptions> ParseDeliverOptions(const std::vector<std::string>& args,
                                                  std::string* error);
std::string DeliverHelpText();

// Where the journal and this command's report go when not named: beside the run report, its
// ".jsonl" replaced by ".delivery.sqlite" and ".delivery.jsonl".
std::string DefaultJournal(const std::string& report);
std::string DefaultOut(const std::string& report);

// The command from start to end; answers the exit status: 0 every invoice sent (now or
// before), 3 some invoice not sent, 1 a usage or set-up error.
int RunDeliver(const DeliverOptions& options);
int RunDeliverCommand(const std::vector<std::string>& args);

}  // namespace refhost::deliver

#endif  // FVN27_REFHOST_DELIVER_DELIVER_COMMAND_H
