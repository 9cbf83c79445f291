// Connection targets: their kind, the parts of a mysql:// URL, and password masking.
#include "refhost/dq55/connect_target.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace refhost::dq55 {
namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool SameNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == '\0';
}

std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  if (what.empty()) return s;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
    s.replace(p, what.size(), with);
  return s;
}

// One place of a password in a target: where its text starts and how long it is.
struct Span {
  size_t start;
  size_t length;
};

// An ODBC connection string's PWD= and PASSWORD= values. A value in braces runs to the "}"
// that is not doubled, so that a password holding ";" is found whole.
std::vector<Span> OdbcPasswords(const std::string& s, size_t from) {
  std::vector<Span> out;
  size_t i = from;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = s.substr(i, eq - i);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front()))) key.erase(0, 1);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    size_t v = eq + 1, end = v;
    if (v < s.size() && s[v] == '{') {
      end = v + 1;
      while (end < s.size()) {
        if (s[end] == '}') {
          if (end + 1 < s.size() && s[end + 1] == '}') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      while (end < s.size() && s[end] != ';') ++end;
    } else {
      end = s.find(';', v);
      if (end == std::string::npos) end = s.size();
    }
    if (SameNoCase(key, "PWD") || SameNoCase(key, "PASSWORD")) out.push_back({v, end - v});
    i = end + 1;
  }
  return out;
}

// A URL's password: after the first ":" of the user part, which runs from the scheme to the
// last "@" (a password may hold "@", "/", ":" or "?"); and the value of a password= parameter.
std::vector<Span> UrlPasswords(const std::string& s) {
  std::vector<Span> out;
  const size_t scheme = s.find("://");
  if (scheme == std::string::npos) return out;
  const size_t start = scheme + 3;
  const size_t at = s.rfind('@');
  if (at != std::string::npos && at >= start) {
    const size_t colon = s.find(':', start);
    if (colon != std::string::npos && colon < at) out.push_back({colon + 1, at - colon - 1});
  }
  for (size_t p = s.find("password=", start); p != std::string::npos;
       p = s.find("password=", p + 9)) {
    if (p > 0 && s[p - 1] != '?' && s[p - 1] != '&' && s[p - 1] != ' ') continue;
    const size_t v = p + 9;
    size_t end = s.find_first_of("& ", v);
    if (end == std::string::npos) end = s.size();
    out.push_back({v, end - v});
  }
  return out;
}

std::vector<Span> Passwords(const std::string& target) {
  switch (KindOfTarget(target)) {
    case TargetKind::kOdbc:
      return OdbcPasswords(target, 5);
    case TargetKind::kPostgres:
    case TargetKind::kMysql:
      return UrlPasswords(target);
    case TargetKind::kSqlite:
      break;
  }
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TargetKind KindOfTarget(const std::string& target) {
  if (StartsWith(target, "postgresql://") || StartsWith(target, "postgres://"))
    return TargetKind::kPostgres;
  if (StartsWith(target, "mysql://") || StartsWith(target, "mariadb://")) return TargetKind::kMysql;
  if (StartsWith(target, "odbc:")) return TargetKind::kOdbc;
  return TargetKind::kSqlite;
}

bool PercentDecode(const std::string& s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out->push_back(s[i]);
      continue;
    }
    const int hi = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::string MaskPassword(const std::string& target) {
  std::string out = target;
  const std::vector<Span> spans = Passwords(target);
  // From the last to the first, so that the earlier places stay where they were.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    if (it->length > 0) out.replace(it->start, it->length, "***");
  return out;
}

std::string MaskMessage(const std::string& message, const std::string& target) {
  std::string out = ReplaceAll(message, target, MaskPassword(target));
  for (const Span& span : Passwords(target)) {
    if (span.length == 0) continue;
    const std::string written = target.substr(span.start, span.length);
    std::vector<std::string> forms = {written};
    std::string decoded;
    if (PercentDecode(written, &decoded)) forms.push_back(decoded);
    if (written.size() >= 2 && written.front() == '{' && written.back() == '}')
      forms.push_back(ReplaceAll(written.substr(1, written.size() - 2), "}}", "}"));
    for (const std::string& form : forms) out = ReplaceAll(out, form, "***");
  }
  return out;
}

bool ParseMysqlTarget(const std::string& target, MysqlTarget* out, std::string* error) {
  *out = MysqlTarget{};
  const size_t scheme = target.find("://");
  if (KindOfTarget(target) != TargetKind::kMysql || scheme == std::string::npos) {
    *error = "not a mysql:// URL";
    return false;
  }
  std::string rest = target.substr(scheme + 3);
  std::string query;
  const size_t at = rest.rfind('@');
  std::string user_part;
  if (at != std::string::npos) {
    user_part = rest.substr(0, at);
    rest = rest.substr(at + 1);
  }
  if (const size_t q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q + 1);
    rest.resize(q);
  }
  std::string host_port = rest;
  if (const size_t slash = rest.find('/'); slash != std::string::npos) {
    host_port = rest.substr(0, slash);
    if (!PercentDecode(rest.substr(slash + 1), &out->database)) {
      *error = "the database name holds a malformed %-sequence";
      return false;
    }
  }
  if (!user_part.empty()) {
    const size_t colon = user_part.find(':');
    if (!PercentDecode(user_part.substr(0, colon), &out->user) ||
        (colon != std::string::npos &&
         !PercentDecode(user_part.substr(colon + 1), &out->password))) {
      *error = "the user name or password holds a malformed %-sequence";
      return false;
    }
    out->password_given = colon != std::string::npos;
  }
  out->host = host_port;
  if (const size_t colon = host_port.rfind(':');
      colon != std::string::npos && host_port.find(']') == std::string::npos) {
    out->host = host_port.substr(0, colon);
    const std::string port = host_port.substr(colon + 1);
    char* end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || n < 1 || n > 65535) {
      *error = "the port \"" + port + "\" is no port number";
      return false;
    }
    out->port = static_cast<int>(n);
  }
  if (!out->host.empty() && out->host.front() == '[' && out->host.back() == ']')
    out->host = out->host.substr(1, out->host.size() - 2);
  size_t i = 0;
  while (i < query.size()) {
    size_t end = query.find('&', i);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(i, end - i);
    i = end + 1;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    std::string key, value;
    if (eq == std::string::npos || !PercentDecode(pair.substr(0, eq), &key) ||
        !PercentDecode(pair.substr(eq + 1), &value)) {
      *error = "the parameter \"" + MaskPassword("mysql://h?" + pair).substr(10) +
               "\" is not written name=value";
      return false;
    }
    out->parameters[key] = value;
  }
  if (auto p = out->parameters.find("password"); p != out->parameters.end()) {
    out->password = p->second;
    out->password_given = true;
  }
  return true;
}

}  // namespace refhost::dq55
