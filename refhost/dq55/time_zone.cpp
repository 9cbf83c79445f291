// Zone offsets from the system's TZif files (the 64-bit part of a version 2 or later file),
// and the day a stored moment falls on in the company's zone. A moment after the file's last
// transition takes the last offset; the system's files list the transitions up to 2037.
#include "refhost/dq55/time_zone.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/dates.h"

namespace refhost::dq55 {
namespace {

// TRANSITIONS and OFFSETS run in parallel: offsets[i] holds from transitions[i] until the next
// one. ParseTzif adds to both together, and ZoneOffsetAt relies on their equal length.
struct Zone {
  std::vector<int64_t> transitions;  // moments, UTC seconds, ascending
  std::vector<int> offsets;          // offset from each transition on
  int initial = 0;                   // offset before the first transition
};

// TZif numbers are big-endian; putting them together byte by byte works on any host and at any
// alignment.
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
int64_t Be64(const unsigned char* p) {
  return static_cast<int64_t>((uint64_t{Be32(p)} << 32) | Be32(p + 4));
}

// May leave ZONE partly filled when it answers false; LoadZone then drops it instead of caching
// it.
bool ParseTzif(const std::string& bytes, Zone* zone) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  auto header = [&](size_t at, uint32_t counts[6]) {
    if (at + 44 > size || std::memcmp(p + at, "TZif", 4) != 0) return false;
    for (int i = 0; i < 6; ++i) counts[i] = Be32(p + at + 20 + 4 * i);
    return true;
  };
  uint32_t c[6];  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  if (!header(0, c)) return false;
  const bool v2 = p[4] >= '2';
  size_t at = 44;
  size_t time_size = 4;
  if (v2) {
    // Steps over the whole 32-bit block: 5 bytes per transition (4 of time, 1 of type index), 6
    // per type, the abbreviations, 8 per leap second and the two indicator arrays. The second
    // header follows, and its counts replace the first ones.
    at += size_t{c[3]} * 5 + size_t{c[4]} * 6 + c[5] + size_t{c[2]} * 8 + c[1] + c[0];
    if (!header(at, c)) return false;
    at += 44;
    time_size = 8;
  }
  const uint32_t times = c[3], types = c[4];
  // Without a type there would be no record for offset_of(0) to read below.
  if (types == 0 || at + times * (time_size + 1) + types * 6 > size) return false;
  const unsigned char* t = p + at;
  const unsigned char* index = t + times * time_size;
  const unsigned char* info = index + times;
  // A type record is 6 bytes: a signed 32-bit offset, the daylight flag at byte 4 and an
  // abbreviation index.
  auto offset_of = [&](unsigned type) { return static_cast<int32_t>(Be32(info + 6 * type)); };
  for (uint32_t i = 0; i < times; ++i) {
    if (index[i] >= types) return false;
    zone->transitions.push_back(time_size == 8 ? Be64(t + 8 * i)
                                               : static_cast<int32_t>(Be32(t + 4 * i)));
    zone->offsets.push_back(offset_of(index[i]));
  }
  // Before the first transition: the first type that is not daylight time, as the format says.
  zone->initial = offset_of(0);
  // If every type is daylight time, type 0 set above stays.
  for (unsigned i = 0; i < types; ++i)
    if (info[6 * i + 4] == 0) {
      zone->initial = offset_of(i);
      break;
    }
  return true;
}

// "+HH:MM", "-HH", "Z": the offset in seconds; false when S is no offset.
bool ParseOffset(std::string_view s, int* seconds) {
  if (s == "Z" || s == "z" || s == "UTC") {
    *seconds = 0;
    return true;
  }
  // Three characters are the least an offset can have: the sign and two hour digits.
  if (s.size() < 3 || (s[0] != '+' && s[0] != '-')) return false;
  auto two = [&](size_t at, int* v) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
      return false;
    *v = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
  };
  int h = 0, m = 0;
  if (!two(1, &h)) return false;
  size_t rest = 3;
  if (rest < s.size() && s[rest] == ':') ++rest;
  if (rest < s.size() && !two(rest, &m)) return false;
  // Nothing may follow the minutes. "-05:30" has its minutes at 4 and ends at 6, giving -19800;
  // "-05:30:15" is refused.
  if (rest < s.size() && rest + 2 != s.size()) return false;
  if (h > 15 || m > 59) return false;
  *seconds = (h * 3600 + m * 60) * (s[0] == '-' ? -1 : 1);
  return true;
}

// Guards g_zones. The zones themselves are const once stored, so they are read without it.
std::mutex g_zones_mutex;
std::map<std::string, std::shared_ptr<const Zone>> g_zones;

