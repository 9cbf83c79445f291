#include "platform/messages/library_text.h"

#include <cstddef>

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

}  // namespace fvn
