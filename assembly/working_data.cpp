// Clearing the working record and the queue buffer to their allocation state.
#include "assembly/working_data.h"


namespace fvn::assembly {

void Loc::Reset() {
  CIUDAD.Blank();
  FECHA.Blank();
  SUBTOTAL = TOTAL = IVA = 0.0;
  FILTRADO.Clear();
  LOGO.Blank();
  COD_IPF1.Blank();
  DES_IPF1.Blank();
  VALOR_IPF1 = 0.0;
  TASA.Clear();
  TASARETEF.Clear();
  TASARETEI.Clear();
  RESOLUCION.Blank();
  RAZON.Blank();
  NIT.Blank();
  IVA_REG.Blank();
  DIRECCION.Blank();
  TELEFONO.Blank();
  FAX.Blank();
  NUM_DESDE.Blank();
  NUM_HASTA.Blank();
  RAZON_ALT.Blank();
  RES_CONTRIBUYENTE.Blank();
  RETENEDOR.Blank();
  for (auto& line : OBSERVACIONES) line.Clear();
  CONCEPTO.Clear();
  ENTERS = 0;
  DES_RETEFUENTE.Clear();
  DES_RETEIVA.Clear();
  VLR_RETEIVA = VLR_RETEFUENTE = 0.0;
  PLAZO_TEXTO.Blank();
  FORMA_PAGO.Blank();
  for (auto& s : SUCURSALES) {
    s.CIUDAD.Blank();
    s.DIRECCION.Blank();
    s.TELEFONO.Blank();
    s.FAX.Blank();
  }
  LEYENDA1.Blank();
  LEYENDA2.Blank();
  LEYENDA3.Blank();
  CONSIGNACION1.Blank();
  CONSIGNACION2.Blank();
  FE_CUFE.Blank();
  FE_FECHA_HORA.Blank();
  FE_QR.Clear();
  TITULO = "FACTURA DE VENTA Nro :";
  FE_TITULO.Clear();
  AUTORIZACION1 = "Facturaci\xF3" "n Autorizada";  // Facturación
  AUTORIZACION2 = "Por Computador";
  FE_MOTIVO.Clear();
  for (auto& line : FE_DESGLOSE) line.Clear();
  for (auto& line : IVA_DESGLOSE) line.Clear();
  FE_MEDIO_PAGO.Blank();
  FE_SOFTWARE.Blank();
}

void QfctiEntry::Clear() {
  IMPUTACION.Clear();
  DESCRIPCION.Clear();
  VALOR = 0.0;
  PYG.Clear();
  INDCPTORET.Clear();
  IND_APLICA.Clear();
  TASA = 0.0;
}

PreviewPage PreviewPageQueue::Get(int32_t pos) const {
  PreviewPage entry;
  entry.FILENAME.Blank();
  if (pos < 1 || pos > Count()) return entry;
  entry.FILENAME = files_[static_cast<std::size_t>(pos - 1)];
  return entry;
}

}  // namespace fvn::assembly
