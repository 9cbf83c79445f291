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
#include "platform/messages/host_text.h"
#include "platform/text/fixed_text.h"
#include "platform/text/cp1252.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/host_run.h"

namespace refhost::host_main {
namespace {

using fvn::messages::Format;
using fvn::text::Cp1252ToUtf8;

// The characters of a UTF-8 text (not its bytes).
std::size_t Characters(const std::string& text) {
  std::size_t characters = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return characters;
}

// TEXT (UTF-8) with blanks after it up to WIDTH characters.
std::string Padded(std::string text, std::size_t width) {
  const std::size_t characters = Characters(text);
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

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
          findings->push_back(
              {place->key,
               Format(Tr("el procedimiento guarda %zu de sus %zu caracteres: %s de %s"),
                      static_cast<std::size_t>(place->width), value.size(),
                      Quoted(value.substr(0, place->width)).c_str(), Quoted(value).c_str())});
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
    findings->push_back({key, Format(Tr("el control %d imprime %s de %s"), cut.control->number,
                                     Quoted(cut.value.substr(0, cut.shown)).c_str(),
                                     Quoted(cut.value).c_str())});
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
                           Format(Tr("dibujado sobre otro texto: %s"),
                                  Cp1252ToUtf8(over.what).c_str())});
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
        {k.column,
         Format(TrN("%lld fila más larga que los %zu caracteres que se comparan con %s (por "
                    "ejemplo «%s»): la búsqueda no encuentra nada, u otra fila",
                    "%lld filas más largas que los %zu caracteres que se comparan con %s (por "
                    "ejemplo «%s»): la búsqueda no encuentra nada, u otra fila",
                    static_cast<unsigned long>(count)),
                count, k.keeps, k.looked_up,
                (ind == soci::i_ok ? example : std::string()).c_str())});
  }
}

// The logo: a path named that is no readable image leaves every invoice without its logo.
void CheckLogo(const Options&, std::vector<Finding>* findings) {
  const std::string path = Cp1252ToUtf8(fvn::Clip(KeptValue("Rpt:logo")));
  if (path.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    std::string text = Format(Tr("falta «%s»"), path.c_str());
    // A name that differs only in letter case is the usual cause.
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : ".";
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (lower(entry.path().filename().string()) == lower(p.filename().string())) {
        text += Format(Tr(" (hay «%s»: los nombres difieren en mayúsculas y minúsculas)"),
                       entry.path().string().c_str());
        break;
      }
    }
    findings->push_back({"Rpt:logo", text});
    return;
  }
  fvn::output::Image image;
  std::string why;
  if (!fvn::output::DecodeImageFile(path, &image, &why))
    findings->push_back({"Rpt:logo", Format(Tr("«%s» no se puede leer como imagen: «%s»"),
                                            path.c_str(), why.c_str())});
}

// The authorised numbering range, from and to.
void CheckNumbering(const Options&, std::vector<Finding>* findings) {
  const std::string from = KeptValue("Fct:Num_Desde"), to = KeptValue("Fct:Num_Hasta");
  if (fvn::host::RangeEndsBelowStart(from, to))
    findings->push_back(
        {"Fct:Num_Hasta",
         Format(Tr("%s es menor que Fct:Num_Desde %s: la numeración acaba antes de empezar"),
                Quoted(fvn::Clip(to)).c_str(), Quoted(fvn::Clip(from)).c_str())});
}

}  // namespace

const std::vector<SettingsCheck>& SettingsChecks() {
  static const std::vector<SettingsCheck> checks = {
      {TrMark("valores en el formulario"), CheckFits},
      {TrMark("claves de búsqueda"), CheckKeyColumns},
      {TrMark("logotipo"), CheckLogo},
      {TrMark("numeración"), CheckNumbering},
  };
  return checks;
}

int CheckSettings(const Options& o, std::ostream& out) {
  std::vector<Finding> findings;
  for (const SettingsCheck& check : SettingsChecks()) {
    try {
      check.run(o, &findings);
    } catch (const std::exception& e) {
      std::cerr << "fvn27-host settings --check: " << Tr(check.name) << ": " << MaskTarget(o.db)
                << ": " << DatabaseError(e.what()) << "\n";
      return kExitSetUpError;
    }
  }
  for (const Finding& f : findings) out << f.key << ": " << f.text << "\n";
  out << Format(TrN("%zu hallazgo", "%zu hallazgos", findings.size()), findings.size()) << "\n";
  return findings.empty() ? kExitRun : kExitIncomplete;
}

int ListSettings(const Options& o, std::ostream& out) {
  try {
    out << Tr("Variables del sistema que lee el procedimiento (VSV), con el valor vigente:\n");
    // Where each value comes from, in a column as wide as its longest word.
    const std::string sources[] = {Tr("base de datos"), Tr("por omisión"), Tr("sin valor")};
    std::size_t source_width = 0;
    for (const std::string& s : sources) source_width = std::max(source_width, Characters(s));
    for (const fvn::host::SystemVariable& v : fvn::host::kSystemVariables) {
      const bool stored = FromDatabase(v);
      // The query address's default follows the environment, as the procedure reads it.
      const char* default_value = nullptr;
      if (std::string_view(v.key) == "Fct:FE_UrlQR")
        default_value = fvn::host::QrUrlDefault(Answer(*fvn::host::FindSystemVariable("Fct:FE_Ambiente")));
      std::string value = Cp1252ToUtf8(Answer(v, default_value));
      if (v.secret && !value.empty()) value = "********";
      const std::string& source = stored ? sources[0] : v.default_value ? sources[1] : sources[2];
      out << "  " << std::left << std::setw(22) << v.key << " " << Padded(source, source_width)
          << "  \"" << value << "\"\n";
    }
    out << Tr("Derechos de acceso a FVN27 (ACCESO):\n");
    soci::rowset<soci::row> rows =
        (Session().prepare << "SELECT USUARIO, APLICACION FROM ACCESO WHERE RTRIM(PROCESO) = "
                              "'FVN27' ORDER BY USUARIO, APLICACION");
    int rights = 0;
    for (const soci::row& row : rows) {
      auto text = [&](std::size_t k) {
        return row.get_indicator(k) == soci::i_ok ? row.get<std::string>(k) : std::string();
      };
      out << Format(Tr("  usuario «%s», aplicación «%s»\n"), text(0).c_str(), text(1).c_str());
      ++rights;
    }
    if (rights == 0) out << Tr("  ninguno: se rechaza a todo usuario\n");
    long long accounts = 0;
    const std::string company = Cp1252ToUtf8(o.company);
    Session() << "SELECT COUNT(*) FROM IPF WHERE CIA = :c", soci::use(company), soci::into(accounts);
    out << (accounts == 0
                ? Format(Tr("Plan de cuentas de la empresa «%s» (IPF): 0 cuentas; se rechazaría "
                            "toda factura de esta empresa"),
                         company.c_str())
                : Format(TrN("Plan de cuentas de la empresa «%s» (IPF): %lld cuenta",
                             "Plan de cuentas de la empresa «%s» (IPF): %lld cuentas",
                             static_cast<unsigned long>(accounts)),
                         company.c_str(), accounts))
        << "\n";
    return kExitRun;
  } catch (const std::exception& e) {
    std::cerr << "fvn27-host settings: " << MaskTarget(o.db) << ": " << DatabaseError(e.what())
              << "\n";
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
