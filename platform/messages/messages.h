// The operator's language. Every message the library or the reference host shows a person is
// written in Spanish in the code, and an English catalogue (a GNU .mo file compiled by msgfmt
// from po/DOMAIN/en.po and built into the binary) gives its English form. The language comes
// from the locale variables, read once: the catalogue is chosen here and not by the C library,
// which ignores catalogues when the locale is not installed on the machine.
#ifndef FVN27_PLATFORM_MESSAGES_MESSAGES_H
#define FVN27_PLATFORM_MESSAGES_MESSAGES_H

#include <string>
#include <string_view>
#include <unordered_map>

namespace fvn::messages {

enum class Language : unsigned char { kSpanish = 0, kEnglish = 1 };

// The language the locale variables ask for: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty decides, English when it starts with "en", Spanish otherwise (also when
// none is set). LANGUAGE is not read.
Language FromEnvironment();
// The language of a code such as "en", "en_US.UTF-8" or "es": English when it starts with
// "en", Spanish otherwise.
Language FromCode(std::string_view code);
// "es" or "en".
const char* CodeOf(Language language);

// The calling thread's language: the one set on it, else the process's, which is taken from
// the locale variables on first use and never again.
Language ThreadLanguage();
void SetThreadLanguage(Language language);
// Forgets the thread's own language, so the process's holds again.
void ClearThreadLanguage();

// The translations of one GNU .mo file, looked up by the Spanish text.
class Catalogue {
 public:
  // MO is the file's bytes; they must outlive the catalogue. A damaged file gives an empty
  // catalogue (every message then stays in Spanish), never a crash.
  explicit Catalogue(std::string_view mo);

  // The translation of MSGID, or nullptr when there is none.
  const char* Find(std::string_view msgid) const;
  // The form for N of the message SINGULAR/PLURAL (both languages take the singular for 1
  // alone), or nullptr when there is none.
  const char* FindPlural(std::string_view singular, unsigned long n) const;
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string_view, std::string_view> entries_;
};

// The text for the calling thread's language: SPANISH itself, or its entry in ENGLISH.
const char* Translate(const Catalogue& english, const char* spanish);
const char* TranslatePlural(const Catalogue& english, const char* singular, const char* plural,
                            unsigned long n);

// printf-style formatting into a string (FORMAT usually comes from Translate).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fvn::messages

#endif  // FVN27_PLATFORM_MESSAGES_MESSAGES_H
