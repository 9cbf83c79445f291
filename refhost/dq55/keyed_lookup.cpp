// Prepared keyed lookups over SOCI. The statements are made on first use rather than on connect,
// because a fresh database gets its tables only after the connection is there.
#include "refhost/dq55/keyed_lookup.h"

#include <soci/soci.h>

#include <cstring>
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
  // Bound by reference into the statement: sized once, never reallocated.
  std::vector<std::string> params;
  std::vector<std::string> values;
  std::vector<soci::indicator> indicators;
  std::unique_ptr<soci::statement> statement;
};

KeyedLookups::KeyedLookups(soci::session& session) : session_(session) {}
KeyedLookups::~KeyedLookups() = default;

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
      p->values.resize(p->record->fields.size());
      p->indicators.resize(p->record->fields.size());
      p->statement = std::make_unique<soci::statement>(session_);
      for (size_t i = 0; i < p->values.size(); ++i)
        p->statement->exchange(soci::into(p->values[i], p->indicators[i]));
      for (std::string& param : p->params) p->statement->exchange(soci::use(param));
      p->statement->alloc();
      p->statement->prepare(sql);
      p->statement->define_and_bind();
      slot = std::move(p);
    }
    Prepared& p = *slot;
    for (size_t i = 0; i < p.key_fields.size(); ++i)
      p.params[i] = FieldTextUtf8(record, *p.key_fields[i]);
    bool keep = keep_;
    std::string values;
    if (keep) {
      // Each value with its length first, so that no two keys read alike.
      for (const std::string& param : p.params) values += std::to_string(param.size()) + ":" + param;
      auto& kept = kept_[static_cast<size_t>(key)];
      if (const auto found = kept.find(values); found != kept.end()) {
        if (found->second.empty()) return DQ_NOT_FOUND;
        std::memcpy(record, found->second.data(), found->second.size());
        return DQ_OK;
      }
      keep = kept.size() < kMaxKept;
    }
    if (!p.statement->execute(true)) {
      if (keep) kept_[static_cast<size_t>(key)].emplace(std::move(values), std::vector<char>());
      return DQ_NOT_FOUND;
    }

    std::vector<char> row(p.record->size, 0);
    for (size_t i = 0; i < p.values.size(); ++i) {
      Cell cell;
      if (p.indicators[i] != soci::i_null) {
        cell.kind = Cell::Kind::kText;
        cell.text = p.values[i];
      }
      std::string why;
      StoreCell(row.data(), p.record->fields[i], cell, &why);  // texts only: cannot fail
    }
    std::memcpy(record, row.data(), row.size());
    if (keep) kept_[static_cast<size_t>(key)].emplace(std::move(values), std::move(row));
    return DQ_OK;
  } catch (const std::exception& e) {
    // A statement that failed once (a lost connection) is made again on the next lookup.
    slot.reset();
    *error = e.what();
    return DQ_READ_ERROR;
  }
}

void KeyedLookups::KeepAnswers(bool keep) {
  keep_ = keep;
  for (auto& kept : kept_) kept.clear();
}

}  // namespace refhost::dq55
