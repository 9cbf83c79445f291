// Prepared keyed lookups: on SQLite on the connection's own handle, elsewhere through SOCI.
// The statements are made on first use rather than on connect, because a fresh database gets
// its tables only after the connection is there.
#include "refhost/dq55/keyed_lookup.h"

#include <soci/soci.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "refhost/dq55/record_fields.h"

namespace refhost::dq55 {
namespace {

struct KeySpec {
  DqKey key;
  DqTable table;
  std::vector<const char*> fields;
};

const KeySpec* FindKey(DqKey key) {
  static const KeySpec kKeys[] = {
      {DQ_KEY_PROLLAVE, DQ_PRO, {"CODIGO"}},
      {DQ_KEY_CIULLAVE, DQ_CIU, {"CODIGO"}},
      {DQ_KEY_IPFLLAVE, DQ_IPF, {"CIA", "IMPUTACION"}},
      {DQ_KEY_VGSDIDENTIFICADOR, DQ_VGSD, {"TABLA", "CODIGO", "VARIABLE"}},
  };
  for (const KeySpec& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

}  // namespace

DqTable KeyTable(DqKey key) {
  const KeySpec* key_def = FindKey(key);
  return key_def ? key_def->table : static_cast<DqTable>(0);
}

struct KeyedLookups::Prepared {
  const RecordDesc* record = nullptr;
  std::vector<const FieldDesc*> key_fields;
  // The key values, UTF-8, bound by reference: sized once, never reallocated.
  std::vector<std::string> params;
  // The record found, built aside so that a lookup that fails leaves the caller's buffer alone.
  std::vector<char> row;
  // SQLite: the statement on the connection's handle.
  sqlite3_stmt* stmt = nullptr;
  // PostgreSQL: the statement through SOCI, with the values it reads into.
  std::vector<std::string> values;
  std::vector<soci::indicator> indicators;
  std::unique_ptr<soci::statement> statement;

  Prepared() = default;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  ~Prepared() { sqlite3_finalize(stmt); }
};

KeyedLookups::KeyedLookups(soci::session& session, void* sqlite_handle)
    : session_(session), sqlite_(sqlite_handle) {}
KeyedLookups::~KeyedLookups() = default;

// Every column's value as its text, as SOCI hands a column into a std::string: SQLite's own
// text of a number ("3.0", "1.0e+20"), a text or a blob byte for byte, NULL as an empty field.
bool KeyedLookups::FetchSqlite(Prepared& p) {
  auto* db = static_cast<sqlite3*>(sqlite_);
  sqlite3_stmt* stmt = p.stmt;
  sqlite3_reset(stmt);
  for (size_t i = 0; i < p.params.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), p.params[i].data(),
                      static_cast<int>(p.params[i].size()), SQLITE_STATIC);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt);
    return false;
  }
  if (rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
  std::fill(p.row.begin(), p.row.end(), 0);
  const int columns = sqlite3_column_count(stmt);
  for (size_t i = 0; i < p.record->fields.size() && static_cast<int>(i) < columns; ++i) {
    const int c = static_cast<int>(i);
    Cell cell;
    if (sqlite3_column_type(stmt, c) != SQLITE_NULL) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      cell.kind = Cell::Kind::kText;
      cell.text = std::string_view(text ? text : "",
                                   text ? static_cast<size_t>(sqlite3_column_bytes(stmt, c)) : 0);
    }
    std::string why;
    StoreCell(p.row.data(), p.record->fields[i], cell, &why);  // texts only: cannot fail
  }
  // Left on its row until its next use, as the lookups always were: reset now, it would end the
  // connection's read transaction, and the next lookup would take the file's lock again.
  return true;
}

bool KeyedLookups::FetchSoci(Prepared& p) {
  if (!p.statement->execute(true)) return false;
  std::fill(p.row.begin(), p.row.end(), 0);
  for (size_t i = 0; i < p.values.size(); ++i) {
    Cell cell;
    if (p.indicators[i] != soci::i_null) {
      cell.kind = Cell::Kind::kText;
      cell.text = p.values[i];
    }
    std::string why;
    StoreCell(p.row.data(), p.record->fields[i], cell, &why);  // texts only: cannot fail
  }
  return true;
}

