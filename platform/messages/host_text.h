// The reference host's messages to the operator: Tr("Spanish text") gives the text in the
// calling thread's language (taken from the locale variables once, at the host's start), from
// the English catalogue po/fvn27-host/en.po. Texts are UTF-8.
#ifndef FVN27_PLATFORM_MESSAGES_HOST_TEXT_H
#define FVN27_PLATFORM_MESSAGES_HOST_TEXT_H

#include "platform/messages/messages.h"

namespace refhost {

const char* Tr(const char* spanish) __attribute__((format_arg(1)));
// The form for N: SINGULAR for 1, PLURAL otherwise, in the thread's language.
const char* TrN(const char* singular, const char* plural, unsigned long n)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));
// Marks a text for the catalogue where it is written, to be translated later by Tr.
constexpr const char* TrMark(const char* spanish) { return spanish; }

const fvn::messages::Catalogue& HostCatalogue();

}  // namespace refhost

#endif  // FVN27_PLATFORM_MESSAGES_HOST_TEXT_H
