#include "platform/messages/library_text.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "platform/text/cp1252.h"

extern const unsigned char fvn27_english_catalogue[];
extern const std::size_t fvn27_english_catalogue_size;

namespace fvn {

const messages::Catalogue& LibraryCatalogue() {
  static const messages::Catalogue catalogue(
      {reinterpret_cast<const char*>(fvn27_english_catalogue), fvn27_english_catalogue_size});
  return catalogue;
}

const char* Tr(const char* spanish) { return messages::Translate(LibraryCatalogue(), spanish); }

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  return messages::TranslatePlural(LibraryCatalogue(), singular, plural, n);
}

std::string Say(const char* format, ...) {
  const std::string format_cp1252 = text::Utf8ToCp1252(format);
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format_cp1252.c_str(), args);
  va_end(args);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    std::vsnprintf(out.data(), out.size() + 1, format_cp1252.c_str(), again);
  }
  va_end(again);
  return out;
}

std::string Cp1252(const char* text) { return text::Utf8ToCp1252(text); }

std::string Quote(std::string_view original) {
  const std::string text(original);
  // TRANSLATORS: the quote marks around a text the database or the system gave.
  return Say(Tr("«%s»"), text.c_str());
}

std::string DatabaseSaid(std::string_view original, int code) {
  if (original.empty())
    return Say(Tr("la base de datos falló con el código %d, sin mensaje"), code);
  return Say(Tr("la base de datos respondió %s"), Quote(original).c_str());
}

FormTexts::FormTexts() : operator_language_(messages::ThreadLanguage()) {
  messages::SetThreadLanguage(messages::Language::kSpanish);
}

FormTexts::~FormTexts() { messages::SetThreadLanguage(operator_language_); }

}  // namespace fvn