// The lock is held through the file read, so threads asking for the same new zone read it once. A
// failure is not remembered: the next call tries the file again.
std::shared_ptr<const Zone> LoadZone(const std::string& name, std::string* error) {
  std::lock_guard lock(g_zones_mutex);
  if (auto found = g_zones.find(name); found != g_zones.end()) return found->second;
  const char* dir = std::getenv("TZDIR");
  const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto zone = std::make_shared<Zone>();
  // The iterators read the buffer directly and do not set the stream's end-of-file state; this
  // catches a file that did not open.
  if (!in.good() && !in.eof()) {
    *error = "cannot read the zone file " + path;
    return nullptr;
  }
  if (bytes.empty() || !ParseTzif(bytes, zone.get())) {
    *error = "no time zone \"" + name + "\" in " + path.substr(0, path.size() - name.size() - 1);
    return nullptr;
  }
  g_zones[name] = zone;
  return zone;
}

std::string& ThreadZoneSlot() {
  thread_local std::string zone = kDefaultTimeZone;
  return zone;
}

}  // namespace

bool WellFormedZoneName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/' ||
      name.find("..") != std::string_view::npos || name.find("//") != std::string_view::npos)
    return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '-' ||
          c == ':' || c == '/'))
      return false;
  return true;
}

// A fixed offset is tried first and needs no file, whatever the moment. "+25:00" is out of range
// there but well formed as a name, so it is looked up as a zone file and fails there.
bool ZoneOffsetAt(const std::string& zone, int64_t utc_seconds, int* offset_seconds,
                  std::string* error) {
  if (ParseOffset(zone, offset_seconds)) return true;
  if (!WellFormedZoneName(zone)) {
    *error = "\"" + zone + "\" is no time zone name";
    return false;
  }
  // Each thread keeps the zone it read last, so that the dates of a run take no lock.
  thread_local std::string last_name;
  thread_local std::shared_ptr<const Zone> last_zone;
  // A failed load leaves last_zone null, so the same name is loaded again next time and *error is
  // filled again.
  if (!last_zone || last_name != zone) {
    last_zone = LoadZone(zone, error);
    last_name = zone;
  }
  const std::shared_ptr<const Zone> z = last_zone;
  if (!z) return false;
  int offset = z->initial;
  // The last transition at or before the moment decides. With transitions 100 and 200, moment 50
  // keeps the initial offset, 199 takes offsets[0] and 200 already takes offsets[1].
  for (size_t i = 0; i < z->transitions.size() && z->transitions[i] <= utc_seconds; ++i)
    offset = z->offsets[i];
  *offset_seconds = offset;
  return true;
}

// The reference is to the thread's own string, so a later SetThreadTimeZone on that thread changes
// what it shows.
const std::string& ThreadTimeZone() { return ThreadZoneSlot(); }
void SetThreadTimeZone(const std::string& zone) { ThreadZoneSlot() = zone; }

// Turns the written time into UTC with its own offset, then into the thread's zone. In Bogota
// "2026-12-14 23:37:00-05" becomes 04:37 UTC on the 15th, then 23:37 on the 14th again.
int32_t LocalDayOfMoment(std::string_view s) {
  // YYYY-MM-DD[T ]HH:MM[:SS[.fff]] then the offset.
  if (s.size() < 16 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
      s[13] != ':')
    return 0;
  // Checks the bounds at each digit, since the seconds may be cut short by the end of the text.
  auto number = [&](size_t at, size_t n, int* out) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d) || !number(11, 2, &h) ||
      !number(14, 2, &mi))
    return 0;
  size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!number(at + 1, 2, &sec)) return 0;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      // The fraction is skipped, not rounded: it cannot move the moment into another day.
      ++at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    }
  }
  while (at < s.size() && s[at] == ' ') ++at;
  int stored_offset = 0;
  if (at >= s.size() || !ParseOffset(s.substr(at), &stored_offset)) return 0;
  const int32_t day = fvn::text::DayNumberFromYmd(y, mo, d);
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (day == 0 || h > 23 || mi > 59 || sec > 60) return 0;
  constexpr int32_t kDay1970 = fvn::text::DayNumberFromYmd(1970, 1, 1);
  const int64_t utc = (int64_t{day} - kDay1970) * 86400 + h * 3600 + mi * 60 + sec - stored_offset;
  int offset = 0;
  std::string error;
  // The reason is dropped here: a zone that cannot be read gives the same 0 as a text without an
  // offset.
  if (!ZoneOffsetAt(ThreadTimeZone(), utc, &offset, &error)) return 0;
  const int64_t local = utc + offset;
  // Division rounds toward zero, so moments before 1970 need the shift: -1 gives -86400 / 86400 =
  // -1, the day before, where -1 / 86400 would give 0.
  const int64_t local_day = (local >= 0 ? local / 86400 : (local - 86399) / 86400) + kDay1970;
  return local_day >= 1 && local_day <= 3652059 ? static_cast<int32_t>(local_day) : 0;
}

}  // namespace refhost::dq55
