/* Where each company setting that prints goes: the key it is read under, the variable of the
 * invoice form that shows it and the width of the working-record field it is stored in (the
 * answer is cut there first). The procedure tells at run time a setting that does not fit its
 * place, and the host's settings check measures the same places ahead, both from this table. */
#ifndef FVN27_HOST_SETTING_PLACES_H
#define FVN27_HOST_SETTING_PLACES_H

#include <cstddef>
#include <string_view>

#include "host/system_variables.h"

namespace fvn::host {

struct SettingPlace {
  const char* key;      /* the system variable */
  const char* binding;  /* the form's variable that shows it */
  std::size_t width;    /* characters the working record keeps of it */
};

inline constexpr SettingPlace kSettingPlaces[] = {
    {"Fct:Resolucion", "LOC:RESOLUCION", 100},
    {"Fct:Fecha_Res", "LOC:FECHA", 50},
    {"Fct:Razon_Social", "LOC:RAZON", 200},
    {"Fct:Razon_Social_Alt", "LOC:RAZON_ALT", 30},
    {"Fct:Nit", "LOC:NIT", 50},
    {"Fct:Iva_Reg", "LOC:IVA_REG", 100},
    {"Fct:Direccion", "LOC:DIRECCION", 100},
    {"Fct:Ciudad", "LOC:CIUDAD", 40},
    {"Fct:Telefono", "LOC:TELEFONO", 20},
    {"Fct:Fax", "LOC:FAX", 20},
    {"Fct:Num_Desde", "LOC:NUM_DESDE", 30},
    {"Fct:Num_Hasta", "LOC:NUM_HASTA", 30},
    {"Fct:Contribuyente", "LOC:RES_CONTRIBUYENTE", 60},
    {"Fct:Retenedor", "LOC:RETENEDOR", 60},
    {"Fct:Leyenda1", "LOC:LEYENDA1", 26},
    {"Fct:Leyenda2", "LOC:LEYENDA2", 60},
    {"Fct:Leyenda3", "LOC:LEYENDA3", 60},
    {"Fct:Consignacion1", "LOC:CONSIGNACION1", 45},
    {"Fct:Consignacion2", "LOC:CONSIGNACION2", 50},
    {"Fct:Sucursal1_Ciudad", "LOC:SUCURSAL1_CIUDAD", 20},
    {"Fct:Sucursal1_Direccion", "LOC:SUCURSAL1_DIRECCION", 25},
    {"Fct:Sucursal1_Telefono", "LOC:SUCURSAL1_TELEFONO", 22},
    {"Fct:Sucursal1_Fax", "LOC:SUCURSAL1_FAX", 22},
    {"Fct:Sucursal2_Ciudad", "LOC:SUCURSAL2_CIUDAD", 20},
    {"Fct:Sucursal2_Direccion", "LOC:SUCURSAL2_DIRECCION", 25},
    {"Fct:Sucursal2_Telefono", "LOC:SUCURSAL2_TELEFONO", 22},
    {"Fct:Sucursal2_Fax", "LOC:SUCURSAL2_FAX", 22},
    {"Fct:Sucursal3_Ciudad", "LOC:SUCURSAL3_CIUDAD", 20},
    {"Fct:Sucursal3_Direccion", "LOC:SUCURSAL3_DIRECCION", 25},
    {"Fct:Sucursal3_Telefono", "LOC:SUCURSAL3_TELEFONO", 22},
    {"Fct:Sucursal3_Fax", "LOC:SUCURSAL3_FAX", 22},
    {"Fct:Sucursal4_Ciudad", "LOC:SUCURSAL4_CIUDAD", 20},
    {"Fct:Sucursal4_Direccion", "LOC:SUCURSAL4_DIRECCION", 25},
    {"Fct:Sucursal4_Telefono", "LOC:SUCURSAL4_TELEFONO", 22},
    {"Fct:Sucursal4_Fax", "LOC:SUCURSAL4_FAX", 22},
    {"Fct:Sucursal5_Ciudad", "LOC:SUCURSAL5_CIUDAD", 20},
    {"Fct:Sucursal5_Direccion", "LOC:SUCURSAL5_DIRECCION", 25},
    {"Fct:Sucursal5_Telefono", "LOC:SUCURSAL5_TELEFONO", 22},
};

/* The setting shown by the form's variable BINDING; nullptr when no setting is. */
constexpr const SettingPlace* FindSettingPlace(std::string_view binding) {
  for (const SettingPlace& p : kSettingPlaces)
    if (binding == p.binding) return &p;
  return nullptr;
}

/* Whether the numbering range FROM..TO ("Fct:Num_Desde", "Fct:Num_Hasta") ends below its start:
 * both all digits (blanks around them aside) and TO the smaller number. Texts that are not
 * numbers are not compared. */
inline bool RangeEndsBelowStart(std::string_view from, std::string_view to) {
  auto trimmed = [](std::string_view s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return std::string_view();
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  };
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  auto significant = [](std::string_view s) {
    const std::size_t a = s.find_first_not_of('0');
    return a == std::string_view::npos ? std::string_view() : s.substr(a);
  };
  from = trimmed(from);
  to = trimmed(to);
  if (!digits(from) || !digits(to)) return false;
  from = significant(from);
  to = significant(to);
  if (from.size() != to.size()) return to.size() < from.size();
  return to < from;
}

constexpr bool EveryPlaceIsASetting() {
  for (const SettingPlace& p : kSettingPlaces)
    if (!IsSystemVariable(p.key)) return false;
  return true;
}
static_assert(EveryPlaceIsASetting(), "a setting place whose key the procedure does not read");

}  // namespace fvn::host

#endif /* FVN27_HOST_SETTING_PLACES_H */
