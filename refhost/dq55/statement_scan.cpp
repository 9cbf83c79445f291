// The statement scanner: string literals, quoted identifiers and comments of each dialect,
// skipped as that engine skips them, and every semicolon outside them found.
#include "refhost/dq55/statement_scan.h"

#include <cctype>
#include <string>

namespace refhost::dq55 {
namespace {

bool IdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Past a quoted run that starts at S[I] with QUOTE and ends at the next QUOTE that is not
// doubled; with BACKSLASH, a backslash takes the character after it. npos when it never ends.
size_t SkipQuoted(std::string_view s, size_t i, char open, char close, bool backslash) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (backslash && s[j] == '\\') {
      ++j;
      continue;
    }
    if (s[j] == close) {
      if (j + 1 < s.size() && s[j + 1] == close) {
        ++j;
        continue;
      }
      return j + 1;
    }
  }
  (void)open;
  return std::string_view::npos;
}

// PostgreSQL's dollar quote at S[I] ("$$" or "$tag$"): past its closing tag; I itself when
// S[I] starts none; npos when it never ends.
size_t SkipDollarQuoted(std::string_view s, size_t i) {
  size_t j = i + 1;
  while (j < s.size() && (IdentifierChar(s[j]) && !(j == i + 1 && std::isdigit(
                                                                   static_cast<unsigned char>(s[j])))))
    ++j;
  if (j >= s.size() || s[j] != '$') return i;
  const std::string_view tag = s.substr(i, j - i + 1);
  const size_t end = s.find(tag, j + 1);
  return end == std::string_view::npos ? end : end + tag.size();
}

}  // namespace

bool IsOneStatement(std::string_view s, Dialect dialect) {
  const bool pg = dialect == Dialect::kPostgres;
  const bool my = dialect == Dialect::kMysql;
  size_t i = 0;
  bool ended = false;  // a semicolon ended the first statement: only comments may follow
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
      ended = ended || c == ';';
      ++i;
      continue;
    }
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    size_t after = i + 1;
    bool comment = false;
    if (c == '\'') {
      // PostgreSQL's E'...' takes backslash escapes; MySQL's session runs with
      // NO_BACKSLASH_ESCAPES, checked at connect.
      const bool escapes =
          pg && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !IdentifierChar(s[i - 2]));
      after = SkipQuoted(s, i, '\'', '\'', escapes);
    } else if (c == '"') {
      after = SkipQuoted(s, i, '"', '"', false);
    } else if (c == '`' && my) {
      after = SkipQuoted(s, i, '`', '`', false);
    } else if (c == '[' && dialect == Dialect::kSqlServer) {
      after = SkipQuoted(s, i, '[', ']', false);
    } else if (c == '$' && pg && (i == 0 || !IdentifierChar(s[i - 1]))) {
      after = SkipDollarQuoted(s, i);
      if (after == i) after = i + 1;
    } else if (c == '-' && next == '-') {
      // MySQL takes "--" as a comment only before a blank or a control character.
      const char third = i + 2 < s.size() ? s[i + 2] : '\0';
      if (!my || third == '\0' || static_cast<unsigned char>(third) <= ' ') {
        comment = true;
        after = s.find('\n', i);
        if (after == std::string_view::npos) after = s.size();
      }
    } else if (c == '#' && my) {
      comment = true;
      after = s.find('\n', i);
      if (after == std::string_view::npos) after = s.size();
    } else if (c == '/' && next == '*') {
      // MySQL runs what a "/*!" or "/*M!" comment holds: it is read on as statement text.
      comment = true;
      if (my && i + 2 < s.size() && (s[i + 2] == '!' || s[i + 2] == 'M')) {
        comment = false;
        after = i + 2;
      } else if (pg) {
        // PostgreSQL's comments nest.
        int depth = 1;
        size_t j = i + 2;
        while (j < s.size() && depth > 0) {
          if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '*') {
            ++depth;
            j += 2;
          } else if (s[j] == '*' && j + 1 < s.size() && s[j + 1] == '/') {
            --depth;
            j += 2;
          } else {
            ++j;
          }
        }
        after = depth == 0 ? j : std::string_view::npos;
      } else {
        const size_t end = s.find("*/", i + 2);
        after = end == std::string_view::npos ? end : end + 2;
      }
    }
    if (ended && !comment) return false;
    // A quote or comment that never ends leaves the rest unread: the engine will refuse it,
    // but a semicolon in it is taken as a second statement all the same.
    if (after == std::string_view::npos) return s.find(';', i) == std::string_view::npos;
    i = after;
  }
  return true;
}

}  // namespace refhost::dq55
