// The listener on the form's cut texts, and what it tells. Each cut is named by what it shows
// (the setting's key, or the record's field and the invoice) so that the value can be mended
// where it is stored.
#include "assembly/misfits.h"

#include <algorithm>
#include <cstdlib>

#include "assembly/run_report.h"
#include "assembly/text_lines.h"
#include "host/host.h"
#include "host/setting_places.h"
#include "platform/messages/library_text.h"
#include "platform/report/report.h"
#include "platform/text/cp1252.h"
#include "platform/windows/window_system.h"

namespace fvn::assembly {
namespace {

std::string Caption() { return Cp1252(Tr("Imprimir")); }
constexpr std::string_view kObservationSlot = "LOC:OBSERVACIONES";

std::string Utf8(std::string_view cp1252) { return text::Cp1252ToUtf8(cp1252); }

// "se imprime "SHOWN" de "VALUE"".
std::string WhatPrints(const report::CutText& cut) {
  return Say(Tr("se imprime \"%s\" de \"%s\""), std::string(cut.value.substr(0, cut.shown)).c_str(),
             std::string(cut.value).c_str());
}

void OnCut(Frame& f, const report::CutText& cut) {
  RunState& run = f.run;
  const std::string_view binding = cut.control->binding;
  const int number = cut.control->number;
  const std::size_t lost = cut.value.size() - cut.shown;
  if (binding == "LOC:CONCEPTO") {
    NoteTextLoss(f, "CONCEPTO", run.concept_line, lost, false);
    return;
  }
  if (binding.rfind(kObservationSlot, 0) == 0) {
    // The footer prints on every page of the invoice: each slot's loss counts once.
    const int slot = std::atoi(std::string(binding.substr(kObservationSlot.size())).c_str());
    if (slot < 1 || slot > static_cast<int>(run.observation_lines.size())) return;
    const auto k = static_cast<std::size_t>(slot - 1);
    if (run.observation_cut_told[k]) return;
    run.observation_cut_told[k] = true;
    NoteTextLoss(f, "OBSERVACIONES", run.observation_lines[k], lost, false);
    return;
  }
  if (const host::SettingPlace* place = host::FindSettingPlace(binding)) {
    if (std::find(run.settings_cut.begin(), run.settings_cut.end(), number) !=
        run.settings_cut.end())
      return;
    run.settings_cut.push_back(number);
    const std::string text =
        Say(Tr("El valor de %s no cabe en su lugar del formulario (control %d): %s"),
            std::string(place->key).c_str(), number, WhatPrints(cut).c_str());
    f.ui->MessageBox(text, Caption());
    if (f.run_report)
      f.run_report->Warning("setting-cut", text,
                            {{"key", place->key},
                             {"control", number},
                             {"value", Utf8(cut.value)},
                             {"printed", Utf8(cut.value.substr(0, cut.shown))}});
    return;
  }
  // A field of the invoice's own records: once per invoice and control (the page header
  // prints on each of its pages).
  if (std::find(run.fields_cut.begin(), run.fields_cut.end(), number) != run.fields_cut.end())
    return;
  run.fields_cut.push_back(number);
  const std::string invoice(Clip(host::FCT().N_FACTURA.View()));
  const std::string text =
      Say(Tr("Factura %s: %s no cabe en su lugar del formulario (control %d): %s"),
          invoice.c_str(), std::string(binding).c_str(), number, WhatPrints(cut).c_str());
  // The user hears of it with the invoice's other cuts, in one message.
  run.field_cut_notes.push_back(std::string(binding) + " (" + WhatPrints(cut) + ")");
  if (f.run_report)
    f.run_report->Warning("field-cut", text,
                          {{"invoice", Utf8(invoice)},
                           {"field", std::string(binding)},
                           {"control", number},
                           {"value", Utf8(cut.value)},
                           {"printed", Utf8(cut.value.substr(0, cut.shown))}});
}

}  // namespace

MisfitWatch::MisfitWatch(Frame& f) : f_(f) {
  f.report->SetCutListener([&f](const report::CutText& cut) { OnCut(f, cut); });
}

MisfitWatch::~MisfitWatch() { f_.report->SetCutListener({}); }

void TellNumberingRange(Frame& f) {
  const std::string_view from = f.loc->NUM_DESDE.Clipped(), to = f.loc->NUM_HASTA.Clipped();
  if (!host::RangeEndsBelowStart(from, to)) return;
  const std::string text = Say(Tr("La numeración autorizada termina antes de empezar: "
                                  "Fct:Num_Hasta \"%s\" es menor que Fct:Num_Desde \"%s\""),
                               std::string(to).c_str(), std::string(from).c_str());
  f.ui->MessageBox(text, Caption());
  if (f.run_report)
    f.run_report->Warning("numbering-range", text,
                          {{"keys", {"Fct:Num_Desde", "Fct:Num_Hasta"}},
                           {"from", Utf8(from)},
                           {"to", Utf8(to)}});
}

}  // namespace fvn::assembly
