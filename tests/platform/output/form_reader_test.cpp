// The invoice form's page as independent readers see it: LibreOffice opens our metafile and
// exports it as PDF, and the words that pdftotext finds there stand where the form puts its
// fixed texts (LibreOffice lays the page onto A4, so places are compared after one fitted scale
// and offset for the whole page); and in the PDF of our own writer, pdftotext finds the amounts
// of the item lines and the totals ending on one edge.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "layout/invoice_form.h"
#include "platform/output/renderer.h"
#include "platform/output/wmf_writer.h"
#include "platform/report/report.h"
#include "platform/text/cp1252.h"
#include "tests/platform/output/output_fixture.h"

namespace fvn::output {
namespace {

using testing::RunCommand;

struct Word {
  std::string text;
  double x, y;  // top-left, points
};

std::vector<Word> PdfWords(const std::string& html_path) {
  std::ifstream in(html_path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string html = buffer.str();
  std::vector<Word> words;
  const std::regex word("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\"[^>]*>([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    words.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return words;
}

// One page of the form with every variable blank but the company's texts that stand where the
// form once had fixed ones, and the totals band printed once; with AMOUNTS, one item line per
// amount before the totals, the totals set from NUMBERS by name.
report::Page FormPage(const std::vector<double>& amounts = {},
                      const std::map<std::string, double>& numbers = {}) {
  const report::FormDef& form = layout::InvoiceForm();
  const std::map<std::string_view, std::string_view> company_texts = {
      {"LOC:LEYENDA1", "Entidad Contribuyente del"},
      {"LOC:LEYENDA2", "Regimen Tributario Especial Art. 19 E.T."},
      {"LOC:LEYENDA3", "No Sujeta a Retenci\xF3n en la Fuente"},
      {"LOC:CONSIGNACION1", "Favor enviar consignacion al Fax No."},
      {"LOC:CONSIGNACION2", "haciendo referencia al numero de factura."},
      {"LOC:TITULO", "FACTURA DE VENTA Nro :"},
      {"LOC:AUTORIZACION1", "Facturaci\xF3n Autorizada"},
      {"LOC:AUTORIZACION2", "Por Computador"}};
  std::deque<ZText<64>> texts;
  std::deque<double> values;
  std::deque<int32_t> dates;
  const std::map<std::string, double>& set = numbers;
  double* item = nullptr;
  report::Bindings bindings;
  auto bind = [&](std::string_view name, std::string_view picture) {
    for (const auto& [bound, ref] : bindings) {
      if (bound == name) return;
    }
    const char kind = picture.empty() ? 's' : static_cast<char>(std::tolower(picture[0]));
    if (kind == 'd') {
      bindings.emplace_back(std::string(name), report::BindDate(dates.emplace_back(0)));
    } else if (kind == 'n') {
      const auto given = set.find(std::string(name));
      double& value = values.emplace_back(given == set.end() ? 0 : given->second);
      bindings.emplace_back(std::string(name), report::Bind(value));
      if (name == "LOC:VALOR_IPF1") item = &value;
    } else {
      auto& text = texts.emplace_back();
      if (auto known = company_texts.find(name); known != company_texts.end()) text = known->second;
      bindings.emplace_back(std::string(name), report::Bind(text));
    }
  };
  for (const auto& band : form.bands) {
    if (!band.break_binding.empty()) bind(band.break_binding, "");
    for (const auto& control : band.controls) {
      if (control.kind == report::ControlKind::kVariable ||
          control.kind == report::ControlKind::kQrCode)
        bind(control.binding, control.picture);
    }
  }
  struct Sink : report::PageSink {
    std::vector<report::Page> pages;
    void PageFinished(const report::Page& page) override { pages.push_back(page); }
  } sink;
  report::Report report(form);
  std::string error;
  EXPECT_TRUE(report.Open(bindings, &error)) << error;
  report.SetPageSink(&sink);
  for (const double amount : amounts) {
    *item = amount;
    report.PrintBand(layout::kBandDetail1);
  }
  report.PrintBand(layout::kBandTotales);
  report.Close();
  EXPECT_EQ(sink.pages.size(), 1u);
  return sink.pages.empty() ? report::Page{} : sink.pages[0];
}

TEST(FormThroughLibreOffice, FixedTextsStandWhereTheFormPutsThem) {
  FVN27_REQUIRE_TOOL("soffice");
  FVN27_REQUIRE_TOOL("pdftotext");
  // Written by hand from the form: page place = band origin + control place. The page header
  // starts at (219, 500), the totals band (the first detail band) at (219, 3500), the page
  // footer at (219, 8146).
  struct Expected {
    const char* text;
    int x, y;
  } expected[] = {
      {"Facturaci\xF3n Autorizada", 6282, 552},
      {"Por Computador", 6282, 698},
      {"Seg\xFAn Resoluci\xF3n DIAN", 6282, 833},
      {"Fecha :", 6282, 1125},
      {"Desde :", 6282, 1292},
      {"Hasta :", 6282, 1458},
      {"NIT :", 1802, 875},
      {"Tel\xE9"
       "fono :",
       4073, 1313},
      {"Fax :", 4073, 1479},
      {"Entidad Contribuyente del", 292, 1406},
      {"Regimen Tributario Especial Art. 19 E.T.", 292, 1542},
      {"No Sujeta a Retenci\xF3n en la Fuente", 292, 1677},
      {"FACTURA DE VENTA Nro :", 5344, 2063},
      {"FECHA DE FACTURA :", 5584, 2292},
      {"FECHA DE VENCIMIENTO :", 5344, 2490},
      {"EMPRESA :", 427, 2292},
      {"NIT :", 782, 2490},
      {"DIRECCION :", 365, 2688},
      {"CIUDAD :", 542, 2906},
      {"TELEFONO :", 386, 3104},
      {"SUBTOTAL :", 4490, 3573},
      {"IVA :", 4896, 3802},
      {"TOTAL :", 4709, 4042},
      {"Retener :", 750, 8313},
      {"Favor enviar consignacion al Fax No.", 709, 9469},
      // With the fax blank, the closing words follow the sentence one blank after its end:
      // 709 + 1835 + 31.
      {"haciendo referencia al numero de factura.", 2575, 9469},
  };
  const std::string dir = testing::ScratchDir();
  const std::string wmf = dir + "/form.wmf";
  std::string error;
  ASSERT_TRUE(WriteWmf(FormPage(), wmf, &error)) << error;
  ASSERT_EQ(RunCommand("cd " + dir + " && timeout 300 soffice -env:UserInstallation=file://" + dir +
                       "/profile --headless --convert-to pdf --outdir " + dir + " " + wmf +
                       " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(RunCommand("pdftotext -bbox " + dir + "/form.pdf " + dir + "/form.html"), 0);
  const std::vector<Word> words = PdfWords(dir + "/form.html");
  ASSERT_GT(words.size(), 50u);

  // Every place where the words of each expected text follow one another.
  std::vector<std::vector<std::pair<double, double>>> found;
  for (const Expected& e : expected) {
    std::vector<std::string> want;
    std::istringstream split(text::Cp1252ToUtf8(e.text));
    for (std::string w; split >> w;) want.push_back(w);
    auto& places = found.emplace_back();
    for (size_t i = 0; i + want.size() <= words.size(); ++i) {
      bool match = true;
      for (size_t k = 0; k < want.size() && match; ++k) match = words[i + k].text == want[k];
      if (match) places.emplace_back(words[i].x, words[i].y);
    }
    EXPECT_FALSE(places.empty()) << "not found: " << text::Cp1252ToUtf8(e.text);
  }
  // One scale and offset (least squares) from the texts found once.
  double n = 0, sx = 0, sy = 0, sX = 0, sY = 0, sxX = 0, syY = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].size() != 1) continue;
    const double x = expected[i].x, y = expected[i].y, X = found[i][0].first,
                 Y = found[i][0].second;
    n += 1;
    sx += x, sy += y, sX += X, sY += Y, sxX += x * X, syY += y * Y, sxx += x * x, syy += y * y;
  }
  ASSERT_GE(n, 10);
  const double scale =
      (sxX - sx * sX / n + syY - sy * sY / n) / (sxx - sx * sx / n + syy - sy * sy / n);
  const double ox = (sX - scale * sx) / n, oy = (sY - scale * sy) / n;
  // Points per page unit: about 0.072 times LibreOffice's fit of the page onto A4.
  EXPECT_GT(scale, 0.072 * 0.8);
  EXPECT_LT(scale, 0.072 * 1.01);
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].empty()) continue;
    SCOPED_TRACE(text::Cp1252ToUtf8(expected[i].text));
    double best = 1e9;
    for (const auto& [X, Y] : found[i]) {
      const double dx = (X - ox) / scale - expected[i].x, dy = (Y - oy) / scale - expected[i].y;
      best = std::min(best, std::hypot(dx, dy));
    }
    EXPECT_LE(best, 70) << "off by " << best / 1000 << " inch";
  }
  std::filesystem::remove_all(dir);
}

