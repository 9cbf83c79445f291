// The invoice form P1$REPORT. Each table below reads like the form: one line per control, in the
// order the form lists them, positions relative to the band's top-left corner (1/1000 inch).
// Fixed texts are Windows-1252 bytes; an accented letter is a hex escape (closed off with a
// string break so the next letter is not read as a hex digit), with the word in a comment.
#include "layout/invoice_form.h"

namespace fvn::layout {
namespace {

using report::Align;
using report::BandDef;
using report::BandKind;
using report::ControlDef;
using report::ControlKind;
using report::Font;
using report::FormDef;

// The faces and weights the form uses.
const Font kArial6{"Arial", 6, 400};
const Font kArial7{"Arial", 7, 400};
const Font kArial8{"Arial", 8, 400};
const Font kArial8B{"Arial", 8, 700};
const Font kArial9B{"Arial", 9, 700};
const Font kArial10B{"Arial", 10, 700};
const Font kGaramond10B{"Garamond", 10, 700};
const Font kGaramond11B{"Garamond", 11, 700};

constexpr int kDetailWidth = 7875;

// The right edge that the amounts of the item lines and the totals share, in band units: the end
// of the rule above the subtotal (4250 + 2823; 7292 on the page). Each amount keeps the form's
// left position and takes its width from there, so every amount ends on the same edge.
constexpr int kAmountsRight = 4250 + 2823;
constexpr int AmountWidth(int x) { return kAmountsRight - x; }

// A variable text whose picture, a digit wide a character, would reach the next column: its box
// ends one blank (of Arial 8) before that column begins.
constexpr int UpTo(int x, int next_column) { return next_column - 31 - x; }

// One line per kind of control, so the tables stay one control a line.
ControlDef Var(int number, int x, int y, int w, int h, std::string_view binding,
               std::string_view picture, const Font& font, Align align = Align::kLeft,
               int indent = 0) {
  ControlDef c;
  c.number = number;
  c.kind = ControlKind::kVariable;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.font = font;
  c.align = align;
  c.indent = indent;
  c.picture = picture;
  c.binding = binding;
  return c;
}

// A text that continues the line of control FOLLOWS, one blank after its end; X is its place
// on the form.
ControlDef Following(ControlDef c, int follows) {
  c.follows = follows;
  return c;
}

ControlDef Fixed(int number, int x, int y, int w, int h, std::string_view text, const Font& font) {
  ControlDef c;
  c.number = number;
  c.kind = ControlKind::kFixed;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.font = font;
  c.text = text;
  return c;
}

// A fixed text at the right end of its box.
ControlDef RightAligned(ControlDef c) {
  c.align = Align::kRight;
  return c;
}

ControlDef Line(int number, int x, int y, int w) {
  ControlDef c;
  c.number = number;
  c.kind = ControlKind::kLine;
  c.x = x;
  c.y = y;
  c.w = w;
  return c;
}

ControlDef QrCode(int number, int x, int y, int side, std::string_view binding) {
  ControlDef c;
  c.number = number;
  c.kind = ControlKind::kQrCode;
  c.x = x;
  c.y = y;
  c.w = side;
  c.h = side;
  c.binding = binding;
  return c;
}

ControlDef Image(int number, int x, int y, int w, int h) {
  ControlDef c;
  c.number = number;
  c.kind = ControlKind::kImage;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  return c;
}

// A fixed text whose value is known only when the invoice's last page is finished.
ControlDef AtInvoiceEnd(ControlDef c, report::PrintWhen when) {
  c.group_end = kBandInvoiceBreak;
  c.print_when = when;
  return c;
}

constexpr Align R = Align::kRight;
constexpr Align L = Align::kLeft;

// clang-format off
std::vector<ControlDef> PageHeaderControls() {
  return {
    // logo and company block
    Image( 2,   73,   73, 1365, 740),
    Var(   3, 1583,   73, 3896, 177, "LOC:RAZON",             "s60", kArial8B),
    Var(  11, 1583,  219,    0,   0, "LOC:RAZON_ALT",         "s30", kArial8B),
    Fixed(16, 1583,  375,    0,   0, "NIT : ",                       kArial8B),
    Var(   7, 1885,  375,    0,   0, "LOC:NIT",               "s20", kArial8B),
    Var(  17, 1583,  521, UpTo(1583, 3854), 0, "LOC:IVA_REG",           "s40", kArial8),
    Var(   5, 1573,  667, UpTo(1573, 3854), 0, "LOC:RES_CONTRIBUYENTE", "s40", kArial8),
    Var(   9, 1573,  813, UpTo(1573, 3854), 0, "LOC:RETENEDOR",         "s40", kArial8),
    Var(  13, 3854,  510,    0,   0, "LOC:DIRECCION",         "s35", kArial8B),
    Var(   4, 3854,  667, 2052, 177, "LOC:CIUDAD",            "s35", kArial8B),
    Fixed(15, 3854,  813,    0,   0, "Tel\xE9" "fono :",             kArial8B),  // Teléfono
    Var(   8, 4469,  813,    0,   0, "LOC:TELEFONO",          "s20", kArial8B),
    Fixed(18, 3854,  979,    0,   0, "Fax : ",                       kArial8B),
    Var(  19, 4156,  979,    0,   0, "LOC:FAX",               "s20", kArial8B),
    // authorization block
    // the pre-electronic form's "Facturación Autorizada" / "Por Computador", or the electronic
    // invoice's authorization with its prefix and validity
    Var(  14, 6063,   52,    0,   0, "LOC:AUTORIZACION1",     "s29", kArial8B),
    Var(  12, 6063,  198,    0,   0, "LOC:AUTORIZACION2",     "s29", kArial8B),
    Fixed( 6, 6063,  333,    0,   0, "Seg\xFA" "n Resoluci\xF3" "n DIAN", kArial8B),  // Según Resolución
    Var(  10, 6063,  479,    0,   0, "LOC:RESOLUCION",        "s25", kArial8B),
    Fixed(23, 6063,  625,    0,   0, "Fecha : ",                     kArial8B),
    Var(  24, 6531,  625,    0,   0, "LOC:FECHA",             "s13", kArial8B),
    Fixed(25, 6063,  792,    0,   0, "Desde :",                      kArial8B),
    Var(  26, 6531,  792,    0,   0, "LOC:NUM_DESDE",         "s20", kArial8B),
    Fixed(27, 6063,  958,    0,   0, "Hasta :",                      kArial8B),
    Var(  28, 6531,  958,    0,   0, "LOC:NUM_HASTA",         "s20", kArial8B),
    // tax-status lines, from the company's settings; the first stops short of the company
    // block beside it
    Var(  20,   73,  906, UpTo(73, 1573), 0, "LOC:LEYENDA1",      "s26", kArial8),
    Var(  22,   73, 1042,    0,   0, "LOC:LEYENDA2",          "s60", kArial8),
    Var(  21,   73, 1177,    0,   0, "LOC:LEYENDA3",          "s60", kArial8),
    Line( 29,  -31, 1406, 7927),
    // invoice block
    // the pre-electronic title, or (blank then) the electronic one, which ends where the other
    // does and reaches left into the empty space, so that a long number still fits after it
    Var(  31, 5125, 1563, UpTo(5125, 6583), 0, "LOC:TITULO",  "s22", kArial8B),
    Var( 125, 5125 - 1000, 1563, 1420 + 1000, 0, "LOC:FE_TITULO", "s40", kArial8B, R),
    Var(  32, 6583, 1542,    0,   0, "FCT:N_FACTURA",         "s16", kGaramond11B, L, 60),
    Fixed(33, 5365, 1792,    0,   0, "FECHA DE FACTURA :",           kArial8B),
    Var(  30, 6583, 1792,    0,   0, "FCT:F_FACTURA",         "d6.", kGaramond10B),
    Fixed(38, 5125, 1990,    0,   0, "FECHA DE VENCIMIENTO :",       kArial8B),
    Var(  39, 6583, 1990,    0,   0, "FCT:F_VENCE",           "d6.", kGaramond10B),
    // the page's number within its invoice, only on invoices of more than one page
    AtInvoiceEnd(Fixed(kControlPageOfPages, 5125, 2188, 0, 0, "P\xE1" "gina {page} de {pages}", kArial8),  // Página
                 report::PrintWhen::kSeveralPages),
    // customer block
    Fixed(35,  208, 1792,    0,   0, "EMPRESA :",                    kArial8B),
    Var(  34,  844, 1792, 3063, 167, "PRO:RAZONSOCIAL",       "s60", kGaramond10B),
    Fixed(36,  563, 1990,    0,   0, "NIT :",                        kArial8B),
    Var(  37,  844, 1990,    0,   0, "PRO:NIT",               "s20", kGaramond10B),
    Fixed(41,  146, 2188,    0,   0, "DIRECCION :",                  kArial8B),
    Var(  40,  844, 2188, 3073, 177, "PRO:DIRECCION",         "s60", kGaramond10B),
    Fixed(43,  323, 2406,    0,   0, "CIUDAD :",                     kArial8B),
    Var(  42,  833, 2396, 3219, 177, "CIU:NOMBRE",            "s50", kGaramond10B),
    Fixed(44,  167, 2604,    0,   0, "TELEFONO :",                   kArial8B),
    Var(  45,  844, 2604,    0,   0, "PRO:TELEFONOS",         "s20", kGaramond10B),
  };
}

std::vector<ControlDef> Detail1Controls() {
  return {
    Var(48,  219, 21, UpTo(219, 948), 0, "LOC:COD_IPF1", "S10",      kArial10B),
    Var(49,  948, 21, 4823, 188, "LOC:DES_IPF1",   "S65",      kArial9B),
    Var(50, 5896, 21, AmountWidth(5896), 0, "LOC:VALOR_IPF1", "N(21.2)b", kGaramond10B, R),
  };
}

std::vector<ControlDef> ConceptoControls() {
  return {
    Var(52, 448, 10, 6344, 177, "LOC:CONCEPTO", "S100", kArial9B),
  };
}

std::vector<ControlDef> TotalesControls() {
  return {
    Line( 56, 4250,  42, 2823),
    Fixed(55, 4271,  73, 0, 0, "SUBTOTAL :",                  kArial8B),
    Var(  54, 5896,  63, AmountWidth(5896), 0, "LOC:SUBTOTAL", "N(21.2)", kGaramond10B, R),
    Fixed(60, 4677, 302, 0, 0, "IVA :",                       kArial8B),
    Var(  59, 5177, 302, 0, 0, "LOC:TASA",     "S20",         kArial8),
    Var(  57, 6313, 302, AmountWidth(6313), 0, "LOC:IVA", "N15.2b", kGaramond10B, R),
    Line( 58, 4260, 510, 2823),
    Fixed(62, 4490, 542, 0, 0, "TOTAL :",                     kArial8B),
    Var(  61, 5875, 542, AmountWidth(5875), 0, "LOC:TOTAL", "N21.2", kGaramond10B, R),
    // the IVA of each rate when rates mix, in small lines under the total that end where the
    // amounts end and stay inside the band
    Var( 123, 219, 718, AmountWidth(219), 0, "LOC:IVA_DESGLOSE1", "s100", kArial6, R),
    Var( 124, 219, 808, AmountWidth(219), 0, "LOC:IVA_DESGLOSE2", "s100", kArial6, R),
  };
}

// The electronic invoice's printed form, right after the totals: the QR code at the left (its
// modules at least 0.5 mm, its quiet zone inside the box) and beside it the legend, the code on
// one line, the date and time of issue, why there is no code when there is none, the IVA of
// each rate when rates mix, the means of payment and the software's maker. Its texts keep
// these fonts whatever the user's font override: the code must stay on its line.
std::vector<ControlDef> ElectronicInvoiceControls() {
  constexpr int x = 219 + kElectronicQrSide + 80;
  std::vector<ControlDef> c = {
    QrCode(110,  219,   25, kElectronicQrSide, "LOC:FE_QR"),
    Fixed(111, x,  150,    0,   0, "Representaci\xF3" "n gr\xE1" "fica de la factura electr\xF3" "nica", kArial8B),  // Representación gráfica ... electrónica
    Fixed(112, x,  400,    0,   0, "CUFE:",                          kArial8B),
    Var(  113, x + 400,  405, kDetailWidth - x - 400, 150, "LOC:FE_CUFE", "s100", kArial6),
    Fixed(114, x,  650,    0,   0, "Fecha y hora de generaci\xF3" "n:", kArial8B),  // generación
    Var(  115, x + 1560,  650, 2500, 177, "LOC:FE_FECHA_HORA", "s40",      kArial8),
    Var(  118, x,  850, kDetailWidth - x, 150, "LOC:FE_MOTIVO",     "s120", kArial7),
    Var(  119, x, 1030, kDetailWidth - x, 150, "LOC:FE_DESGLOSE1",  "s100", kArial7),
    Var(  120, x, 1180, kDetailWidth - x, 150, "LOC:FE_DESGLOSE2",  "s100", kArial7),
    Var(  121, x, 1360, kDetailWidth - x, 177, "LOC:FE_MEDIO_PAGO", "s80",  kArial8),
    Var(  122, x, 1540, kDetailWidth - x, 177, "LOC:FE_SOFTWARE",   "s100", kArial8),
  };
  for (ControlDef& d : c) d.own_font = true;
  return c;
}

// The page footer. The branch-office block's rows stand at y 1656, 1813, 1969 and 2125 (caption,
// address, telephone, fax); the fifth column has no fax line.
std::vector<ControlDef> PageFooterControls() {
  return {
    // payment line: the run composes "FORMA DE PAGO : " and the invoice's payment terms
    Var(  86,  510,   31,    0,   0, "LOC:FORMA_PAGO",     "s76",    kArial8B),
    // on every page of an invoice but its last, at the line's right end: no page without the
    // totals looks complete
    AtInvoiceEnd(RightAligned(Fixed(kControlContinued, 5300, 31, 7885 - 5300, 177,
                                 "Contin\xFA" "a en la p\xE1" "gina siguiente", kArial8B)),  // Continúa en la página
                 report::PrintWhen::kNotLastPage),
    // withholdings
    Fixed(87,  531,  167,    0,   0, "Retener : ",                   kArial8),
    Var(  88, 1000,  167,    0,   0, "LOC:TASARETEF",      "s6",     kArial8),
    Var(  89, 1385,  167,    0,   0, "LOC:DES_RETEFUENTE", "s30",    kArial8),
    Var(  90, 3375,  167,    0,   0, "LOC:VLR_RETEFUENTE", "n15.2b", kArial8),
    Var(  92, 1000,  302,    0,   0, "LOC:TASARETEI",      "s6",     kArial8),
    Var(  93, 1385,  302,    0,   0, "LOC:DES_RETEIVA",    "s30",    kArial8),
    Var(  91, 3375,  302,    0,   0, "LOC:VLR_RETEIVA",    "n15.2b", kArial8),
    // observation lines (slots 6 to 10 of the record are not on the form)
    Var(  97,  510,  458, 6344, 177, "LOC:OBSERVACIONES1", "s100",   kArial8),
    Var(  98,  510,  615, 6344, 177, "LOC:OBSERVACIONES2", "s100",   kArial8),
    Var(  99,  510,  771, 6344, 177, "LOC:OBSERVACIONES3", "s100",   kArial8),
    Var( 100,  510,  927, 6344, 177, "LOC:OBSERVACIONES4", "s100",   kArial8),
    Var( 101,  510, 1083, 6344, 177, "LOC:OBSERVACIONES5", "s100",   kArial8),
    // consignment sentence, its two halves from the company's settings: one line, the fax and
    // the closing words each one blank after the text before them, whatever their lengths
    Var(  94,  490, 1323,    0,   0, "LOC:CONSIGNACION1",  "s45",    kArial8),
    Following(Var(95, 2302, 1323, 896, 177, "LOC:FAX",           "s14", kArial8), 94),
    Following(Var(96, 3094, 1323,   0,   0, "LOC:CONSIGNACION2", "s50", kArial8), 95),
    Line(102,  271, 1521, 7302),
    // branch offices, column by column, from the company's settings; a column's pictures keep
    // its texts short of the next column
    Var( 104,  750, 1656,    0,   0, "LOC:SUCURSAL1_CIUDAD",    "s20", kArial8),
    Var( 106,  188, 1813, 1469, 177, "LOC:SUCURSAL1_DIRECCION", "s25", kArial8),
    Var(  82,  438, 1969, 1031, 177, "LOC:SUCURSAL1_TELEFONO",  "s22", kArial8),
    Var(  76,  417, 2125, 1073, 177, "LOC:SUCURSAL1_FAX",       "s22", kArial8),
    Var( 103, 2219, 1656,    0,   0, "LOC:SUCURSAL2_CIUDAD",    "s20", kArial8),
    Var(  83, 1813, 1813,    0,   0, "LOC:SUCURSAL2_DIRECCION", "s25", kArial8),
    Var(  78, 2021, 1969, 1083, 177, "LOC:SUCURSAL2_TELEFONO",  "s22", kArial8),
    Var(  73, 2000, 2125, 1083, 177, "LOC:SUCURSAL2_FAX",       "s22", kArial8),
    Var( 108, 3917, 1656,    0,   0, "LOC:SUCURSAL3_CIUDAD",    "s20", kArial8),
    Var(  84, 3417, 1813, UpTo(3417, 4844), 0, "LOC:SUCURSAL3_DIRECCION", "s25", kArial8),
    Var(  79, 3510, 1969,    0,   0, "LOC:SUCURSAL3_TELEFONO",  "s22", kArial8),
    Var(  74, 3490, 2125,    0,   0, "LOC:SUCURSAL3_FAX",       "s22", kArial8),
    Var( 107, 5260, 1656,    0,   0, "LOC:SUCURSAL4_CIUDAD",    "s20", kArial8),
    Var(  85, 4844, 1813, UpTo(4844, 6354), 0, "LOC:SUCURSAL4_DIRECCION", "s25", kArial8),
    Var(  80, 5021, 1969,    0,   0, "LOC:SUCURSAL4_TELEFONO",  "s22", kArial8),
    Var(  75, 5000, 2125,    0,   0, "LOC:SUCURSAL4_FAX",       "s22", kArial8),
    Var( 105, 6729, 1656,    0,   0, "LOC:SUCURSAL5_CIUDAD",    "s20", kArial8),
    Var(  81, 6354, 1813, 7885 - 6354, 0, "LOC:SUCURSAL5_DIRECCION", "s25", kArial8),  // to the band's edge
    Var(  77, 6583, 1969,    0,   0, "LOC:SUCURSAL5_TELEFONO",  "s22", kArial8),
  };
}

FormDef BuildInvoiceForm() {
  FormDef f;
  f.name = "P1$REPORT";
  f.paper_w = 8500;
  f.paper_h = 11000;
  f.detail_x = 219;
  f.detail_y = 3500;
  f.detail_w = kDetailWidth;
  f.detail_h = 4635;
  f.base_font = kArial8;
  //                 number name               kind                     x    y     w             h     parent break
  f.bands.push_back({kBandPageHeader,   "PAGE_HEADER",     BandKind::kPageHeader,  219,  500, 7865,         2917, 0, {}, PageHeaderControls()});
  f.bands.push_back({kBandInvoiceBreak, "INVOICE_BREAK",   BandKind::kBreak,         0,    0, 0,               0, 0, "FCT:CNSFCT", {}});
  f.bands.push_back({kBandDetail1,      "DETAIL1",         BandKind::kDetail,        0,    0, kDetailWidth,  198, kBandInvoiceBreak, {}, Detail1Controls()});
  f.bands.push_back({kBandConcepto,     "DETAIL_CONCEPTO", BandKind::kDetail,        0,    0, kDetailWidth,  177, kBandInvoiceBreak, {}, ConceptoControls()});
  f.bands.push_back({kBandTotales,      "DETAIL_TOTALES",  BandKind::kDetail,        0,    0, kDetailWidth,  906, kBandInvoiceBreak, {}, TotalesControls()});
  f.bands.push_back({kBandElectronicInvoice, "DETAIL_FE", BandKind::kDetail,       0,    0, kDetailWidth, 2000, kBandInvoiceBreak, {}, ElectronicInvoiceControls()});
  f.bands.push_back({kBandFooter,       "FOOTER",          BandKind::kGroupFooter,   0,    0, kDetailWidth,   94, kBandInvoiceBreak, {}, {}});
  f.bands.push_back({kBandPageFooter,   "PAGE_FOOTER",     BandKind::kPageFooter,  219, 8146, 7885,         2875, 0, {}, PageFooterControls()});
  return f;
}
// clang-format on

}  // namespace

report::PageMark CopyMark(std::string_view text) {
  report::PageMark mark;
  mark.x = 219 + 7865;
  mark.y = 350;
  mark.align = Align::kRight;
  mark.font = kArial10B;
  mark.text = text;
  return mark;
}

const report::FormDef& InvoiceForm() {
  static const FormDef form = BuildInvoiceForm();
  return form;
}

}  // namespace fvn::layout
