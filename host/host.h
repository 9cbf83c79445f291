// The procedure's view of the host in C++: the calling thread's shared variables and record
// buffers by their data-dictionary names, and the data library's operations, so that the invoice
// logic reads like the dictionary (FCT().CNSFCT, KEL().DESTINO, Get(DQ_PRO, DQ_KEY_PROLLAVE)).
// Declarations and inline forwards only; the host's libraries implement the C functions.
#ifndef FVN27_HOST_HOST_H
#define FVN27_HOST_HOST_H

#include <string>
#include <string_view>

#include "host/fvn27_host.h"
#include "host/system_variables.h"

namespace fvn::host {

inline FvnGlobals& GLO() { return *KEL55_Globals(); }
inline FvnKel& KEL() { return *KEL55_Kel(); }
inline FvnPlatformSettings& Platform() { return *KEL55_Platform(); }

inline DqFct& FCT() { return *DQ55_FCT(); }
inline DqFcti& FCTI() { return *DQ55_FCTI(); }
inline DqPro& PRO() { return *DQ55_PRO(); }
inline DqCiu& CIU() { return *DQ55_CIU(); }
inline DqIpf& IPF() { return *DQ55_IPF(); }
inline DqVgsd& VGSD() { return *DQ55_VGSD(); }

// The data library's message for the last failed operation of this thread.
inline std::string LastError() {
  char buf[1024];
  const size_t n = DQ55_LastError(buf, sizeof buf);
  return std::string(buf, n < sizeof buf ? n : sizeof buf - 1);
}

// A service's text result as a std::string, whatever its length.
template <typename Call>
std::string TextResult(Call call) {
  std::string out(256, '\0');
  size_t n = call(out.data(), out.size());
  if (n >= out.size()) {
    out.assign(n + 1, '\0');
    n = call(out.data(), out.size());
  }
  out.resize(n < out.size() ? n : out.size() - 1);
  return out;
}

// The system variable KEY of the table (host/system_variables.h), its trailing blanks removed,
// with FALLBACK in place of the table's default when given.
inline std::string ReadSetting(const char* key, const char* fallback = nullptr) {
  constexpr uint32_t kPresent = LEERVSV_FLAG | LEERVSV_DESCRIPTION | LEERVSV_TYPE | LEERVSV_DEFAULT;
  const SystemVariable& v = *FindSystemVariable(key);
  const std::string def(fallback ? fallback : v.default_value);
  std::string value = TextResult([&](char* out, size_t cap) {
    return LEERVSV(out, cap, v.key, v.flag, v.description, kSystemVariableType, def.c_str(), "",
                   "", kPresent);
  });
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

inline std::string SqlLiteral(std::string_view value) {
  const std::string v(value);
  return TextResult([&](char* o, size_t cap) { return FNSQLFMT(o, cap, v.c_str()); });
}

inline std::string NumberInWords(int32_t number) {
  return TextResult([&](char* o, size_t cap) { return O_LETRAS(o, cap, number); });
}

}  // namespace fvn::host

#endif  // FVN27_HOST_HOST_H
