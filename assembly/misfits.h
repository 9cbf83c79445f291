// Values that do not fit their place on the form, told as the run meets them: a company setting
// cut by its picture or clipped at its box (once per run), an invoice's own field cut the same
// way (once per invoice), and a concept or observation line clipped at its box (added to what
// the text routines note as lost). Also the settings that make no sense before anything prints:
// a logo named but not there, a numbering range that ends below its start.
#ifndef FVN27_ASSEMBLY_MISFITS_H
#define FVN27_ASSEMBLY_MISFITS_H

#include "assembly/frame.h"

namespace fvn::assembly {

// Starts listening to the form's cut texts for this run; the returned object stops it.
class MisfitWatch {
 public:
  explicit MisfitWatch(Frame& f);
  ~MisfitWatch();
  MisfitWatch(const MisfitWatch&) = delete;
  MisfitWatch& operator=(const MisfitWatch&) = delete;

 private:
  Frame& f_;
};

// Once per run, before the first invoice: the numbering range of the company settings.
void TellNumberingRange(Frame& f);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_MISFITS_H
