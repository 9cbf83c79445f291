#include "platform/messages/host_text.h"

#include <cstddef>

extern const unsigned char fvn27_host_english_catalogue[];
extern const std::size_t fvn27_host_english_catalogue_size;

namespace refhost {

const fvn::messages::Catalogue& HostCatalogue() {
  static const fvn::messages::Catalogue catalogue(
      {reinterpret_cast<const char*>(fvn27_host_english_catalogue),
       fvn27_host_english_catalogue_size});
  return catalogue;
}

const char* Tr(const char* spanish) { return fvn::messages::Translate(HostCatalogue(), spanish); }

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  return fvn::messages::TranslatePlural(HostCatalogue(), singular, plural, n);
}

}  // namespace refhost
