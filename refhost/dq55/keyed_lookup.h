// Keyed lookups of the host's records (PRO by PROLLAVE, CIU by CIULLAVE, IPF by IPFLLAVE, VGSD by
// VGSDIDENTIFICADOR): the key fields of the buffer go to the database as bound parameters, and
// each key's statement is prepared once per connection and reused: on SQLite straight on the
// connection's handle (reset, bound, stepped, its columns read), on the other engines through
// SOCI. Within one snapshot the answers can be kept for the run.
#ifndef FVN27_REFHOST_DQ55_KEYED_LOOKUP_H
#define FVN27_REFHOST_DQ55_KEYED_LOOKUP_H

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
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

// The answers of the keyed lookups kept for one snapshot: for each key, the record found for each
// key's values (empty when none was). Connections that read the same snapshot may share one,
// since their answers are the same; it may be used from several threads at once.
class KeptAnswers {
 public:
  // Copies the answer kept for VALUES of KEY into RECORD: DQ_OK, or DQ_NOT_FOUND when none was
  // found then; -1 when nothing is kept for them.
  int32_t Find(DqKey key, const std::string& values, void* record) const;
  // Keeps ROW (empty: not found) for VALUES of KEY, while KEY has fewer than LIMIT answers.
  void Keep(DqKey key, std::string values, const std::vector<char>& row, size_t limit);

 private:
  mutable std::shared_mutex mutex_;
  std::array<std::unordered_map<std::string, std::vector<char>>, 5> kept_;  // by DqKey
};

// The answers kept for the snapshot NAME (pg_export_snapshot's name), one set for every
// connection of the process that holds it; it goes when the last one lets it go.
std::shared_ptr<KeptAnswers> KeptAnswersOfSnapshot(const std::string& name);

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
  // forgets what was kept. SHARED, when given, is where the answers are kept, with the other
  // connections that read the same snapshot; else they are this connection's own.
  static constexpr size_t kMaxKept = 4096;
  void KeepAnswers(bool keep, std::shared_ptr<KeptAnswers> shared = nullptr);

 private:
  struct Prepared;
  // Reads the record of P's bound keys into P.row; false when there is none.
  bool FetchSqlite(Prepared& p);
  bool FetchSoci(Prepared& p);
  soci::session& session_;
  void* sqlite_ = nullptr;
  std::array<std::unique_ptr<Prepared>, 5> prepared_;  // by DqKey, made on first use
  std::shared_ptr<KeptAnswers> kept_;  // while answers are kept
};

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_KEYED_LOOKUP_H
