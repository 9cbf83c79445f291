#include "platform/messages/messages.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fvn::messages {
namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;

thread_local int thread_language = -1;  // -1: none set on this thread

Language ProcessLanguage() {
  static const Language language = FromEnvironment();
  return language;
}

}  // namespace

Language FromCode(std::string_view code) {
  return code.substr(0, 2) == "en" ? Language::kEnglish : Language::kSpanish;
}

Language FromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return FromCode(value);
  }
  return Language::kSpanish;
}

const char* CodeOf(Language language) { return language == Language::kEnglish ? "en" : "es"; }

Language ThreadLanguage() {
  return thread_language < 0 ? ProcessLanguage() : static_cast<Language>(thread_language);
}

void SetThreadLanguage(Language language) { thread_language = static_cast<int>(language); }

void ClearThreadLanguage() { thread_language = -1; }

Catalogue::Catalogue(std::string_view mo) {
  if (mo.size() < 28) return;
  uint32_t magic;
  std::memcpy(&magic, mo.data(), 4);
  if (magic != kMagic && magic != kMagicSwapped) return;
  const bool swapped = magic == kMagicSwapped;
  auto word = [&](size_t at, uint32_t* out) {
    if (at > mo.size() || mo.size() - at < 4) return false;
    uint32_t v;
    std::memcpy(&v, mo.data() + at, 4);
    *out = swapped ? __builtin_bswap32(v) : v;
    return true;
  };
  // A string of a table: its length and offset, the bytes and their terminator inside the file.
  auto string_at = [&](uint32_t table, uint32_t i, std::string_view* out) {
    uint32_t length, offset;
    if (!word(size_t{table} + size_t{i} * 8, &length) ||
        !word(size_t{table} + size_t{i} * 8 + 4, &offset))
      return false;
    if (offset > mo.size() || mo.size() - offset <= length || mo[offset + length] != '\0')
      return false;
    *out = mo.substr(offset, length);
    return true;
  };
  uint32_t count, originals, translations;
  if (!word(8, &count) || !word(12, &originals) || !word(16, &translations)) return;
  if (count > mo.size() / 16) return;
  std::unordered_map<std::string_view, std::string_view> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view msgid, msgstr;
    if (!string_at(originals, i, &msgid) || !string_at(translations, i, &msgstr)) return;
    // The header (empty msgid) and untranslated entries are left out: Spanish then shows.
    if (msgid.empty() || msgstr.empty()) continue;
    // A plural entry is kept under its singular, with both forms.
    const size_t nul = msgid.find('\0');
    entries.emplace(nul == std::string_view::npos ? msgid : msgid.substr(0, nul), msgstr);
  }
  entries_ = std::move(entries);
}

const char* Catalogue::Find(std::string_view msgid) const {
  const auto it = entries_.find(msgid);
  return it == entries_.end() ? nullptr : it->second.data();
}

const char* Catalogue::FindPlural(std::string_view singular, unsigned long n) const {
  const auto it = entries_.find(singular);
  if (it == entries_.end()) return nullptr;
  const std::string_view forms = it->second;
  if (n == 1) return forms.data();
  const size_t nul = forms.find('\0');
  // The second form; a catalogue without one gives the first.
  return nul == std::string_view::npos ? forms.data() : forms.data() + nul + 1;
}

const char* Translate(const Catalogue& english, const char* spanish) {
  if (ThreadLanguage() != Language::kEnglish) return spanish;
  const char* found = english.Find(spanish);
  return found != nullptr ? found : spanish;
}

const char* TranslatePlural(const Catalogue& english, const char* singular, const char* plural,
                            unsigned long n) {
  if (ThreadLanguage() == Language::kEnglish) {
    if (const char* found = english.FindPlural(singular, n)) return found;
  }
  return n == 1 ? singular : plural;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

}  // namespace fvn::messages
