// The fifteen reads of the company settings, in their order. "Fct:Resolucion" is read first and
// again eleventh with the same arguments, so the eleventh answer is the one the form shows.
// Texts are Windows-1252: \xF3 is "ó", \xD3 is "Ó".
#include "procedure/company_settings.h"

#include <functional>
#include <string_view>

#include "host/host.h"

namespace fvn::procedure {
namespace {

using assembly::Loc;

struct Setting {
  const char* key;
  const char* description;
  const char* default_value;
  uint8_t flag;
  // Stores the answer in its field of the working record, cut at the field's width.
  void (*store)(Loc&, std::string_view);
};

constexpr const char* kTypeWord = "Alfanumerica";

template <auto Field>
void Store(Loc& loc, std::string_view value) {
  (loc.*Field).Assign(value);
}

constexpr Setting kSettings[] = {
    {"Fct:Resolucion", "Numero de Resolucion Factura", "No. 990000112233", 1,
     Store<&Loc::RESOLUCION>},
    {"Fct:Fecha_Res", "Fecha de Resolucion Factura", "1999/09/09", 1, Store<&Loc::FECHA>},
    {"Fct:Razon_Social", "RazonSocial de la Empresa", "VANTORIA LTDA.", 1, Store<&Loc::RAZON>},
    {"Fct:Razon_Social_Alt", "RazonSocial Alterna de la Empresa", "NORVEX LTDA.", 1,
     Store<&Loc::RAZON_ALT>},
    {"Fct:Nit", "Nit de la Empresa", "000.111.222 - 3", 1, Store<&Loc::NIT>},
    {"Fct:Iva_Reg", "Iva Regimen Comun", "IVA REGIMEN COMUN", 1, Store<&Loc::IVA_REG>},
    {"Fct:Direccion", "Direccion de la Empresa", "CRA 15 A No. 30 - 22", 1,
     Store<&Loc::DIRECCION>},
    {"Fct:Ciudad", "Ciudad de la Empresa", "Valdorra - Antioquia - Colombia", 1,
     Store<&Loc::CIUDAD>},
    {"Fct:Telefono", "Telefono de la Empresa", "(57 4) 5550101", 1, Store<&Loc::TELEFONO>},
    {"Fct:Fax", "Fax de la Empresa", "(57 4) 5550102", 1, Store<&Loc::FAX>},
    {"Fct:Resolucion", "Numero de Resolucion Factura", "No. 990000112233", 1,
     Store<&Loc::RESOLUCION>},
    {"Fct:Num_Desde", "Numeracion de la Factura Desde", "00000000000001", 1,
     Store<&Loc::NUM_DESDE>},
    {"Fct:Num_Hasta", "Numeracion de la Factura Hasta", "00000000001000", 1,
     Store<&Loc::NUM_HASTA>},
    {"Fct:Contribuyente", "Resoluci\xF3n Gran Contribuyente",
     "RESOLUCI\xD3N No. 55501 DE ENE. 07/1999", 0, Store<&Loc::RES_CONTRIBUYENTE>},
    {"Fct:Retenedor", "Texto de Agente Retenedor de IVA", "AGENTES RETENEDORES DE IVA", 0,
     Store<&Loc::RETENEDOR>},
};

}  // namespace

void LoadCompanySettings(Loc& loc) {
  constexpr uint32_t kPresent = LEERVSV_FLAG | LEERVSV_DESCRIPTION | LEERVSV_TYPE | LEERVSV_DEFAULT;
  for (const Setting& s : kSettings) {
    const std::string value = host::TextResult([&](char* out, size_t cap) {
      return LEERVSV(out, cap, s.key, s.flag, s.description, kTypeWord, s.default_value, "", "",
                     kPresent);
    });
    s.store(loc, value);
  }
}

}  // namespace fvn::procedure