TEST(FormThroughPdf, AmountsOfTheItemLinesAndTotalsEndOnOneEdge) {
  FVN27_REQUIRE_TOOL("pdftotext");
  // Amounts of every length and both signs, as the pictures print them: item lines in
  // parentheses when negative, the subtotal likewise, the IVA and the total with a minus.
  const std::vector<double> items = {7, -98765.43, 1234.5, 123456789012.25, 0.5};
  const std::map<std::string, double> totals = {
      {"LOC:SUBTOTAL", -4321.1}, {"LOC:IVA", 1000000}, {"LOC:TOTAL", 98765432101.99}};
  const std::vector<std::string> want = {"7.00",         "(98,765.43)", "1,234.50",
                                         "123,456,789,012.25", "0.50", "(4,321.10)",
                                         "1,000,000.00", "98,765,432,101.99"};
  const std::string dir = testing::ScratchDir();
  std::string error;
  ASSERT_TRUE(WriteWmf(FormPage(items, totals), dir + "/amounts.wmf", &error)) << error;
  ASSERT_TRUE(RenderPdf({dir + "/amounts.wmf"}, 1, dir + "/amounts.pdf", &error)) << error;
  std::string html;
  ASSERT_EQ(RunCommand("pdftotext -bbox " + dir + "/amounts.pdf -", &html), 0);
  const std::regex word("<word xMin=\"[-0-9.]+\" yMin=\"[-0-9.]+\" xMax=\"([-0-9.]+)\"[^>]*>([^<]*)</word>");
  std::map<std::string, double> right;  // text -> right edge in page units
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it)
    right[(*it)[2]] = std::stod((*it)[1]) * 1000 / 72;
  for (const std::string& amount : want) {
    SCOPED_TRACE(amount);
    ASSERT_TRUE(right.count(amount));
    // The end of the rule above the subtotal: 219 + 4250 + 2823.
    EXPECT_NEAR(right[amount], 7292, 5);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fvn::output
