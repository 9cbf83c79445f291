// The data one call of FVN27 works on: the invoice working record (LOC) that the form's controls
// show, the item-group queue QFCTI, the block of further locals, and the preview page queue.
// The procedure allocates them on entry and frees them on exit; the routines of the invoice
// run reach them through the Frame they share.
#ifndef FVN27_ASSEMBLY_WORKING_DATA_H
#define FVN27_ASSEMBLY_WORKING_DATA_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page/page_files.h"
#include "platform/text/fixed_text.h"

namespace fvn::assembly {

// The invoice working record, fields in declaration order. On allocation every text is blank,
// every zero-terminated text empty and every number 0 (Reset()).
struct Loc {
  FixedText<40> CIUDAD;
  FixedText<50> FECHA;
  double SUBTOTAL;
  double TOTAL;
  double IVA;
  ZText<10040> FILTRADO;
  FixedText<255> LOGO;
  FixedText<16> COD_IPF1;
  FixedText<60> DES_IPF1;
  double VALOR_IPF1;
  // The IVA rate text: one rate as "19 %"; several as "5 % + 19 %".
  ZText<40> TASA;
  ZText<10> TASARETEF;
  ZText<10> TASARETEI;
  FixedText<100> RESOLUCION;
  FixedText<200> RAZON;
  FixedText<50> NIT;
  FixedText<100> IVA_REG;
  FixedText<100> DIRECCION;
  FixedText<20> TELEFONO;
  FixedText<20> FAX;
  FixedText<30> NUM_DESDE;
  FixedText<30> NUM_HASTA;
  FixedText<30> RAZON_ALT;
  FixedText<60> RES_CONTRIBUYENTE;
  FixedText<60> RETENEDOR;
  std::array<ZText<100>, 10> OBSERVACIONES;
  ZText<100> CONCEPTO;
  int32_t ENTERS;
  ZText<41> DES_RETEFUENTE;
  ZText<41> DES_RETEIVA;
  double VLR_RETEIVA;
  double VLR_RETEFUENTE;
  // The payment terms of the current invoice: "CONTADO", or the term in words followed by
  // "DIAS"; and the payment line of the page footer, "FORMA DE PAGO : " followed by the terms.
  FixedText<60> PLAZO_TEXTO;
  FixedText<76> FORMA_PAGO;
  // The company's texts that the form used to carry as fixed strings, now read from its
  // settings: the branch-office block of the page footer (five columns; the fifth prints no fax
  // line), the three tax-status lines under the logo (controls 20, 22, 21) and the two halves
  // of the consignment sentence around the fax number (controls 94 and 96).
  struct Sucursal {
    FixedText<20> CIUDAD;
    FixedText<25> DIRECCION;
    FixedText<22> TELEFONO;
    FixedText<22> FAX;
  };
  std::array<Sucursal, 5> SUCURSALES;
  FixedText<26> LEYENDA1;
  FixedText<60> LEYENDA2;
  FixedText<60> LEYENDA3;
  FixedText<45> CONSIGNACION1;
  FixedText<50> CONSIGNACION2;
  // The electronic invoice's band: its code, the date and time of issue as printed, and the
  // text of its QR code.
  FixedText<100> FE_CUFE;
  FixedText<40> FE_FECHA_HORA;
  ZText<1024> FE_QR;
  // The title of the invoice block and the two lines that head the authorization block: the
  // pre-electronic form's texts, or the electronic invoice's when its band prints.
  FixedText<40> TITULO;
  ZText<41> FE_TITULO;
  FixedText<40> AUTORIZACION1;
  FixedText<40> AUTORIZACION2;
  // Why the band prints no code; the IVA of each rate when rates mix (in the band when it
  // prints, else under the totals); the means of payment and the software's maker.
  ZText<121> FE_MOTIVO;
  std::array<ZText<101>, 2> FE_DESGLOSE;
  std::array<ZText<101>, 2> IVA_DESGLOSE;
  FixedText<80> FE_MEDIO_PAGO;
  FixedText<100> FE_SOFTWARE;

  void Reset();
};

// One item group of the current invoice.
struct QfctiEntry {
  ZText<21> IMPUTACION;
  ZText<61> DESCRIPCION;
  double VALOR;
  ZText<3> PYG;
  ZText<2> INDCPTORET;
  ZText<2> IND_APLICA;
  double TASA;

  void Clear();
};

// Counters and accumulators that several routines share; every field 0 on allocation.
struct FurtherLocals {
  int32_t CNT_FACTURAS = 0;   // invoice header rows started in this run
  int32_t IDX_QGCIG = 0;      // 1-based position in GLO:QGCIG
  double VLR_ANTICIPO = 0.0;  // net amount of the current invoice's advance items
  double VLR_APLICA7 = 0.0;   // sum of the income groups folded into the printed lines
  int32_t IDX_QFCTI = 0;      // 1-based position in QFCTI during the passes
  int32_t POS_INI = 0;        // start of the next piece of a text being split
  int32_t NUM_LINEA = 0;      // number of the piece being extracted
  int32_t POS_SEP = 0;        // position of the separator just found
  int32_t IDX_VACIA = 0;      // observation slot being emptied after the last piece
};

// One entry of the preview page queue: the full path of a captured page image.
struct PreviewPage {
  FixedText<256> FILENAME;
};

// The preview page queue: the captured pages' names (Windows-1252) in page order, held as the
// page list holds them (platform/page/page_files.h), so that while the names follow the
// capture's numbering the queue keeps their prefix and a count and memory stays flat in the
// number of pages; an entry's FILENAME is made when it is read.
class PreviewPageQueue {
 public:
  void Append(std::string_view filename) { files_.Append(std::string(Clip(filename))); }
  int32_t Count() const { return static_cast<int32_t>(files_.size()); }
  // Entry POS (1-based); an empty entry when there is none.
  PreviewPage Get(int32_t pos) const;
  void Clear() { files_ = {}; }
  // Every entry, as names.
  const report::PageFiles& Files() const { return files_; }

 private:
  report::PageFiles files_;
};

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_WORKING_DATA_H
