// The invoice form: its numbering, its bands, its bindings, and a page filled through the engine
// with every element inside its band and nothing drawn over anything else. Where each control
// stands, with its font, picture and text, is the golden dumps' to show
// (invoice_page_golden_test.cpp).
#include "layout/invoice_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "platform/fonts/font_metrics.h"
#include "platform/report/picture.h"
#include "platform/report/report.h"
#include "tests/layout/filled_pages.h"
#include "tests/layout/page_overlap.h"

namespace fvn::layout {
namespace {

using report::BandDef;
using report::BandKind;
using report::ControlDef;
using report::ControlKind;

std::vector<const ControlDef*> AllControls() {
  std::vector<const ControlDef*> out;
  for (const BandDef& b : InvoiceForm().bands)
    for (const ControlDef& c : b.controls) out.push_back(&c);
  return out;
}

TEST(InvoiceFormTest, ElementsAreNumberedOneTo125Without63To70) {
  std::vector<int> numbers;
  for (const BandDef& b : InvoiceForm().bands) {
    numbers.push_back(b.number);
    for (const ControlDef& c : b.controls) numbers.push_back(c.number);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<int> want;
  for (int n = 1; n <= 125; ++n)
    if (n < 63 || n > 70) want.push_back(n);
  EXPECT_EQ(numbers, want);  // unique and complete
  EXPECT_EQ(InvoiceForm().HighestElement(), 125);
}

TEST(InvoiceFormTest, BandsAsDefined) {
  const report::FormDef& f = InvoiceForm();
  EXPECT_EQ(f.name, "P1$REPORT");
  EXPECT_EQ(f.paper_w, 8500);
  EXPECT_EQ(f.paper_h, 11000);
  EXPECT_EQ(f.detail_x, 219);
  EXPECT_EQ(f.detail_y, 3500);
  EXPECT_EQ(f.detail_w, 7875);
  EXPECT_EQ(f.detail_h, 4635);
  EXPECT_EQ(f.base_font, (report::Font{"Arial", 8, 400}));
  struct Want {
    int number;
    const char* name;
    BandKind kind;
    int x, y, w, h, parent, first, last;  // controls numbered first..last (0 = none)
    std::vector<int> added;                // and those added later
  };
  const Want want[] = {
      {1, "PAGE_HEADER", BandKind::kPageHeader, 219, 500, 7865, 2917, 0, 2, 45, {116, 125}},
      {46, "INVOICE_BREAK", BandKind::kBreak, 0, 0, 0, 0, 0, 0, 0, {}},
      {47, "DETAIL1", BandKind::kDetail, 0, 0, 7875, 198, 46, 48, 50, {}},
      {51, "DETAIL_CONCEPTO", BandKind::kDetail, 0, 0, 7875, 177, 46, 52, 52, {}},
      {53, "DETAIL_TOTALES", BandKind::kDetail, 0, 0, 7875, 906, 46, 54, 62, {123, 124}},
      {109, "DETAIL_FE", BandKind::kDetail, 0, 0, 7875, 2000, 46, 110, 115, {118, 119, 120, 121, 122}},
      {71, "FOOTER", BandKind::kGroupFooter, 0, 0, 7875, 94, 46, 0, 0, {}},
      {72, "PAGE_FOOTER", BandKind::kPageFooter, 219, 8146, 7885, 2875, 0, 73, 108, {117}},
  };
  ASSERT_EQ(f.bands.size(), std::size(want));
  for (std::size_t i = 0; i < f.bands.size(); ++i) {
    const BandDef& b = f.bands[i];
    const Want& w = want[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(b.number, w.number);
    EXPECT_EQ(b.name, w.name);
    EXPECT_EQ(b.kind, w.kind);
    EXPECT_EQ(b.x, w.x);
    EXPECT_EQ(b.y, w.y);
    EXPECT_EQ(b.w, w.w);
    EXPECT_EQ(b.h, w.h);
    EXPECT_EQ(b.parent, w.parent);
    std::set<int> got;
    for (const ControlDef& c : b.controls) got.insert(c.number);
    std::set<int> expected;
    for (int n = w.first; w.first != 0 && n <= w.last; ++n) expected.insert(n);
    expected.insert(w.added.begin(), w.added.end());
    EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(f.bands[1].break_binding, "FCT:CNSFCT");
}

TEST(InvoiceFormTest, EveryBindingIsAKnownVariableWithAParsablePicture) {
  std::set<std::string_view> known = {"LOC:RAZON",
                                            "LOC:RAZON_ALT",
                                            "LOC:NIT",
                                            "LOC:IVA_REG",
                                            "LOC:RES_CONTRIBUYENTE",
                                            "LOC:RETENEDOR",
                                            "LOC:DIRECCION",
                                            "LOC:CIUDAD",
                                            "LOC:TELEFONO",
                                            "LOC:FAX",
                                            "LOC:RESOLUCION",
                                            "LOC:FECHA",
                                            "LOC:NUM_DESDE",
                                            "LOC:NUM_HASTA",
                                            "FCT:N_FACTURA",
                                            "FCT:F_FACTURA",
                                            "FCT:F_VENCE",
                                            "PRO:RAZONSOCIAL",
                                            "PRO:NIT",
                                            "PRO:DIRECCION",
                                            "CIU:NOMBRE",
                                            "PRO:TELEFONOS",
                                            "LOC:COD_IPF1",
                                            "LOC:DES_IPF1",
                                            "LOC:VALOR_IPF1",
                                            "LOC:CONCEPTO",
                                            "LOC:SUBTOTAL",
                                            "LOC:TASA",
                                            "LOC:IVA",
                                            "LOC:TOTAL",
                                            "LOC:FORMA_PAGO",
                                            "LOC:TASARETEF",
                                            "LOC:DES_RETEFUENTE",
                                            "LOC:VLR_RETEFUENTE",
                                            "LOC:TASARETEI",
                                            "LOC:DES_RETEIVA",
                                            "LOC:VLR_RETEIVA",
                                            "LOC:OBSERVACIONES1",
                                            "LOC:OBSERVACIONES2",
                                            "LOC:OBSERVACIONES3",
                                            "LOC:OBSERVACIONES4",
                                            "LOC:OBSERVACIONES5",
                                            "LOC:LEYENDA1",
                                            "LOC:LEYENDA2",
                                            "LOC:LEYENDA3",
                                            "LOC:CONSIGNACION1",
                                            "LOC:CONSIGNACION2",
                                            "LOC:FE_CUFE",
                                            "LOC:FE_FECHA_HORA",
                                            "LOC:FE_QR",
                                            "LOC:TITULO",
                                            "LOC:FE_TITULO",
                                            "LOC:AUTORIZACION1",
                                            "LOC:AUTORIZACION2",
                                            "LOC:FE_MOTIVO",
                                            "LOC:FE_DESGLOSE1",
                                            "LOC:FE_DESGLOSE2",
                                            "LOC:IVA_DESGLOSE1",
                                            "LOC:IVA_DESGLOSE2",
                                            "LOC:FE_MEDIO_PAGO",
                                            "LOC:FE_SOFTWARE"};
  // The branch offices' fields, five columns of four; the fifth has no fax.
  std::set<std::string> branches;
  for (int k = 1; k <= 5; ++k)
    for (const char* field : {"CIUDAD", "DIRECCION", "TELEFONO", "FAX"})
      if (k < 5 || std::string_view(field) != "FAX")
        branches.insert("LOC:SUCURSAL" + std::to_string(k) + "_" + field);
  for (const std::string& b : branches) known.insert(b);
  std::set<std::string_view> used;
  for (const ControlDef* c : AllControls()) {
    SCOPED_TRACE(c->number);
    if (c->kind == ControlKind::kQrCode) {
      EXPECT_TRUE(known.count(c->binding)) << c->binding;
      used.insert(c->binding);
      continue;
    }
    if (c->kind != ControlKind::kVariable) {
      EXPECT_TRUE(c->binding.empty());
      continue;
    }
    EXPECT_TRUE(known.count(c->binding)) << c->binding;
    report::Picture p;
    EXPECT_TRUE(report::ParsePicture(c->picture, &p)) << c->picture;
    used.insert(c->binding);
  }
  EXPECT_EQ(used, known);  // and every one of them is on the form
}

TEST(InvoiceFormTest, EveryElementLiesInsideItsBand) {
  // Overhangs that the form itself defines: the header's rule starts 31 left of its band and
  // ends 31 past it; the item description's box (21 + 188) and the concept line's (10 + 177)
  // reach a little below their bands' heights (198 and 177).
  const std::map<int, std::array<int, 2>> overhang = {{29, {31, 0}}, {49, {0, 11}}, {52, {0, 10}}};
  for (const BandDef& b : InvoiceForm().bands) {
    for (const ControlDef& c : b.controls) {
      SCOPED_TRACE(c.number);
      const auto it = overhang.find(c.number);
      const int dx = it == overhang.end() ? 0 : it->second[0];
      const int dy = it == overhang.end() ? 0 : it->second[1];
      EXPECT_GE(c.x, -dx);
      EXPECT_GE(c.y, 0);
      EXPECT_LE(c.x + c.w, b.w + dx);
      EXPECT_LE(c.y + c.h, b.h + dy);
      EXPECT_LT(c.x, b.w);
      EXPECT_LT(c.y, b.h);
    }
  }
}

// A page filled through the engine, every variable holding a value as long as its picture.
class FilledInvoicePage : public ::testing::Test {
 protected:
  void Fill(char letter) { page = layout_test::FillToPictures(letter, "logo.png"); }

  // Where a text's letters stand: its measured width (trailing blanks draw nothing) from where
  // its alignment puts it, from the top of its line to the baseline (descenders may reach into
  // the next line's leading).
  struct Ink {
    int x1, y1, x2, y2;
  };
  static Ink InkOf(const report::PageText& t) {
    const int width = static_cast<int>(std::ceil(fonts::TextWidth(t.font, Clip(t.text))));
    const int x = t.align == report::Align::kRight ? t.x + t.w - width : t.x + t.indent;
    return {x, t.y, x + width, t.y + static_cast<int>(fonts::Vertical(t.font).ascent)};
  }

  report::Page page;
};

TEST_F(FilledInvoicePage, TextsStayInsideTheirBandsAndAbovePaperEdge) {
  Fill('x');
  // Page boxes of the bands as printed: header, the three detail bands stacked, page footer.
  struct Area {
    int first, last;  // element numbers
    int x, y, w, h;
  };
  const Area areas[] = {{2, 45, 219, 500, 7865, 2917},
                        {125, 125, 219, 500, 7865, 2917},
                        {48, 50, 219, 3500, 7875, 198},
                        {52, 52, 219, 3698, 7875, 177},
                        {54, 62, 219, 3875, 7875, 906},
                        {123, 124, 219, 3875, 7875, 906},
                        {73, 108, 219, 8146, 7885, 2875}};
  for (const auto& t : page.texts) {
    SCOPED_TRACE(t.number);
    const Area* a = nullptr;
    for (const Area& k : areas)
      if (t.number >= k.first && t.number <= k.last) a = &k;
    ASSERT_NE(a, nullptr);
    const Ink ink = InkOf(t);
    EXPECT_GE(ink.x1, a->x);
    // A 16-character invoice number (Garamond 11 bold, indent 60, from x 6583) runs a little
    // past the header's right edge, still well inside the paper.
    EXPECT_LE(ink.x2, t.number == 32 ? 8500 : a->x + a->w);
    EXPECT_GE(t.y, a->y);
    EXPECT_LT(t.y, a->y + a->h);
    EXPECT_LE(ink.y2, 11000);  // the page footer's texts stand above the paper's lower edge
  }
  // Every element of the form is on the page: 100 numbered less the 7 bands, the title of the
  // electronic invoice and the two lines of the IVA of each rate under the totals.
  EXPECT_EQ(page.texts.size() + page.lines.size() + page.images.size(), 96u);
}

// The page without the pre-electronic title (control 31): the run fills either it or the
// electronic title (125) in its place, never both, so only one of them is on a real page.
report::Page OneTitle(report::Page page) {
  std::erase_if(page.texts, [](const report::PageText& t) { return t.number == 31; });
  return page;
}

// Every variable at the widest it can print (two item and two concept lines, so that stacked
// bands are compared too): nothing of the page is drawn over anything else.
TEST(WidestInvoicePage, NothingIsDrawnOverAnythingElse) {
  const report::Page page = layout_test::FillWidest(
      InvoiceForm(), {kBandDetail1, kBandDetail1, kBandConcepto, kBandConcepto, kBandTotales,
                      kBandElectronicInvoice});
  EXPECT_THAT(layout_test::Overlaps(OneTitle(page)), ::testing::IsEmpty());
  // The widest values reach their boxes: the check sees the form at its fullest.
  std::map<int, const report::PageText*> by_number;
  for (const auto& t : page.texts) by_number[t.number] = &t;
  for (const int n : {3, 17, 48, 49, 95}) {
    SCOPED_TRACE(n);
    const report::PageText& t = *by_number.at(n);
    const layout_test::Extent e = layout_test::DrawnExtent(t);
    EXPECT_EQ(e.x2, t.x + t.w);
  }
  EXPECT_EQ(by_number.at(50)->text.size(), 21u);  // as long as N(21.2)b prints
  EXPECT_EQ(by_number.at(57)->text, "-999,999,999.99");
}

// An invoice of three pages at its widest, its page numbers at three digits and the copy
// marks drawn over it: nothing is drawn over anything else, and the page number and the
// continuation line are where they belong.
TEST(WidestInvoicePage, PagesOfALongInvoiceWithTheirNumbersAndMarks) {
  std::vector<int> bands(50, kBandDetail1);
  for (const int b : {kBandConcepto, kBandTotales, kBandElectronicInvoice}) bands.push_back(b);
  std::vector<report::Page> pages = layout_test::FillWidestPages(InvoiceForm(), bands);
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    SCOPED_TRACE(k + 1);
    report::Page& page = pages[k];
    std::map<int, const report::PageText*> by_number;
    for (const auto& t : page.texts) by_number[t.number] = &t;
    ASSERT_TRUE(by_number.count(kControlPageOfPages));
    EXPECT_EQ(by_number.at(kControlPageOfPages)->text,
              "P\xE1gina " + std::to_string(k + 1) + " de 3");
    EXPECT_EQ(by_number.count(kControlContinued), k < 2 ? 1u : 0u);
    // Under the invoice block's last line, on the payment line's height.
    EXPECT_GT(by_number.at(kControlPageOfPages)->y, by_number.at(39)->y);
    if (k < 2) {
      EXPECT_EQ(by_number.at(kControlContinued)->y, by_number.at(86)->y);
    }
    layout_test::WidenGroupEndTexts(InvoiceForm(), &page);
    for (const char* mark : {"ORIGINAL", "COPIA"}) {
      SCOPED_TRACE(mark);
      report::Page marked = page;
      marked.texts.push_back(layout_test::MarkText(CopyMark(mark)));
      EXPECT_THAT(layout_test::Overlaps(OneTitle(marked)), ::testing::IsEmpty());
      const report::PageText& shown = marked.texts.back();
      EXPECT_LE(shown.x + shown.w, 8500);
      EXPECT_GE(shown.y, 0);
    }
  }
}

TEST_F(FilledInvoicePage, ValuesAreCutToTheirPictures) {
  Fill('W');
  std::map<int, std::string> by_number;
  for (const auto& t : page.texts) by_number[t.number] = t.text;
  EXPECT_EQ(by_number[3], std::string(60, 'W'));   // company name, s60
  EXPECT_EQ(by_number[19], std::string(20, 'W'));  // fax in the header, s20
  EXPECT_EQ(by_number[95], std::string(14, 'W'));  // fax in the footer sentence, s14
  EXPECT_EQ(by_number[37], std::string(20, 'W'));  // the customer's NIT, whole: s20
  EXPECT_EQ(by_number[50], "(1,234,567.89)");
  EXPECT_EQ(by_number[57], "-1,234,567.89");
  EXPECT_EQ(by_number[30], "24.05.2002");
}

}  // namespace
}  // namespace fvn::layout
