// The user's words for a failed system call inside a Spanish message ("No se pudo crear el
// archivo X: no queda espacio en el disco"): the common cases in Spanish, any other in the
// system's own words.
#ifndef FVN27_PUBLISH_ERROR_TEXT_H
#define FVN27_PUBLISH_ERROR_TEXT_H

#include <string>

namespace fvn::publish {

// ERR (an errno value) in words, Windows-1252.
std::string SystemErrorText(int err);

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_ERROR_TEXT_H
