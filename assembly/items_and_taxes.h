// The body of an invoice: its item rows gathered into groups by account and classification,
// the printed item lines, the IVA amount and rate, the subtotal and the total.
#ifndef FVN27_ASSEMBLY_ITEMS_AND_TAXES_H
#define FVN27_ASSEMBLY_ITEMS_AND_TAXES_H

#include <cstdint>
#include <string>
#include <vector>

#include "assembly/frame.h"

namespace fvn::assembly {

// Once per invoice, with its header row in FCT, QFCTI empty and the form open. Reads every item
// row of the invoice, then leaves LOC:SUBTOTAL, LOC:IVA, LOC:TOTAL, LOC:TASA (when an IVA group
// exists) and the sorted groups in QFCTI, and prints one DETAIL1 band per printed line.
// Returns false, with the data library's message in *REFUSAL and no band printed, when the item
// rows or their accounts cannot all be read: the invoice must then be refused whole, since
// printing what was read so far would show a short total. It is refused too when it has item
// rows and none of their accounts is in the chart of the user's company (it would print 0.00).
// The accounts not in the chart are left in f.run.missing_accounts.
bool ItemsAndTaxes(Frame& f, std::string* refusal);

// For the current FCTI row, after its account lookup: when its account is an advance account
// (VGSD variable "CUE:Ind_Anticipo" = "1"), credits add its amount to VLR_ANTICIPO and every
// other nature subtracts it. Answers the VGSD lookup's code.
int32_t AdvanceAccountCheck(Frame& f);

// The IVA rate text of several rates, ascending and joined by " + ": "5 % + 19 %".
std::string RatesText(const std::vector<IvaOfRate>& rates);
// The IVA of one rate as the lines under the totals show it: "IVA 19 %: base 1,000,000.00
// valor 190,000.00" (a rate of 0 has no base).
std::string RateLine(const IvaOfRate& rate);
// With more than one rate: LOC:TASA names every rate and each rate's base and amount go to the
// lines of the electronic band when it prints, else to the lines under the totals.
void ShowRates(Frame& f);

// ACCOUNTS as the messages name them: "4135, 2408".
std::string JoinAccounts(const std::vector<std::string>& accounts);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_ITEMS_AND_TAXES_H
