// The library's messages to the operator: Tr("Spanish text") gives the text in the calling
// thread's language (the call takes it from the host's platform setting LANGUAGE), from the
// English catalogue po/fvn27/en.po. Texts are UTF-8; format them with fvn::messages::Format.
#ifndef FVN27_PLATFORM_MESSAGES_LIBRARY_TEXT_H
#define FVN27_PLATFORM_MESSAGES_LIBRARY_TEXT_H

#include <string>
#include <string_view>

#include "platform/messages/messages.h"

namespace fvn {

const char* Tr(const char* spanish) __attribute__((format_arg(1)));
// The form for N: SINGULAR for 1, PLURAL otherwise, in the thread's language.
const char* TrN(const char* singular, const char* plural, unsigned long n)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));
// Marks a text for the catalogue where it is written, to be translated later by Tr.
constexpr const char* TrMark(const char* spanish) { return spanish; }

const messages::Catalogue& LibraryCatalogue();

// A message in Windows-1252, the library's own encoding: FORMAT (UTF-8, as Tr and TrN give it)
// filled printf-style with Windows-1252 arguments, e.g. Say(Tr("Factura %s no impresa"), n).
std::string Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// TEXT (UTF-8, as Tr gives it) in Windows-1252, for a message with nothing to fill in.
std::string Cp1252(const char* text);

// ORIGINAL (Windows-1252), a text the database or the system gave in its own words, between the
// quote marks of the thread's language (<<...>> in Spanish, "..." in English), so the operator
// reads where our sentence ends and theirs begins. The original is never translated.
std::string Quote(std::string_view original);

// What the database answered to a failed operation (ORIGINAL, its message, Windows-1252),
// quoted in a sentence of the operator's: "la base de datos respondió <<...>>". Without a
// message, the operation's CODE is told.
std::string DatabaseSaid(std::string_view original, int code);

// While it lives, the calling thread's texts are Spanish: for what is printed on the form, which
// reads the same in every language, when it is built by the code that also tells the operator.
class FormTexts {
 public:
  FormTexts();
  ~FormTexts();
  FormTexts(const FormTexts&) = delete;
  FormTexts& operator=(const FormTexts&) = delete;

 private:
  messages::Language operator_language_;
};

}  // namespace fvn

#endif  // FVN27_PLATFORM_MESSAGES_LIBRARY_TEXT_H
