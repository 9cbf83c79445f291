// Look-ups over a form definition.
#include "platform/report/form.h"

#include <algorithm>

namespace fvn::report {

int FormDef::HighestElement() const {
  int highest = 0;
  for (const BandDef& b : bands) {
    highest = std::max(highest, b.number);
    for (const ControlDef& c : b.controls) highest = std::max(highest, c.number);
  }
  return highest;
}

const BandDef* FormDef::FindBand(int number) const {
  for (const BandDef& b : bands)
    if (b.number == number) return &b;
  return nullptr;
}

}  // namespace fvn::report