int32_t KeyedLookups::Lookup(DqKey key, void* record, std::string* error) {
  const KeySpec* key_def = FindKey(key);
  if (key_def == nullptr) {
    *error = "no such key";
    return DQ_READ_ERROR;
  }
  auto& slot = prepared_[static_cast<size_t>(key)];
  try {
    if (!slot) {
      auto p = std::make_unique<Prepared>();
      p->record = DescribeTable(key_def->table);
      std::string sql = "SELECT ";
      for (size_t i = 0; i < p->record->fields.size(); ++i)
        sql += (i ? ", " : "") + std::string(p->record->fields[i].name);
      sql += " FROM " + std::string(p->record->name) + " WHERE ";
      for (size_t i = 0; i < key_def->fields.size(); ++i) {
        p->key_fields.push_back(FindField(*p->record, key_def->fields[i]));
        sql += (i ? " AND " : "") + std::string(key_def->fields[i]) + " = :k" + std::to_string(i);
      }
      p->params.resize(key_def->fields.size());
      p->row.resize(p->record->size);
      if (sqlite_ != nullptr) {
        // Compiled under the connection's authorizer, as every statement of the connection is;
        // it judges only the host's statements (sqlite_cursor.cpp), and these texts are ours.
        auto* db = static_cast<sqlite3*>(sqlite_);
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &p->stmt,
                               nullptr) != SQLITE_OK ||
            p->stmt == nullptr)
          throw std::runtime_error(sqlite3_errmsg(db));
      } else {
        p->values.resize(p->record->fields.size());
        p->indicators.resize(p->record->fields.size());
        p->statement = std::make_unique<soci::statement>(session_);
        for (size_t i = 0; i < p->values.size(); ++i)
          p->statement->exchange(soci::into(p->values[i], p->indicators[i]));
        for (std::string& param : p->params) p->statement->exchange(soci::use(param));
        p->statement->alloc();
        p->statement->prepare(sql);
        p->statement->define_and_bind();
      }
      slot = std::move(p);
    }
    Prepared& p = *slot;
    for (size_t i = 0; i < p.key_fields.size(); ++i)
      FieldTextUtf8(record, *p.key_fields[i], &p.params[i]);
    std::string values;
    if (kept_) {
      // Each value with its length first, so that no two keys read alike.
      for (const std::string& param : p.params) values += std::to_string(param.size()) + ":" + param;
      if (const int32_t found = kept_->Find(key, values, record); found >= 0) return found;
    }
    if (!(sqlite_ != nullptr ? FetchSqlite(p) : FetchSoci(p))) {
      if (kept_) kept_->Keep(key, std::move(values), {}, kMaxKept);
      return DQ_NOT_FOUND;
    }
    std::memcpy(record, p.row.data(), p.row.size());
    if (kept_) kept_->Keep(key, std::move(values), p.row, kMaxKept);
    return DQ_OK;
  } catch (const std::exception& e) {
    // A statement that failed once (a lost connection) is made again on the next lookup.
    slot.reset();
    *error = e.what();
    return DQ_READ_ERROR;
  }
}

void KeyedLookups::KeepAnswers(bool keep, std::shared_ptr<KeptAnswers> shared) {
  kept_ = !keep ? nullptr : shared ? std::move(shared) : std::make_shared<KeptAnswers>();
}

int32_t KeptAnswers::Find(DqKey key, const std::string& values, void* record) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  const auto& kept = kept_[static_cast<size_t>(key)];
  const auto found = kept.find(values);
  if (found == kept.end()) return -1;
  if (found->second.empty()) return DQ_NOT_FOUND;
  std::memcpy(record, found->second.data(), found->second.size());
  return DQ_OK;
}

void KeptAnswers::Keep(DqKey key, std::string values, const std::vector<char>& row, size_t limit) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& kept = kept_[static_cast<size_t>(key)];
  if (kept.size() < limit) kept.emplace(std::move(values), row);
}

std::shared_ptr<KeptAnswers> KeptAnswersOfSnapshot(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<KeptAnswers>> sets;
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = sets.begin(); it != sets.end();) it = it->second.expired() ? sets.erase(it) : ++it;
  std::weak_ptr<KeptAnswers>& slot = sets[name];
  if (std::shared_ptr<KeptAnswers> kept = slot.lock()) return kept;
  auto kept = std::make_shared<KeptAnswers>();
  slot = kept;
  return kept;
}

}  // namespace refhost::dq55
