/* The system variables the invoice procedure reads through LEERVSV, each once, with the
 * arguments it passes: the one table that both the procedure's reads and the host's settings
 * listing (fvn27-host settings) are built from, so that a key added here is read and listed
 * alike. Texts are Windows-1252: \xF3 is "ó", \xD3 is "Ó". */
#ifndef FVN27_HOST_SYSTEM_VARIABLES_H
#define FVN27_HOST_SYSTEM_VARIABLES_H

#include <cstdint>
#include <string_view>

namespace fvn::host {

struct SystemVariable {
  const char* key;
  const char* description;    /* nullptr: not passed */
  const char* default_value;  /* nullptr: not passed (the answer is then empty) */
  uint8_t flag;               /* the flag byte passed */
  bool legal_identity;        /* part of the company's legal identity on every invoice: a run
                                 that prints it from the default is told so */
  bool secret;                /* shown masked wherever the host lists the settings */
};

inline constexpr const char* kSystemVariableType = "Alfanumerica";

inline constexpr SystemVariable kSystemVariables[] = {
    {"Fct:Resolucion", "Numero de Resolucion Factura", "No. 990000112233", 1, true, false},
    {"Fct:Fecha_Res", "Fecha de Resolucion Factura", "1999/09/09", 1, true, false},
    {"Fct:Razon_Social", "RazonSocial de la Empresa", "VANTORIA LTDA.", 1, true, false},
    {"Fct:Razon_Social_Alt", "RazonSocial Alterna de la Empresa", "NORVEX LTDA.", 1, false, false},
    {"Fct:Nit", "Nit de la Empresa", "000.111.222 - 3", 1, true, false},
    {"Fct:Iva_Reg", "Iva Regimen Comun", "IVA REGIMEN COMUN", 1, false, false},
    {"Fct:Direccion", "Direccion de la Empresa", "CRA 15 A No. 30 - 22", 1, false, false},
    {"Fct:Ciudad", "Ciudad de la Empresa", "Valdorra - Antioquia - Colombia", 1, false, false},
    {"Fct:Telefono", "Telefono de la Empresa", "(57 4) 5550101", 1, false, false},
    {"Fct:Fax", "Fax de la Empresa", "(57 4) 5550102", 1, false, false},
    {"Fct:Num_Desde", "Numeracion de la Factura Desde", "00000000000001", 1, true, false},
    {"Fct:Num_Hasta", "Numeracion de la Factura Hasta", "00000000001000", 1, true, false},
    {"Fct:Contribuyente", "Resoluci\xF3n Gran Contribuyente", "RESOLUCI\xD3N No. 55501 DE ENE. 07/1999", 0, false, false},
    {"Fct:Retenedor", "Texto de Agente Retenedor de IVA", "AGENTES RETENEDORES DE IVA", 0, false, false},
    // The tax-status lines under the logo, top to bottom.
    {"Fct:Leyenda1", "Leyenda Tributaria Linea 1", "Entidad Contribuyente del", 0, false, false},
    {"Fct:Leyenda2", "Leyenda Tributaria Linea 2", "Regimen Tributario Especial Art. 19 E.T.", 0, false, false},
    {"Fct:Leyenda3", "Leyenda Tributaria Linea 3", "No Sujeta a Retenci\xF3n en la Fuente", 0, false, false},
    // The consignment sentence: before the fax number and after it.
    {"Fct:Consignacion1", "Texto de Consignacion antes del Fax", "Favor enviar consignacion al Fax No.", 0, false, false},
    {"Fct:Consignacion2", "Texto de Consignacion despues del Fax", "haciendo referencia al numero de factura.", 0, false, false},
    // The branch offices, column by column: caption (a city), address, telephone, fax.
    {"Fct:Sucursal1_Ciudad", "Ciudad de la Sucursal 1", "VILLA AURORA", 0, false, false},
    {"Fct:Sucursal1_Direccion", "Direccion de la Sucursal 1", "Carrera 48 No. 52-17", 0, false, false},
    {"Fct:Sucursal1_Telefono", "Telefono de la Sucursal 1", "Tel: (4) 512 3840", 0, false, false},
    {"Fct:Sucursal1_Fax", "Fax de la Sucursal 1", "Fax: (4) 512 3841", 0, false, false},
    {"Fct:Sucursal2_Ciudad", "Ciudad de la Sucursal 2", "PUERTO SALINAS", 0, false, false},
    {"Fct:Sucursal2_Direccion", "Direccion de la Sucursal 2", "Calle 9 No. 14-62", 0, false, false},
    {"Fct:Sucursal2_Telefono", "Telefono de la Sucursal 2", "Tel: (4) 633 1275", 0, false, false},
    {"Fct:Sucursal2_Fax", "Fax de la Sucursal 2", "Fax: (4) 633 1276", 0, false, false},
    {"Fct:Sucursal3_Ciudad", "Ciudad de la Sucursal 3", "SAN ELOY", 0, false, false},
    {"Fct:Sucursal3_Direccion", "Direccion de la Sucursal 3", "Avenida 3 No. 21-40", 0, false, false},
    {"Fct:Sucursal3_Telefono", "Telefono de la Sucursal 3", "Tel: (4) 744 9012", 0, false, false},
    {"Fct:Sucursal3_Fax", "Fax de la Sucursal 3", "Fax: (4) 744 9013", 0, false, false},
    {"Fct:Sucursal4_Ciudad", "Ciudad de la Sucursal 4", "LOMA VERDE", 0, false, false},
    {"Fct:Sucursal4_Direccion", "Direccion de la Sucursal 4", "Calle 30 No. 7-88", 0, false, false},
    {"Fct:Sucursal4_Telefono", "Telefono de la Sucursal 4", "Tel: (4) 855 6620", 0, false, false},
    {"Fct:Sucursal4_Fax", "Fax de la Sucursal 4", "Fax: (4) 855 6621", 0, false, false},
    {"Fct:Sucursal5_Ciudad", "Ciudad de la Sucursal 5", "RIOFRESCO", 0, false, false},
    {"Fct:Sucursal5_Direccion", "Direccion de la Sucursal 5", "Carrera 5 No. 10-33", 0, false, false},
    {"Fct:Sucursal5_Telefono", "Telefono de la Sucursal 5", "Tel: (4) 966 4410", 0, false, false},
    // The electronic invoice. The technical key is a secret. The query address's default is
    // the production service's; with "Fct:FE_Ambiente" 2 the test service's is passed instead.
    {"Fct:FE_ClaveTecnica", "Clave Tecnica Factura Electronica", "", 1, false, true},
    {"Fct:FE_Ambiente", "Ambiente Factura Electronica", "1", 1, false, false},
    {"Fct:FE_Calcular", "Calcular CUFE Factura Electronica", "", 1, false, false},
    {"Fct:FE_UrlQR", "Direccion de Consulta QR Factura Electronica",
     "https://catalogo-vpfe.dian.gov.co/document/searchqr?documentkey=", 1, false, false},
    // The electronic invoice's numbering prefix (blank: none) and the date its authorization
    // ends; the usual means of payment (DIAN's code); the invoicing software's maker and NIT.
    {"Fct:FE_Prefijo", "Prefijo de la Numeracion Factura Electronica", "", 1, false, false},
    {"Fct:FE_VigenciaHasta", "Vigencia de la Autorizacion de Numeracion", "", 1, false, false},
    {"Fct:FE_MedioPago", "Medio de Pago Factura Electronica", "", 1, false, false},
    {"Fct:FE_Software", "Fabricante del Software de Facturacion", "", 1, false, false},
    {"Fct:FE_SoftwareNit", "NIT del Fabricante del Software de Facturacion", "", 1, false, false},
    // The logo of the page header, read once per run by the invoice run.
    {"Rpt:logo", nullptr, nullptr, 1, false, false},
    // "S": the printed copies are marked ORIGINAL (the first) and COPIA (the others); read
    // once per call when the form is set up.
    {"Rpt:MarcaCopias", "Marcar ORIGINAL y COPIA en las copias", "N", 1, false, false},
    // "S": the concept and observation texts break at bare line feeds as well as at CR LF, and
    // a line longer than its control wraps at its last blank that fits; read once per run.
    {"Rpt:AjustarTexto", "Ajustar los textos largos a su control", "N", 1, false, false},
};

/* The default of "Fct:FE_UrlQR" under the environment ENVIRONMENT ("Fct:FE_Ambiente"): the test
 * service's query address for "2"; null for any other, which keeps the table's (production). */
inline const char* QrUrlDefault(std::string_view environment) {
  return environment == "2" ? "https://catalogo-vpfe-hab.dian.gov.co/document/searchqr?documentkey="
                            : nullptr;
}

/* Whether the procedure reads a variable KEY (for compile-time checks: no pointer compared). */
constexpr bool IsSystemVariable(std::string_view key) {
  for (const SystemVariable& v : kSystemVariables)
    if (key == v.key) return true;
  return false;
}

/* The entry of KEY; nullptr when the procedure reads no such variable. */
constexpr const SystemVariable* FindSystemVariable(std::string_view key) {
  for (const SystemVariable& v : kSystemVariables)
    if (key == v.key) return &v;
  return nullptr;
}

}  // namespace fvn::host

#endif /* FVN27_HOST_SYSTEM_VARIABLES_H */
