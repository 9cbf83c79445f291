// Fills the invoice form with a sample invoice (company, customer, four item lines, a concept
// line, totals, withholdings and observations), captures the page as WMF and renders it to PNG,
// so a person can look at where every block of the form lands.
//   render_invoice_page OUT.png [OUT.wmf]
#include <cairo.h>

#include <cstdio>
#include <string>

#include "host/text.h"
#include "layout/invoice_form.h"
#include "platform/output/renderer.h"
#include "platform/output/wmf_writer.h"
#include "platform/report/report.h"
#include "platform/text/dates.h"

namespace {

struct OnePage : fvn::report::PageSink {
  std::vector<fvn::report::Page> pages;
  void PageFinished(const fvn::report::Page& p) override { pages.push_back(p); }
};

// A plain logo drawn here, so the sample needs no file of its own.
bool WriteLogo(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 273, 148);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.6);
  cairo_rectangle(cr, 8, 8, 257, 132);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 64);
  cairo_move_to(cr, 40, 100);
  cairo_show_text(cr, "DAN");
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fvn;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [OUT.wmf]\n", argv[0]);
    return 2;
  }
  const std::string png = argv[1];
  const std::string wmf = argc > 2 ? argv[2] : png + ".wmf";
  const std::string logo = png + ".logo.png";
  if (!WriteLogo(logo)) return 1;

  // The variables of the sample invoice, in Windows-1252.
  FixedText<200> razon, razon_alt, direccion, ciudad;
  FixedText<60> nit, iva_reg, res_contrib, retenedor, resolucion, fecha, telefono, fax, desde,
      hasta, cod, des, forma_pago;
  ZText<201> cli_razon, cli_dir, cli_ciudad;
  ZText<41> cli_nit, cli_tel, n_factura, cnsfct, tasa, tasaf, tasai, des_rf, des_ri;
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
  };
  for (int k = 0; k < 5; ++k)
    b.emplace_back("LOC:OBSERVACIONES" + std::to_string(k + 1), report::Bind(obs[k]));

  report::Report form(layout::InvoiceForm());
  std::string error;
  if (!form.Open(b, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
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
  if (sink.pages.size() != 1) return 1;
  std::fputs(report::DumpPage(sink.pages[0]).c_str(), stdout);
  if (!output::WriteWmf(sink.pages[0], wmf, &error) || !output::RenderPng(wmf, png, 100, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
