// The company's time zone (Fct:ZonaHoraria, America/Bogota unless set), in which the data
// library reads every date that carries a time of day with an offset: a moment stored as
// "2026-12-15T04:37:00Z" is the 14th in Bogota. Offsets come from the system's zone files
// (TZif, /usr/share/zoneinfo or $TZDIR), read once per zone for the process.
#ifndef FVN27_REFHOST_DQ55_TIME_ZONE_H
#define FVN27_REFHOST_DQ55_TIME_ZONE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace refhost::dq55 {

inline constexpr char kDefaultTimeZone[] = "America/Bogota";
inline constexpr char kTimeZoneKey[] = "Fct:ZonaHoraria";

// True when NAME is written as a zone name may be ("America/Bogota", "UTC", "-05:00"): letters,
// digits, "_", "+", "-", ":" and "/" between parts, no "..". Says nothing of whether it exists.
bool WellFormedZoneName(std::string_view name);

// The offset from UTC, in seconds, of zone ZONE at the moment UTC_SECONDS (seconds since
// 1970-01-01 UTC). ZONE is a name of the zone files or a fixed offset "+HH:MM" / "-HH:MM".
// False with *error when the zone cannot be read.
bool ZoneOffsetAt(const std::string& zone, int64_t utc_seconds, int* offset_seconds,
                  std::string* error);

// The calling thread's company zone, set by the data library at connect; kDefaultTimeZone
// until then.
const std::string& ThreadTimeZone();
void SetThreadTimeZone(const std::string& zone);

// TEXT, a date with a time of day and an offset ("2026-12-15T04:37:00Z",
// "2026-12-14 23:37:00-05", "...+01:30"), as the day it is in the calling thread's zone, as a
// day number; 0 when TEXT carries no offset (its own date part then counts) or cannot be read.
int32_t LocalDayOfMoment(std::string_view text);

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_TIME_ZONE_H
