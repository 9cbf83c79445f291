// LEERVSV: reads one system variable from the host table VSV(CLAVE, VALOR, DESCRIPCION, TIPO).
// It only reads; a variable without a value is answered with the caller's default and is not
// created. The flag byte tells whether a stored value made only of blanks counts as a value:
//   flag nonzero  a blank or empty VALOR counts as "no value", so the default is answered;
//   flag zero     whatever is stored is the answer, blank included (a company can clear a text
//                 that would otherwise print its default).
// A missing row or a NULL VALOR is "no value" under both flags, and so is a database that is
// not there or cannot answer: the service reports no error to its caller.
#include <soci/soci.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "host/fvn27_host.h"
#include "platform/text/fixed_text.h"
#include "platform/text/cp1252.h"
#include "platform/messages/host_text.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"
#include "refhost/rtkw/text_out.h"

namespace refhost {
namespace {

// Says once in the process, in the database's own words, that the settings cannot be read:
// they then read as absent, and a company printed from the defaults would otherwise not know why.
void TellUnreadable(const std::string& why) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  std::string quoted = why;
  while (!quoted.empty() && (quoted.back() == '\n' || quoted.back() == ' ')) quoted.pop_back();
  const std::string line =
      "fvn27-host: " +
      fvn::messages::Format(Tr("no se pudieron leer los ajustes (VSV), así que cada uno se lee "
                               "como no puesto: «%s»"),
                            quoted.c_str()) +
      "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The stored value in Windows-1252, or nothing when there is no row, no value or no database.
// Inside the run's transaction the read stands between a savepoint and its release, so that a
// read the database refuses (a role without rights on VSV) does not end the run's snapshot.
std::optional<std::string> StoredValue(const std::string& key_cp1252) {
  if (!Connected()) return std::nullopt;
  const bool guarded = FailedStatementEndsRunSnapshot();
  try {
    if (guarded) Session() << "SAVEPOINT fvn27_setting";
    const std::string key = fvn::text::Cp1252ToUtf8(key_cp1252);
    std::string value;
    soci::indicator ind = soci::i_null;
    Session() << "SELECT VALOR FROM VSV WHERE CLAVE = :k", soci::use(key), soci::into(value, ind);
    const bool found = Session().got_data() && ind == soci::i_ok;
    if (guarded) Session() << "RELEASE SAVEPOINT fvn27_setting";
    if (!found) return std::nullopt;
    return fvn::text::Utf8ToCp1252(value);
  } catch (const std::exception& e) {
    TellUnreadable(e.what());
    if (guarded) {
      try {
        Session() << "ROLLBACK TO SAVEPOINT fvn27_setting";
      } catch (...) {
      }
    }
    return std::nullopt;
  }
}

}  // namespace
}  // namespace refhost

extern "C" size_t LEERVSV(char* out, size_t out_cap, const char* key, uint8_t flag,
                          const char* description, const char* type_word, const char* default_value,
                          const char* extra1, const char* extra2, uint32_t present) {
  // The description, the type word and the two further texts describe the variable for a
  // dialog that would create it; a read that writes nothing has no use for them beyond the log.
  (void)extra1;
  (void)extra2;
  const std::string k = key ? key : "";
  const bool has_flag = (present & LEERVSV_FLAG) != 0;
  const bool blank_is_no_value = has_flag && flag != 0;
  char log_present[8];
  std::snprintf(log_present, sizeof log_present, "0x%02x", static_cast<unsigned>(present));
  std::string entry = "LEERVSV " + k + " flag=" + (has_flag ? std::to_string(flag) : "-") +
                      " present=" + log_present;
  // The texts that describe the variable are logged as given, for a trace to show them.
  const auto describe = [&](uint32_t bit, const char* name, const char* value) {
    if ((present & bit) != 0 && value != nullptr)
      entry += std::string(" ") + name + "=\"" + value + "\"";
  };
  describe(LEERVSV_DESCRIPTION, "description", description);
  describe(LEERVSV_TYPE, "type", type_word);
  describe(LEERVSV_DEFAULT, "default", default_value);
  refhost::LogCall(std::move(entry));

  std::optional<std::string> value = refhost::StoredValue(k);
  if (value && blank_is_no_value && fvn::Clip(*value).empty()) value.reset();
  if (value) return refhost::CopyOut(out, out_cap, *value);
  const bool has_default = (present & LEERVSV_DEFAULT) != 0 && default_value != nullptr;
  return refhost::CopyOut(out, out_cap, has_default ? default_value : "");
}
