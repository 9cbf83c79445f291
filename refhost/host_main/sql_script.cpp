// The statement splitter for our own scripts: it knows string literals ('' is a quote inside
// one) and line comments, which is all the demo data uses.
#include "refhost/host_main/sql_script.h"

#include <soci/soci.h>

#include "platform/messages/host_text.h"

namespace refhost::host_main {
namespace {

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  bool in_literal = false;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (in_literal) {
      if (c == '\'') {
        in_literal = false;  // a doubled quote reopens the literal at the next character
        current += c;
      } else if (c == '\r' && i + 1 < script.size() && script[i + 1] == '\n') {
        current += "\r\n";
        ++i;
      } else if (c == '\n') {
        current += "\r\n";
      } else {
        current += c;
      }
      continue;
    }
    if (c == '\'') {
      in_literal = true;
      current += c;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      while (i < script.size() && script[i] != '\n') ++i;
      current += '\n';
    } else if (c == ';') {
      const std::string s = Trimmed(current);
      if (!s.empty()) statements.push_back(s);
      current.clear();
    } else {
      current += c;
    }
  }
  const std::string s = Trimmed(current);
  if (!s.empty()) statements.push_back(s);
  return statements;
}

bool RunSqlScript(soci::session& session, std::string_view script, std::string* error) {
  const std::vector<std::string> statements = SplitSqlScript(script);
  size_t done = 0;
  try {
    soci::transaction tr(session);
    for (const std::string& statement : statements) {
      session << statement;
      ++done;
    }
    tr.commit();
    return true;
  } catch (const std::exception& e) {
    *error = fvn::messages::Format(Tr("la sentencia %zu de %zu falló: «%s»"), done + 1,
                                   statements.size(), e.what());
    return false;
  }
}

}  // namespace refhost::host_main
