// The settings listing. The value in force is LEERVSV's own answer, so the listing cannot differ
// from what the procedure reads; where it came from is looked up beside it with the service's
// rule (a row with a value, blank counting as none under flag 1).
#include "refhost/host_main/settings.h"

#include <soci/soci.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "host/fvn27_host.h"
#include "host/setting_places.h"
#include "host/system_variables.h"
#include "layout/invoice_form.h"
#include "platform/fonts/font_faces.h"
#include "platform/output/image.h"
#include "platform/report/overlap.h"
#include "platform/report/report.h"
#include "platform/text/fixed_text.h"
#include "platform/text/cp1252.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/host_run.h"

namespace refhost::host_main {
namespace {

using fvn::text::Cp1252ToUtf8;

// Whether the database holds a value for V that LEERVSV answers instead of the default.
bool FromDatabase(const fvn::host::SystemVariable& v) {
  std::string value;
  soci::indicator ind = soci::i_null;
  const std::string key = Cp1252ToUtf8(v.key);
  Session() << "SELECT VALOR FROM VSV WHERE CLAVE = :k", soci::use(key), soci::into(value, ind);
  if (!Session().got_data() || ind != soci::i_ok) return false;
  return v.flag == 0 || !fvn::Clip(value).empty();
}

// LEERVSV's answer for V, with the default the procedure passes (DEFAULT_VALUE when given).
std::string Answer(const fvn::host::SystemVariable& v, const char* default_value = nullptr) {
  if (default_value == nullptr) default_value = v.default_value;
  uint32_t present = LEERVSV_FLAG;
  if (v.description) present |= LEERVSV_DESCRIPTION | LEERVSV_TYPE;
  if (default_value) present |= LEERVSV_DEFAULT;
  std::string out(1024, '\0');
  const size_t n = LEERVSV(out.data(), out.size(), v.key, v.flag, v.description,
                           fvn::host::kSystemVariableType, default_value, "", "", present);
  out.resize(n < out.size() ? n : out.size() - 1);
  return out;
}

// The value the procedure keeps of setting KEY: LEERVSV's answer with the procedure's default.
std::string KeptValue(const char* key) {
  return Answer(*fvn::host::FindSystemVariable(key));
}

std::string Quoted(std::string_view cp1252) { return "\"" + Cp1252ToUtf8(cp1252) + "\""; }

// Each setting that prints, as the procedure keeps it (cut at its field's width), laid on the
// invoice form beside blank invoice fields: a value cut by its picture or clipped at its box,
// and a value drawn over another text, are found with the form's own fonts.
void CheckFits(const Options& o, std::vector<Finding>* findings) {
  if (!o.data_dir.empty()) fvn::fonts::UseDataDirectory(fvn::text::Cp1252ToUtf8(o.data_dir));
  const fvn::report::FormDef& form = fvn::layout::InvoiceForm();
  std::deque<std::string> buffers;  // the values the bindings read; a deque keeps them in place
  std::deque<double> numbers;
  std::deque<int32_t> dates;
  fvn::report::Bindings bindings;
  auto bound = [&](std::string_view name) {
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const auto& b) { return b.first == name; });
  };
  auto bind_blank = [&](std::string_view name) {
    std::string& b = buffers.emplace_back(2, '\0');
    bindings.emplace_back(std::string(name),
                          fvn::report::VarRef{fvn::report::VarRef::Kind::kZText, b.data(), 2});
  };
  for (const fvn::report::BandDef& band : form.bands) {
    if (!band.break_binding.empty() && !bound(band.break_binding)) bind_blank(band.break_binding);
    for (const fvn::report::ControlDef& c : band.controls) {
      if (c.kind != fvn::report::ControlKind::kVariable &&
          c.kind != fvn::report::ControlKind::kQrCode)
        continue;
      if (bound(c.binding)) continue;
      if (const fvn::host::SettingPlace* place = fvn::host::FindSettingPlace(c.binding)) {
        std::string value = KeptValue(place->key);
        if (value.size() > place->width) {
          findings->push_back({place->key, "the procedure keeps " + std::to_string(place->width) +
                                               " of its " + std::to_string(value.size()) +
                                               " characters: " + Quoted(value.substr(0, place->width)) +
                                               " of " + Quoted(value)});
        }
        value.resize(place->width, ' ');
        std::string& b = buffers.emplace_back(std::move(value));
        bindings.emplace_back(std::string(c.binding),
                              fvn::report::VarRef{fvn::report::VarRef::Kind::kFixed, b.data(),
                                                  place->width});
        continue;
      }
      fvn::report::Picture picture;
      fvn::report::ParsePicture(c.picture, &picture);
      if (c.kind == fvn::report::ControlKind::kVariable &&
          picture.kind == fvn::report::Picture::Kind::kNumber)
        bindings.emplace_back(std::string(c.binding), fvn::report::Bind(numbers.emplace_back(0.0)));
      else if (c.kind == fvn::report::ControlKind::kVariable &&
               picture.kind == fvn::report::Picture::Kind::kDate)
        bindings.emplace_back(std::string(c.binding), fvn::report::BindDate(dates.emplace_back(0)));
      else
        bind_blank(c.binding);
    }
  }
  struct Sink : fvn::report::PageSink {
    std::vector<fvn::report::Page> pages;
    void PageFinished(const fvn::report::Page& p) override { pages.push_back(p); }
  } sink;
  fvn::report::Report report(form);
  std::string error;
  if (!report.Open(bindings, &error)) throw std::runtime_error(error);
  report.SetPageSink(&sink);
  auto key_of = [](const fvn::report::ControlDef* c) -> const char* {
    const fvn::host::SettingPlace* place =
        c == nullptr ? nullptr : fvn::host::FindSettingPlace(c->binding);
    return place == nullptr ? nullptr : place->key;
  };
  report.SetCutListener([&](const fvn::report::CutText& cut) {
    const char* key = key_of(cut.control);
    if (key == nullptr) return;
    findings->push_back({key, "control " + std::to_string(cut.control->number) + " prints " +
                                  Quoted(cut.value.substr(0, cut.shown)) + " of " +
                                  Quoted(cut.value)});
  });
  // A blank concept band: the page header and footer print around it.
  report.PrintBand(fvn::layout::kBandConcepto);
  report.Close();
  // Which control each element number is, to name what meets.
  std::map<int, const fvn::report::ControlDef*> controls;
  for (const fvn::report::BandDef& band : form.bands)
    for (const fvn::report::ControlDef& c : band.controls) controls[c.number] = &c;
  for (const fvn::report::Page& page : sink.pages) {
    for (const fvn::report::Overlap& over : fvn::report::FindOverlaps(page)) {
      const char* first = key_of(controls[over.first]);
      const char* second = key_of(controls[over.second]);
      if (first == nullptr && second == nullptr) continue;  // the form's own, tested with it
      findings->push_back({first != nullptr ? first : second,
                           "drawn over another text: " + Cp1252ToUtf8(over.what)});
    }
  }
}

