// What ItemsAndTaxes learns about an invoice's figures beyond its totals: the IVA of each rate,
// and whether its printed subtotal, IVA and total can be the electronic invoice's own figures
// (an advance, folded groups, netted or negative lines and other taxes make them differ).
#ifndef FVN27_ASSEMBLY_INVOICE_FIGURES_H
#define FVN27_ASSEMBLY_INVOICE_FIGURES_H

#include <vector>

namespace fvn::assembly {

// The IVA of one rate: the sum of the IVA groups that carry it.
struct IvaOfRate {
  double rate = 0.0;    // a percentage, such as 19
  double amount = 0.0;  // the IVA, as LOC:IVA counts it
};

struct InvoiceFigures {
  bool advance = false;         // an advance account changed the printed lines
  bool folded = false;          // "7" groups were folded into the printed lines
  bool netted = false;          // a printed line or an IVA group holds a debit
  bool negative_item = false;   // an item of a printed line or an IVA group has a negative amount
  bool negative_line = false;   // a printed line is below zero
  bool other_tax = false;       // a group with a tax concept other than IVA
  std::vector<IvaOfRate> rates;  // ascending by rate, one entry per distinct rate

  void Clear() { *this = InvoiceFigures{}; }
};

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_INVOICE_FIGURES_H
