// The fixture pages of the invoice form. Values are Windows-1252; nothing here reads a file,
// so a page's dump depends only on the form, the engine and the font metrics.
#include "tests/layout/filled_pages.h"

#include <deque>
#include <stdexcept>
#include <utility>

#include "layout/invoice_form.h"
#include "platform/report/picture.h"
#include "platform/report/report.h"
#include "platform/text/dates.h"
#include "platform/text/fixed_text.h"

namespace fvn::layout_test {
namespace {

struct OnePage : report::PageSink {
  std::vector<report::Page> pages;
  void PageFinished(const report::Page& p) override { pages.push_back(p); }
};

// Every variable of the form bound by its picture's kind: a text of the picture's width in
// characters LETTER (none unless FULL_WIDTH), the date DAY, the amount AMOUNT, a QR code's text
// QR; the three detail bands printed once, then the electronic invoice's band when ELECTRONIC.
report::Page FillEvery(char letter, bool full_width, int32_t day, double amount,
                       const std::string& logo, const std::string& qr = "",
                       bool electronic = false) {
  std::deque<ZText<200>> texts;
  ZText<41> cnsfct{};
  report::Bindings b;
  for (const report::BandDef& band : layout::InvoiceForm().bands) {
    for (const report::ControlDef& c : band.controls) {
      if (c.kind == report::ControlKind::kQrCode) {
        auto& t = texts.emplace_back();
        t = qr;
        b.emplace_back(std::string(c.binding), report::Bind(t));
        continue;
      }
      if (c.kind != report::ControlKind::kVariable) continue;
      report::Picture p;
      if (!report::ParsePicture(c.picture, &p)) throw std::runtime_error("bad picture");
      if (p.kind == report::Picture::Kind::kText) {
        auto& t = texts.emplace_back();
        t = std::string(full_width ? static_cast<std::size_t>(p.width) : 0, letter);
        b.emplace_back(std::string(c.binding), report::Bind(t));
      } else if (p.kind == report::Picture::Kind::kDate) {
        b.emplace_back(std::string(c.binding), report::BindDate(day));
      } else {
        b.emplace_back(std::string(c.binding), report::Bind(amount));
      }
    }
  }
  b.emplace_back("FCT:CNSFCT", report::Bind(cnsfct));
  report::Report r(layout::InvoiceForm());
  std::string error;
  if (!r.Open(b, &error)) throw std::runtime_error(error);
  r.SetImageFile(layout::kControlLogo, logo);
  OnePage sink;
  r.SetPageSink(&sink);
  r.PrintBand(layout::kBandDetail1);
  r.PrintBand(layout::kBandConcepto);
  r.PrintBand(layout::kBandTotales);
  if (electronic) r.PrintBand(layout::kBandElectronicInvoice);
  r.Close();
  if (sink.pages.size() != 1) throw std::runtime_error("not one page");
  return sink.pages[0];
}

}  // namespace

report::Page FillToPictures(char letter, const std::string& logo) {
  return FillEvery(letter, true, text::DayNumberFromYmd(2002, 5, 24), -1234567.89, logo);
}

report::Page FillBlank(const std::string& logo) { return FillEvery(' ', false, 0, 0.0, logo); }

report::Page FillElectronic(const std::string& logo) {
  return FillEvery('x', true, text::DayNumberFromYmd(2002, 5, 24), -1234567.89, logo,
                   "https://catalogo-vpfe.example/document/searchqr?documentkey=0123456789abcdef",
                   true);
}

report::Page FillSample(const std::string& logo) {
  // The variables of the sample invoice, in Windows-1252.
  FixedText<200> razon, razon_alt, direccion, ciudad;
  FixedText<60> nit, iva_reg, res_contrib, retenedor, resolucion, fecha, telefono, fax, desde,
      hasta, cod, des, forma_pago;
  ZText<201> cli_razon, cli_dir, cli_ciudad;
  ZText<41> cli_nit, cli_tel, n_factura, cnsfct, tasa, tasaf, tasai, des_rf, des_ri;
  // The electronic invoice's band is not printed on the sample page.
  FixedText<100> fe_cufe;
  FixedText<40> fe_fecha_hora;
  ZText<1024> fe_qr;
  ZText<121> fe_titulo{}, fe_motivo{}, fe_desglose[2]{}, iva_desglose[2]{}, fe_medio_pago{}, fe_software{};
  // The pre-electronic form's title and authorization lines.
  FixedText<40> titulo, autorizacion1, autorizacion2;
  titulo = "FACTURA DE VENTA Nro :";
  autorizacion1 = "Facturaci\xF3n Autorizada";
  autorizacion2 = "Por Computador";
  ZText<100> concepto;
  ZText<100> obs[5];
  double valor = 0, subtotal = 0, iva = 0, total = 0, vlr_rf = 0, vlr_ri = 0;
  int32_t f_factura = text::DayNumberFromYmd(2004, 3, 5);
  int32_t f_vence = text::DayNumberFromYmd(2004, 4, 4);

  razon = "DISTRIBUIDORA ANDINA DEL NORTE S.A.";
  razon_alt = "DISANOR";
  nit = "890.912.345-6";
  iva_reg = "IVA R\xC9GIMEN COM\xDAN";
  res_contrib = "Gran Contribuyente Res. 0123 de 2002";
  retenedor = "Agente Retenedor de IVA";
  direccion = "Carrera 48 No. 52-17 Piso 3";
  ciudad = "VILLA AURORA";
  telefono = "(4) 512 3840";
  fax = "(4) 512 3841";
  resolucion = "110000123456";
  fecha = "2003/11/20";
  desde = "0000001";
  hasta = "0050000";
  n_factura = "FV-0004521";
  cnsfct = "4521";
  cli_razon =
      "FERRETER\xCD"
      "A EL TORNILLO FELIZ LTDA.";
  cli_nit = "800.123.456-1";
  cli_dir = "Calle 9 No. 14-62 Local 2";
  cli_ciudad = "PUERTO SALINAS";
  cli_tel = "633 1275 - 633 1280";
  concepto = "Suministro de materiales seg\xFAn orden de compra 7781 del 1 de marzo.";
  tasa = "16%";
  tasaf = "3.5%";
  tasai = "50%";
  des_rf = "Retenci\xF3n en la fuente";
  des_ri = "Retenci\xF3n de IVA";
  forma_pago = "FORMA DE PAGO : TREINTA DIAS";
  obs[0] =
      "Mercanc\xED"
      "a entregada en la bodega del cliente.";
  obs[1] =
      "Garant\xED"
      "a de seis meses sobre defectos de f\xE1"
      "brica.";
  obs[2].Clear();
  obs[3].Clear();
  obs[4].Clear();

  report::Bindings b = {
      {"LOC:RAZON", report::Bind(razon)},
      {"LOC:RAZON_ALT", report::Bind(razon_alt)},
      {"LOC:NIT", report::Bind(nit)},
      {"LOC:IVA_REG", report::Bind(iva_reg)},
      {"LOC:RES_CONTRIBUYENTE", report::Bind(res_contrib)},
      {"LOC:RETENEDOR", report::Bind(retenedor)},
      {"LOC:DIRECCION", report::Bind(direccion)},
      {"LOC:CIUDAD", report::Bind(ciudad)},
      {"LOC:TELEFONO", report::Bind(telefono)},
      {"LOC:FAX", report::Bind(fax)},
      {"LOC:RESOLUCION", report::Bind(resolucion)},
      {"LOC:FECHA", report::Bind(fecha)},
      {"LOC:NUM_DESDE", report::Bind(desde)},
      {"LOC:NUM_HASTA", report::Bind(hasta)},
      {"FCT:N_FACTURA", report::Bind(n_factura)},
      {"FCT:CNSFCT", report::Bind(cnsfct)},
      {"FCT:F_FACTURA", report::BindDate(f_factura)},
      {"FCT:F_VENCE", report::BindDate(f_vence)},
      {"PRO:RAZONSOCIAL", report::Bind(cli_razon)},
      {"PRO:NIT", report::Bind(cli_nit)},
      {"PRO:DIRECCION", report::Bind(cli_dir)},
      {"CIU:NOMBRE", report::Bind(cli_ciudad)},
      {"PRO:TELEFONOS", report::Bind(cli_tel)},
      {"LOC:COD_IPF1", report::Bind(cod)},
      {"LOC:DES_IPF1", report::Bind(des)},
      {"LOC:VALOR_IPF1", report::Bind(valor)},
      {"LOC:CONCEPTO", report::Bind(concepto)},
      {"LOC:SUBTOTAL", report::Bind(subtotal)},
      {"LOC:TASA", report::Bind(tasa)},
      {"LOC:IVA", report::Bind(iva)},
      {"LOC:TOTAL", report::Bind(total)},
      {"LOC:FORMA_PAGO", report::Bind(forma_pago)},
      {"LOC:TASARETEF", report::Bind(tasaf)},
      {"LOC:DES_RETEFUENTE", report::Bind(des_rf)},
      {"LOC:VLR_RETEFUENTE", report::Bind(vlr_rf)},
      {"LOC:TASARETEI", report::Bind(tasai)},
      {"LOC:DES_RETEIVA", report::Bind(des_ri)},
      {"LOC:VLR_RETEIVA", report::Bind(vlr_ri)},
      {"LOC:FE_CUFE", report::Bind(fe_cufe)},
      {"LOC:FE_FECHA_HORA", report::Bind(fe_fecha_hora)},
      {"LOC:FE_QR", report::Bind(fe_qr)},
      {"LOC:TITULO", report::Bind(titulo)},
      {"LOC:FE_TITULO", report::Bind(fe_titulo)},
      {"LOC:AUTORIZACION1", report::Bind(autorizacion1)},
      {"LOC:AUTORIZACION2", report::Bind(autorizacion2)},
      {"LOC:FE_MOTIVO", report::Bind(fe_motivo)},
      {"LOC:FE_DESGLOSE1", report::Bind(fe_desglose[0])},
      {"LOC:FE_DESGLOSE2", report::Bind(fe_desglose[1])},
      {"LOC:IVA_DESGLOSE1", report::Bind(iva_desglose[0])},
      {"LOC:IVA_DESGLOSE2", report::Bind(iva_desglose[1])},
      {"LOC:FE_MEDIO_PAGO", report::Bind(fe_medio_pago)},
      {"LOC:FE_SOFTWARE", report::Bind(fe_software)},
  };
  for (int k = 0; k < 5; ++k)
    b.emplace_back("LOC:OBSERVACIONES" + std::to_string(k + 1), report::Bind(obs[k]));
  // The tax-status lines, the consignment sentence and the branch offices, as the company's
  // settings give them when it has stored none.
  FixedText<60> leyenda[3], consignacion[2];
  leyenda[0] = "Entidad Contribuyente del";
  leyenda[1] = "Regimen Tributario Especial Art. 19 E.T.";
  leyenda[2] = "No Sujeta a Retenci\xF3n en la Fuente";
  consignacion[0] = "Favor enviar consignacion al Fax No.";
  consignacion[1] = "haciendo referencia al numero de factura.";
  for (int k = 0; k < 3; ++k)
    b.emplace_back("LOC:LEYENDA" + std::to_string(k + 1), report::Bind(leyenda[k]));
  for (int k = 0; k < 2; ++k)
    b.emplace_back("LOC:CONSIGNACION" + std::to_string(k + 1), report::Bind(consignacion[k]));
  struct Branch {
    const char* ciudad;
    const char* direccion;
    const char* telefono;
    const char* fax;  // the fifth column has none
  };
  const Branch branches[5] = {
      {"VILLA AURORA", "Carrera 48 No. 52-17", "Tel: (4) 512 3840", "Fax: (4) 512 3841"},
      {"PUERTO SALINAS", "Calle 9 No. 14-62", "Tel: (4) 633 1275", "Fax: (4) 633 1276"},
      {"SAN ELOY", "Avenida 3 No. 21-40", "Tel: (4) 744 9012", "Fax: (4) 744 9013"},
      {"LOMA VERDE", "Calle 30 No. 7-88", "Tel: (4) 855 6620", "Fax: (4) 855 6621"},
      {"RIOFRESCO", "Carrera 5 No. 10-33", "Tel: (4) 966 4410", nullptr},
  };
  std::deque<FixedText<25>> branch_texts;
  for (int k = 0; k < 5; ++k) {
    const std::string prefix = "LOC:SUCURSAL" + std::to_string(k + 1) + "_";
    const std::pair<const char*, const char*> fields[] = {{"CIUDAD", branches[k].ciudad},
                                                          {"DIRECCION", branches[k].direccion},
                                                          {"TELEFONO", branches[k].telefono},
                                                          {"FAX", branches[k].fax}};
    for (const auto& [field, value] : fields) {
      if (value == nullptr) continue;
      auto& t = branch_texts.emplace_back();
      t = value;
      b.emplace_back(prefix + field, report::Bind(t));
    }
  }

  report::Report form(layout::InvoiceForm());
  std::string error;
  if (!form.Open(b, &error)) throw std::runtime_error(error);
  OnePage sink;
  form.SetPageSink(&sink);
  form.SetImageFile(layout::kControlLogo, logo);
  const struct {
    const char* code;
    const char* description;
    double amount;
  } items[] = {{"41350501",
                "TORNILLER\xCD"
                "A GALVANIZADA SURTIDA",
                1250000.0},
               {"41350502", "HERRAMIENTA MANUAL", 845300.5},
               {"41350503", "PINTURAS Y SOLVENTES", 0.0},
               {"41750101", "DEVOLUCI\xD3N EN VENTAS", -120000.0}};
  for (const auto& it : items) {
    cod = it.code;
    des = it.description;
    valor = it.amount;
    subtotal += it.amount;
    form.PrintBand(layout::kBandDetail1);
  }
  form.PrintBand(layout::kBandConcepto);
  iva = subtotal * 0.16;
  total = subtotal + iva;
  vlr_rf = subtotal * 0.035;
  vlr_ri = iva * 0.5;
  form.PrintBand(layout::kBandTotales);
  form.Close();
  if (sink.pages.size() != 1) throw std::runtime_error("not one page");
  return sink.pages[0];
}

std::vector<std::string> FilledPageNames() { return {"pictures", "blank", "sample", "electronic"}; }

report::Page FillByName(const std::string& name, const std::string& logo) {
  if (name == "pictures") return FillToPictures('x', logo);
  if (name == "blank") return FillBlank(logo);
  if (name == "sample") return FillSample(logo);
  if (name == "electronic") return FillElectronic(logo);
  throw std::runtime_error("no fixture page " + name);
}

}  // namespace fvn::layout_test