// A code that the data library cuts at its record field before it looks the row up: the cut code
// finds nothing, or another row. Each column is measured in the database against the field.
void CheckKeyColumns(const Options&, std::vector<Finding>* findings) {
  struct Key {
    const char* column;  // TABLE.COLUMN as stored
    const char* table;
    const char* name;
    std::size_t keeps;  // characters of its record field
    const char* looked_up;  // the field it is compared with
  };
  const Key keys[] = {
      {"FCT.TERCERO", "FCT", "TERCERO", sizeof(DqFct{}.TERCERO) - 1, "PRO.CODIGO"},
      {"PRO.CODIGO", "PRO", "CODIGO", sizeof(DqPro{}.CODIGO) - 1, "FCT.TERCERO"},
      {"PRO.CIUDAD", "PRO", "CIUDAD", sizeof(DqPro{}.CIUDAD) - 1, "CIU.CODIGO"},
      {"CIU.CODIGO", "CIU", "CODIGO", sizeof(DqCiu{}.CODIGO) - 1, "PRO.CIUDAD"},
  };
  for (const Key& k : keys) {
    long long count = 0;
    std::string example;
    soci::indicator ind = soci::i_null;
    const std::string where = std::string(" FROM ") + k.table + " WHERE LENGTH(" + k.name +
                              ") > " + std::to_string(k.keeps);
    Session() << "SELECT COUNT(*)" + where, soci::into(count);
    if (count == 0) continue;
    Session() << "SELECT MIN(" + std::string(k.name) + ")" + where, soci::into(example, ind);
    findings->push_back(
        {k.column, std::to_string(count) + " row" + (count == 1 ? "" : "s") +
                       " longer than the " + std::to_string(k.keeps) +
                       " characters compared with " + k.looked_up + " (for example \"" +
                       (ind == soci::i_ok ? example : std::string()) +
                       "\"): the lookup finds nothing, or another row"});
  }
}

