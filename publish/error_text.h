// The user's words for a failed system call inside a message ("No se pudo crear el archivo X: no
// queda espacio en el disco"): the common cases in the operator's language, any other in the
// system's own words, quoted.
#ifndef FVN27_PUBLISH_ERROR_TEXT_H
#define FVN27_PUBLISH_ERROR_TEXT_H

#include <string>

namespace fvn::publish {

// ERR (an errno value) in words, Windows-1252, in the calling thread's language.
std::string SystemErrorText(int err);

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_ERROR_TEXT_H
