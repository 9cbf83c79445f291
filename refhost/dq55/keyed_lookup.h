// Keyed lookups of the host's records (PRO by PROLLAVE, CIU by CIULLAVE, IPF by IPFLLAVE, VGSD by
// VGSDIDENTIFICADOR): the key fields of the buffer go to the database as bound parameters, and
// each key's statement is prepared once per connection and reused: on SQLite straight on the
// connection's handle (reset, bound, stepped, its columns read), on PostgreSQL through SOCI.
// Within one snapshot the answers can be kept for the run.
#ifndef FVN27_REFHOST_DQ55_KEYED_LOOKUP_H
#define FVN27_REFHOST_DQ55_KEYED_LOOKUP_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/fvn27_host.h"

namespace soci {
class session;
}

namespace refhost::dq55 {

// The table a key belongs to; 0 for a value that is no key.
DqTable KeyTable(DqKey key);

class KeyedLookups {
 public:
  // SQLITE_HANDLE is the session's sqlite3* when it is an SQLite connection, else null.
  KeyedLookups(soci::session& session, void* sqlite_handle);
  ~KeyedLookups();
  KeyedLookups(const KeyedLookups&) = delete;
  KeyedLookups& operator=(const KeyedLookups&) = delete;

  // Finds the record of KEY whose key fields stand in RECORD: DQ_OK fills RECORD, DQ_NOT_FOUND
  // leaves it as it was, DQ_READ_ERROR tells why in *error.
  int32_t Lookup(DqKey key, void* record, std::string* error);

  // While KEEP, the answers of every key (customer, city, account, advance variable) are kept
  // and each key's values are asked of the database once: for reads in one snapshot, where an
  // answer cannot change. At most kMaxKept answers a key are kept, so that a run over many
  // customers holds a bounded amount; later values are asked each time. Switching it either way
  // forgets what was kept.
  static constexpr size_t kMaxKept = 4096;
  void KeepAnswers(bool keep);

 private:
  struct Prepared;
  // Reads the record of P's bound keys into P.row; false when there is none.
  bool FetchSqlite(Prepared& p);
  bool FetchSoci(Prepared& p);
  soci::session& session_;
  void* sqlite_ = nullptr;
  std::array<std::unique_ptr<Prepared>, 5> prepared_;  // by DqKey, made on first use
  bool keep_ = false;
  // By DqKey: the record found for each key's values, or empty when none was.
  std::array<std::unordered_map<std::string, std::vector<char>>, 5> kept_;
};

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_KEYED_LOOKUP_H
