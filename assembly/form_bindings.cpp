// Names as the form writes them (prefix, colon, field); observation slot k is "LOC:OBSERVACIONESk"
// and branch office k's fields are "LOC:SUCURSALk_CIUDAD", "_DIRECCION", "_TELEFONO", "_FAX".
#include "assembly/form_bindings.h"

#include <string>

#include "host/host.h"

namespace fvn::assembly {

report::Bindings FormBindings(const Loc& loc) {
  using report::Bind;
  using report::BindDate;
  const DqFct& fct = host::FCT();
  const DqPro& pro = host::PRO();
  const DqCiu& ciu = host::CIU();
  report::Bindings b = {
      {"LOC:CIUDAD", Bind(loc.CIUDAD)},
      {"LOC:FECHA", Bind(loc.FECHA)},
      {"LOC:SUBTOTAL", Bind(loc.SUBTOTAL)},
      {"LOC:TOTAL", Bind(loc.TOTAL)},
      {"LOC:IVA", Bind(loc.IVA)},
      {"LOC:COD_IPF1", Bind(loc.COD_IPF1)},
      {"LOC:DES_IPF1", Bind(loc.DES_IPF1)},
      {"LOC:VALOR_IPF1", Bind(loc.VALOR_IPF1)},
      {"LOC:TASA", Bind(loc.TASA)},
      {"LOC:TASARETEF", Bind(loc.TASARETEF)},
      {"LOC:TASARETEI", Bind(loc.TASARETEI)},
      {"LOC:RESOLUCION", Bind(loc.RESOLUCION)},
      {"LOC:RAZON", Bind(loc.RAZON)},
      {"LOC:NIT", Bind(loc.NIT)},
      {"LOC:IVA_REG", Bind(loc.IVA_REG)},
      {"LOC:DIRECCION", Bind(loc.DIRECCION)},
      {"LOC:TELEFONO", Bind(loc.TELEFONO)},
      {"LOC:FAX", Bind(loc.FAX)},
      {"LOC:NUM_DESDE", Bind(loc.NUM_DESDE)},
      {"LOC:NUM_HASTA", Bind(loc.NUM_HASTA)},
      {"LOC:RAZON_ALT", Bind(loc.RAZON_ALT)},
      {"LOC:RES_CONTRIBUYENTE", Bind(loc.RES_CONTRIBUYENTE)},
      {"LOC:RETENEDOR", Bind(loc.RETENEDOR)},
      {"LOC:CONCEPTO", Bind(loc.CONCEPTO)},
      {"LOC:DES_RETEFUENTE", Bind(loc.DES_RETEFUENTE)},
      {"LOC:DES_RETEIVA", Bind(loc.DES_RETEIVA)},
      {"LOC:VLR_RETEIVA", Bind(loc.VLR_RETEIVA)},
      {"LOC:VLR_RETEFUENTE", Bind(loc.VLR_RETEFUENTE)},
      {"LOC:FORMA_PAGO", Bind(loc.FORMA_PAGO)},
      {"LOC:FE_CUFE", Bind(loc.FE_CUFE)},
      {"LOC:FE_FECHA_HORA", Bind(loc.FE_FECHA_HORA)},
      {"LOC:FE_QR", Bind(loc.FE_QR)},
      {"LOC:TITULO", Bind(loc.TITULO)},
      {"LOC:FE_TITULO", Bind(loc.FE_TITULO)},
      {"LOC:AUTORIZACION1", Bind(loc.AUTORIZACION1)},
      {"LOC:AUTORIZACION2", Bind(loc.AUTORIZACION2)},
      {"LOC:FE_MOTIVO", Bind(loc.FE_MOTIVO)},
      {"LOC:FE_DESGLOSE1", Bind(loc.FE_DESGLOSE[0])},
      {"LOC:FE_DESGLOSE2", Bind(loc.FE_DESGLOSE[1])},
      {"LOC:IVA_DESGLOSE1", Bind(loc.IVA_DESGLOSE[0])},
      {"LOC:IVA_DESGLOSE2", Bind(loc.IVA_DESGLOSE[1])},
      {"LOC:FE_MEDIO_PAGO", Bind(loc.FE_MEDIO_PAGO)},
      {"LOC:FE_SOFTWARE", Bind(loc.FE_SOFTWARE)},
      {"FCT:CNSFCT", Bind(fct.CNSFCT)},
      {"FCT:N_FACTURA", Bind(fct.N_FACTURA)},
      {"FCT:F_FACTURA", BindDate(fct.F_FACTURA)},
      {"FCT:F_VENCE", BindDate(fct.F_VENCE)},
      {"PRO:RAZONSOCIAL", Bind(pro.RAZONSOCIAL)},
      {"PRO:NIT", Bind(pro.NIT)},
      {"PRO:DIRECCION", Bind(pro.DIRECCION)},
      {"PRO:TELEFONOS", Bind(pro.TELEFONOS)},
      {"CIU:NOMBRE", Bind(ciu.NOMBRE)},
  };
  for (std::size_t k = 0; k < loc.OBSERVACIONES.size(); ++k)
    b.emplace_back("LOC:OBSERVACIONES" + std::to_string(k + 1), Bind(loc.OBSERVACIONES[k]));
  b.emplace_back("LOC:LEYENDA1", Bind(loc.LEYENDA1));
  b.emplace_back("LOC:LEYENDA2", Bind(loc.LEYENDA2));
  b.emplace_back("LOC:LEYENDA3", Bind(loc.LEYENDA3));
  b.emplace_back("LOC:CONSIGNACION1", Bind(loc.CONSIGNACION1));
  b.emplace_back("LOC:CONSIGNACION2", Bind(loc.CONSIGNACION2));
  for (std::size_t k = 0; k < loc.SUCURSALES.size(); ++k) {
    const std::string branch = "LOC:SUCURSAL" + std::to_string(k + 1) + "_";
    const auto& s = loc.SUCURSALES[k];
    b.emplace_back(branch + "CIUDAD", Bind(s.CIUDAD));
    b.emplace_back(branch + "DIRECCION", Bind(s.DIRECCION));
    b.emplace_back(branch + "TELEFONO", Bind(s.TELEFONO));
    b.emplace_back(branch + "FAX", Bind(s.FAX));
  }
  return b;
}

}  // namespace fvn::assembly
