// The company's electronic-invoicing settings, read once per run and kept in the frame (the
// band that prints them is in electronic_invoice.h).
#ifndef FVN27_ASSEMBLY_ELECTRONIC_SETTINGS_H
#define FVN27_ASSEMBLY_ELECTRONIC_SETTINGS_H

#include <string>
#include <vector>

namespace fvn::assembly {

struct ElectronicInvoiceSettings {
  std::string technical_key;  // "Fct:FE_ClaveTecnica": of the numbering authorization
  std::string environment;    // "Fct:FE_Ambiente", blanks trimmed: "1" production, "2" tests
  bool compute = false;       // "Fct:FE_Calcular" is "S": compute a code that is not stored
  std::string qr_url;         // "Fct:FE_UrlQR": the code is appended to it in the QR code
  std::string prefix;         // "Fct:FE_Prefijo": the numbering's prefix, blank for none
  std::string valid_until;    // "Fct:FE_VigenciaHasta": the date the authorization ends
  std::string payment_means;  // "Fct:FE_MedioPago": DIAN's code of the usual means of payment
  std::string software;       // "Fct:FE_Software": the maker of the invoicing software
  std::string software_nit;   // "Fct:FE_SoftwareNit": and its NIT
  // "Fct:Nit" as stored, blank when the company stored none: the code is never computed with
  // the default's fictional NIT.
  std::string stored_nit;
  // What is wrong with these settings (Windows-1252 sentences); not empty: no invoice of the
  // run prints the band, and the user is told once.
  std::vector<std::string> problems;
  bool problems_told = false;
};

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_ELECTRONIC_SETTINGS_H
