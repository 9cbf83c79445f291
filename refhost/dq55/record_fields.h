// The record buffers' layout as data: for each table its fields with name, kind, place and
// capacity, and the one conversion from a database value to a field. Statements and keyed
// lookups of both back ends fill the buffers through it, so cutting, code page and dates are
// handled in one place.
#ifndef FVN27_REFHOST_DQ55_RECORD_FIELDS_H
#define FVN27_REFHOST_DQ55_RECORD_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/fvn27_host.h"

namespace refhost::dq55 {

enum class FieldKind { kText, kLong, kReal, kDate };

struct FieldDesc {
  const char* name;  // the column's name, upper case
  FieldKind kind;
  std::size_t offset;    // within the record
  std::size_t capacity;  // text: bytes including the terminator
};

struct RecordDesc {
  DqTable table;
  const char* name;
  std::size_t size;
  std::span<const FieldDesc> fields;
};

// NULL for a value that is no table.
const RecordDesc* DescribeTable(DqTable table);
// The field whose name equals NAME without regard to case; NULL when none.
const FieldDesc* FindField(const RecordDesc& record, std::string_view name);

// One value of a result row as the database gave it. Texts are UTF-8.
struct Cell {
  enum class Kind { kNull, kInteger, kReal, kText } kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Stores CELL into FIELD of RECORD: texts to Windows-1252 cut at capacity - 1 bytes, NULL as
// empty or zero, dates from 'YYYY-MM-DD' to day numbers (a moment with an offset, as the day
// it is in the company's zone, time_zone.h). False, with the reason in *why, when the
// value does not fit the field's kind (text that is no number, a date that is no date).
bool StoreCell(void* record, const FieldDesc& field, const Cell& cell, std::string* why);

// The key field's text as UTF-8, for a bound parameter.
std::string FieldTextUtf8(const void* record, const FieldDesc& field);
// The same into *OUT, whose storage is reused.
void FieldTextUtf8(const void* record, const FieldDesc& field, std::string* out);

// 'YYYY-MM-DD' (optionally followed by a time of day) to a day number; 0 when it is no date in
// the years 1 to 9999.
int32_t ParseIsoDate(std::string_view text);

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_RECORD_FIELDS_H