// The logo: a path named that is no readable image leaves every invoice without its logo.
void CheckLogo(const Options&, std::vector<Finding>* findings) {
  const std::string path = Cp1252ToUtf8(fvn::Clip(KeptValue("Rpt:logo")));
  if (path.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    std::string text = "\"" + path + "\" is missing";
    // A name that differs only in letter case is the usual cause.
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : ".";
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (lower(entry.path().filename().string()) == lower(p.filename().string())) {
        text += " (there is \"" + entry.path().string() + "\": names differ in letter case)";
        break;
      }
    }
    findings->push_back({"Rpt:logo", text});
    return;
  }
  fvn::output::Image image;
  std::string why;
  if (!fvn::output::DecodeImageFile(path, &image, &why))
    findings->push_back({"Rpt:logo", "\"" + path + "\" cannot be read as an image: " + why});
}

// The authorised numbering range, from and to.
void CheckNumbering(const Options&, std::vector<Finding>* findings) {
  const std::string from = KeptValue("Fct:Num_Desde"), to = KeptValue("Fct:Num_Hasta");
  if (fvn::host::RangeEndsBelowStart(from, to))
    findings->push_back({"Fct:Num_Hasta", Quoted(fvn::Clip(to)) + " is below Fct:Num_Desde " +
                                              Quoted(fvn::Clip(from)) +
                                              ": the numbering range ends before it starts"});
}

}  // namespace

const std::vector<SettingsCheck>& SettingsChecks() {
  static const std::vector<SettingsCheck> checks = {
      {"values on the form", CheckFits},
      {"lookup keys", CheckKeyColumns},
      {"logo", CheckLogo},
      {"numbering range", CheckNumbering},
  };
  return checks;
}

int CheckSettings(const Options& o, std::ostream& out) {
  std::vector<Finding> findings;
  for (const SettingsCheck& check : SettingsChecks()) {
    try {
      check.run(o, &findings);
    } catch (const std::exception& e) {
      std::cerr << "fvn27-host settings --check: " << check.name << ": " << MaskTarget(o.db)
                << ": " << e.what() << "\n";
      return kExitSetUpError;
    }
  }
  for (const Finding& f : findings) out << f.key << ": " << f.text << "\n";
  out << findings.size() << (findings.size() == 1 ? " finding" : " findings") << "\n";
  return findings.empty() ? kExitRun : kExitIncomplete;
}

int ListSettings(const Options& o, std::ostream& out) {
  try {
    out << "System variables the procedure reads (VSV), with the value in force:\n";
    for (const fvn::host::SystemVariable& v : fvn::host::kSystemVariables) {
      const bool stored = FromDatabase(v);
      // The query address's default follows the environment, as the procedure reads it.
      const char* default_value = nullptr;
      if (std::string_view(v.key) == "Fct:FE_UrlQR")
        default_value = fvn::host::QrUrlDefault(Answer(*fvn::host::FindSystemVariable("Fct:FE_Ambiente")));
      std::string value = Cp1252ToUtf8(Answer(v, default_value));
      if (v.secret && !value.empty()) value = "********";
      out << "  " << std::left << std::setw(22) << v.key << " "
          << (stored ? "database" : (v.default_value ? "default " : "unset   ")) << "  \"" << value
          << "\"\n";
    }
    out << "Access rights to FVN27 (ACCESO):\n";
    soci::rowset<soci::row> rows =
        (Session().prepare << "SELECT USUARIO, APLICACION FROM ACCESO WHERE RTRIM(PROCESO) = "
                              "'FVN27' ORDER BY USUARIO, APLICACION");
    int rights = 0;
    for (const soci::row& row : rows) {
      auto text = [&](std::size_t k) {
        return row.get_indicator(k) == soci::i_ok ? row.get<std::string>(k) : std::string();
      };
      out << "  user \"" << text(0) << "\", application \"" << text(1) << "\"\n";
      ++rights;
    }
    if (rights == 0) out << "  none: every user is refused\n";
    long long accounts = 0;
    const std::string company = Cp1252ToUtf8(o.company);
    Session() << "SELECT COUNT(*) FROM IPF WHERE CIA = :c", soci::use(company), soci::into(accounts);
    out << "Chart of accounts of company \"" << company << "\" (IPF): " << accounts << " accounts"
        << (accounts == 0 ? "; every invoice of this company would be refused" : "") << "\n";
    return kExitRun;
  } catch (const std::exception& e) {
    std::cerr << "fvn27-host settings: " << MaskTarget(o.db) << ": " << e.what() << "\n";
    return kExitSetUpError;
  }
}

int RunSettings(const Options& o) {
  std::string error;
  if (!ConnectExisting(o.db, &error)) {
    std::cerr << "fvn27-host settings: " << error << "\n";
    return kExitSetUpError;
  }
  const int status = o.check ? CheckSettings(o, std::cout) : ListSettings(o, std::cout);
  Disconnect();
  return status;
}

}  // namespace refhost::host_main
