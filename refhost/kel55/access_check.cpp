// O_VERIFI: a row of the host table ACCESO(USUARIO, APLICACION, PROCESO) grants a user the right
// to run a process of an application. The application arrives as the 12 blank-padded bytes of
// KEL:APLICACION and the process as a text; both are compared with their trailing blanks removed
// on both sides, the user exactly. Without a database, or when the query fails, the answer is 0:
// a right that cannot be read is not granted; the reason, and who was refused, are kept for the
// host to tell.
#include "refhost/kel55/access_check.h"

#include <soci/soci.h>

#include <cstring>
#include <optional>
#include <string>

#include "host/fvn27_host.h"
#include "platform/messages/host_text.h"
#include "platform/text/fixed_text.h"
#include "platform/text/cp1252.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"

namespace refhost {
namespace {
thread_local std::optional<AccessRefusal> last_refusal;
}  // namespace

std::optional<AccessRefusal> LastAccessRefusal() { return last_refusal; }
void ForgetAccessRefusal() { last_refusal.reset(); }

}  // namespace refhost

extern "C" uint8_t O_VERIFI(const char* user, const char* application, const char* process) {
  using refhost::Tr;
  const std::string u = user ? user : "";
  // KEL:APLICACION carries no terminator: read its 12 bytes, or up to a NUL among them.
  const std::string a(fvn::Clip(
      application ? std::string_view(application, strnlen(application, 12)) : std::string_view()));
  const std::string p(fvn::Clip(process ? process : ""));
  refhost::LogCall("O_VERIFI " + u + "|" + a + "|" + p);
  std::string& failure = refhost::AccessCheckFailure();
  failure.clear();
  auto refuse = [&](std::string why) -> uint8_t {
    refhost::last_refusal = refhost::AccessRefusal{u, a, p, std::move(why)};
    return 0;
  };
  refhost::ForgetAccessRefusal();
  try {
    if (!refhost::Connected()) {
      failure = Tr("no hay conexión con la base de datos");
      return refuse(failure);
    }
    const std::string u8 = fvn::text::Cp1252ToUtf8(u);
    const std::string a8 = fvn::text::Cp1252ToUtf8(a);
    const std::string p8 = fvn::text::Cp1252ToUtf8(p);
    long long rows = 0;
    refhost::StatementDeadline deadline;
    try {
      refhost::Session() << "SELECT COUNT(*) FROM ACCESO WHERE USUARIO = :u"
                            " AND RTRIM(APLICACION) = :a AND RTRIM(PROCESO) = :p",
          soci::use(u8), soci::use(a8), soci::use(p8), soci::into(rows);
    } catch (const std::exception& e) {
      failure = deadline.Explain(e.what());
      return refuse(failure);
    }
    if (rows > 0) return 1;
    return refuse(Tr("ninguna fila de ACCESO lo concede"));
  } catch (const std::exception& e) {
    failure = e.what();
    return refuse(failure);
  } catch (...) {
    failure = Tr("fallo inesperado");
    return refuse(failure);
  }
}

namespace refhost {

std::string& AccessCheckFailure() {
  thread_local std::string failure;
  return failure;
}

}  // namespace refhost
