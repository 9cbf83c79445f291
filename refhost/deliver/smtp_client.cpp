// libcurl's SMTP with its MIME API. The server's answers are taken from libcurl's debug stream,
// of which only the lines coming in are kept: the lines going out carry the login.
#include "refhost/deliver/smtp_client.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/messages/host_text.h"

namespace refhost::deliver {
namespace {

CURL* Handle(void* p) { return static_cast<CURL*>(p); }

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return "";
  std::string out = value;
  curl_free(value);
  return out;
}

}  // namespace

SmtpClient::SmtpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

SmtpClient::~SmtpClient() { curl_easy_cleanup(Handle(curl_)); }

int SmtpClient::Debug(void*, int type, char* data, size_t size, void* self) {
  if (type != CURLINFO_HEADER_IN) return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) static_cast<SmtpClient*>(self)->lines_.push_back(line);
  return 0;
}

bool SmtpClient::Configure(const SmtpSettings& settings, std::string* error) {
  if (curl_ == nullptr) {
    *error = Tr("libcurl no pudo arrancar");
    return false;
  }
  settings_ = settings;
  CURLU* url = curl_url();
  if (curl_url_set(url, CURLUPART_URL, settings.url.c_str(), 0) != CURLUE_OK) {
    curl_url_cleanup(url);
    *error = Tr("la dirección del servidor SMTP no es una URL");
    return false;
  }
  const std::string scheme = UrlPart(url, CURLUPART_SCHEME);
  const bool has_password = !UrlPart(url, CURLUPART_PASSWORD).empty();
  user_ = UrlPart(url, CURLUPART_USER);
  curl_url_set(url, CURLUPART_USER, nullptr, 0);
  curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
  shown_url_ = UrlPart(url, CURLUPART_URL);
  curl_url_cleanup(url);
  if (scheme != "smtp" && scheme != "smtps") {
    *error = Tr("la dirección del servidor SMTP ha de empezar por smtp:// o smtps://");
    return false;
  }
  if (has_password) {
    // Said without the URL: it holds the secret.
    *error = Tr("la dirección del servidor SMTP lleva una contraseña; désela en "
              "--smtp-password-file");
    return false;
  }
  if (!settings.password.empty() && user_.empty()) {
    *error = Tr("se dio una contraseña pero la dirección del servidor SMTP no nombra "
              "ningún usuario (smtp://USUARIO@HOST)");
    return false;
  }
  CURL* c = Handle(curl_);
  curl_easy_setopt(c, CURLOPT_URL, shown_url_.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &SmtpClient::Debug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Discard);
  if (scheme == "smtp")
    curl_easy_setopt(c, CURLOPT_USE_SSL, settings.insecure ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
  // No password, no authentication: the user of the URL is then left out too.
  if (!settings.password.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  return true;
}

SendResult SmtpClient::Finish(int code, bool content_went) {
  CURL* c = Handle(curl_);
  long reply = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
  // The answer that decided the try: the last line with the code libcurl acted on (after a
  // failure libcurl still says QUIT, and its "221" says nothing of the message).
  std::string last_line_;
  const std::string code_text = std::to_string(reply);
  for (const std::string& line : lines_)
    if (line.rfind(code_text, 0) == 0) last_line_ = line;
  if (last_line_.empty() && !lines_.empty()) last_line_ = lines_.back();
  SendResult r;
  r.answer = last_line_;
  const auto rc = static_cast<CURLcode>(code);
  const std::string what = error_[0] != '\0' ? error_ : curl_easy_strerror(rc);
  if (rc == CURLE_OK) {
    r.kind = SendOutcome::kSent;
    return r;
  }
  switch (rc) {
    case CURLE_LOGIN_DENIED:
      r.fatal = true;
      r.answer = "the server refused the user or the password: " + last_line_;
      return r;
    case CURLE_USE_SSL_FAILED:
      r.fatal = true;
      r.answer = "the server does not offer STARTTLS (--smtp-insecure allows a plain connection)";
      return r;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      r.fatal = true;
      r.answer = what;
      return r;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      r.temporary = true;
      r.unreachable = true;
      r.answer = what;
      return r;
    default:
      break;
  }
  if (reply == 530) {
    // Said for every message alike: the server wants a login the settings do not give.
    r.fatal = true;
    r.answer = "the server asks for a login (smtp://USER@HOST and --smtp-password-file): " + last_line_;
  } else if (reply >= 500 && reply < 600) {
    r.kind = SendOutcome::kRejected;
  } else if (reply >= 400 && reply < 500) {
    r.temporary = true;
  } else if (content_went && reply == 354) {
    // The content was on its way and its answer never came: it may have been taken.
    r.kind = SendOutcome::kMaybeSent;
    r.answer = what + (last_line_.empty() ? "" : " (after \"" + last_line_ + "\")");
  } else {
    r.temporary = true;
    r.answer = what + (last_line_.empty() ? "" : " (after \"" + last_line_ + "\")");
  }
  return r;
}

SendResult SmtpClient::Connect() {
  CURL* c = Handle(curl_);
  lines_.clear();
  error_[0] = '\0';
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  return Finish(rc, false);
}

SendResult SmtpClient::Send(const Message& m) {
  CURL* c = Handle(curl_);
  lines_.clear();
  error_[0] = '\0';
  curl_slist* rcpt = nullptr;
  for (const std::string& a : m.to) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
  std::string to;
  for (const std::string& a : m.to) to += (to.empty() ? "" : ", ") + a;
  curl_slist* headers = nullptr;
  for (const std::string& h : {"Date: " + m.date, "From: " + m.from, "To: " + to,
                               "Subject: " + m.subject, "Message-ID: " + m.message_id})
    headers = curl_slist_append(headers, h.c_str());

  curl_mime* mime = curl_mime_init(c);
  curl_mimepart* text = curl_mime_addpart(mime);
  curl_mime_data(text, m.body.data(), m.body.size());
  curl_mime_type(text, "text/plain; charset=UTF-8");
  curl_mime_encoder(text, "quoted-printable");
  curl_mimepart* file = curl_mime_addpart(mime);
  curl_mime_data(file, m.attachment.bytes.data(), m.attachment.bytes.size());
  curl_mime_filename(file, m.attachment.name.c_str());
  curl_mime_type(file, m.attachment.content_type.c_str());
  curl_mime_encoder(file, "base64");

  const std::string from = "<" + m.from + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  const CURLcode rc = curl_easy_perform(c);
  SendResult r = Finish(rc, true);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  curl_slist_free_all(rcpt);
  return r;
}

}  // namespace refhost::deliver
