// The SMTP side of delivery, over libcurl: one connection opened at the start and reused for
// every message, TLS required (STARTTLS on smtp://, from the first byte on smtps://) unless the
// caller allows plain text, the password handed to libcurl alone and never put into a message.
// Each try says how it ended in words the journal can keep.
#ifndef FVN27_REFHOST_DELIVER_SMTP_CLIENT_H
#define FVN27_REFHOST_DELIVER_SMTP_CLIENT_H

#include <string>
#include <vector>

#include "refhost/deliver/delivery_journal.h"

namespace refhost::deliver {

struct SmtpSettings {
  std::string url;       // smtp://[user@]host[:port] or smtps://...; never a password in it
  std::string password;  // empty: no authentication
  bool insecure = false; // smtp:// without STARTTLS allowed
  std::string ca_file;   // certificates to trust besides the system's; empty: the system's
};

struct Attachment {
  std::string name;
  std::string content_type;
  std::string bytes;
};

struct Message {
  std::string from;
  std::vector<std::string> to;
  std::string subject;  // UTF-8
  std::string body;     // UTF-8
  std::string date;
  std::string message_id;
  Attachment attachment;
};

// How a try ended. kind says what the journal records; the rest say what to do next.
struct SendResult {
  SendOutcome kind = SendOutcome::kNotSent;
  bool temporary = false;      // not sent, and worth trying again: a 4xx answer, a lost connection
  bool unreachable = false;    // the server could not be reached at all
  bool fatal = false;          // no message can go with these settings (login, TLS)
  std::string answer;          // the server's last answer, or what failed
};

class SmtpClient {
 public:
  SmtpClient();
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Checks SETTINGS (scheme, no password in the URL) and keeps them. False with *ERROR.
  bool Configure(const SmtpSettings& settings, std::string* error);
  // Opens the connection and logs in (a NOOP after the greeting, TLS and authentication), so
  // that the server, TLS and the password are known good before any message is tried.
  SendResult Connect();
  SendResult Send(const Message& message);
  // The URL without any user, for messages.
  const std::string& shown_url() const { return shown_url_; }

 private:
  SendResult Finish(int code, bool message_sent_at_most_partly);
  void* curl_ = nullptr;
  SmtpSettings settings_;
  std::string shown_url_;
  std::string user_;
  std::vector<std::string> lines_;  // the server's lines of answer in this try
  char error_[256] = {};

  static int Debug(void* handle, int type, char* data, size_t size, void* self);
};

}  // namespace refhost::deliver

#endif  // FVN27_REFHOST_DELIVER_SMTP_CLIENT_H
