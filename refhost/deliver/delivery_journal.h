// The delivery journal: a SQLite file of its own that records every message this system tries to
// send, before it is sent (the intent) and after (the result), so that a rerun sends only what
// was not sent and a run killed between the two never sends a message twice without telling.
// Each write is committed, and flushed to disk, before the step that depends on it.
#ifndef FVN27_REFHOST_DELIVER_DELIVERY_JOURNAL_H
#define FVN27_REFHOST_DELIVER_DELIVERY_JOURNAL_H

#include <cstdint>
#include <string>

struct sqlite3;

namespace refhost::deliver {

// What the journal knows of one invoice of a company, from all its rows.
enum class JournalState {
  kNone,       // never tried, or every try ended known not sent (refused, not accepted)
  kSent,       // the server accepted a message for it
  kMaybeSent,  // a try has an intent without a result, or ended not knowing whether it went
};

// How one try ended. kMaybeSent: the connection was lost after the message's content had gone
// out, before the server's answer to it.
enum class SendOutcome { kSent, kRejected, kNotSent, kMaybeSent };
const char* OutcomeWord(SendOutcome outcome);

struct SendIntent {
  std::string company;
  std::string invoice;
  std::string entry;
  std::string file;
  std::string sha256;     // of the bytes attached (the PDF, or the ZIP)
  std::string addresses;  // the recipients, separated by "; "
  std::string message_id;
};

class DeliveryJournal {
 public:
  DeliveryJournal() = default;
  ~DeliveryJournal();
  DeliveryJournal(const DeliveryJournal&) = delete;
  DeliveryJournal& operator=(const DeliveryJournal&) = delete;

  // Opens PATH (created with its table when missing). False with *ERROR.
  bool Open(const std::string& path, std::string* error);
  JournalState State(const std::string& company, const std::string& invoice, std::string* error);
  // Records the intent and answers its row, or 0 with *ERROR.
  int64_t Intend(const SendIntent& intent, std::string* error);
  // Records how the try of ROW ended, with the server's answer and the number of attempts.
  bool Finish(int64_t row, SendOutcome outcome, const std::string& answer, int attempts,
              std::string* error);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace refhost::deliver

#endif  // FVN27_REFHOST_DELIVER_DELIVERY_JOURNAL_H
