// The electronic invoice's package for its buyer: one ZIP holding the graphic representation
// (the PDF) and the attached document (the XML the invoice's FCT.XML_ADJUNTO column holds), named
// as the tax authority's technical annex names the attached document ("ad...xml") and its
// container ("z...zip"). The annex leaves the PDF's name inside the container open: it takes the
// attached document's name with ".pdf", so the three names of one package go together.
#ifndef FVN27_REFHOST_DELIVER_INVOICE_PACKAGE_H
#define FVN27_REFHOST_DELIVER_INVOICE_PACKAGE_H

#include <optional>
#include <string>

namespace refhost::deliver {

// The annex's name without its prefix and extension: the issuer's NIT (its digits before the
// check digit, "-" and what follows left out) in 10 digits, zeros in front; the technology
// provider's code in 3 digits ("000": the company's own software); the invoice year's last two
// digits; and the file's consecutive in 8 hexadecimal digits. For the consecutive this system
// takes the invoice's number ({numero}; its last 8 hexadecimal digits when it is larger), so
// that an invoice's package keeps its name when it is sent again.
std::string AnnexStem(const std::string& company_nit, const std::string& provider_code,
                      const std::string& year, const std::string& number);

struct PackageNames {
  std::string zip;  // z + stem + .zip
  std::string xml;  // ad + stem + .xml
  std::string pdf;  // ad + stem + .pdf
};
PackageNames NamesFor(const std::string& stem);

// The ZIP's bytes with PDF and XML stored under NAMES (deflated); nothing with *ERROR when libzip
// cannot make it.
std::optional<std::string> MakePackage(const PackageNames& names, const std::string& pdf,
                                       const std::string& xml, std::string* error);

}  // namespace refhost::deliver

#endif  // FVN27_REFHOST_DELIVER_INVOICE_PACKAGE_H
