// The rate of an IVA group as the totals band shows it: plain decimal digits followed by " %",
// at most 9 bytes, so that it fits LOC:TASA.
#ifndef FVN27_ASSEMBLY_RATE_TEXT_H
#define FVN27_ASSEMBLY_RATE_TEXT_H

#include <cstddef>
#include <string>

namespace fvn::assembly {

// Longest rate text: LOC:TASA holds at most 9 bytes.
inline constexpr std::size_t kRateTextMax = 9;

// RATE in fixed notation with the fewest digits that read back as the same double (no exponent,
// no thousands separator, no trailing zeros, no decimal point for a whole number), then " %",
// cut to kRateTextMax bytes: 16 -> "16 %", 7.5 -> "7.5 %", 0.1 -> "0.1 %", 1e-7 -> "0.0000001".
// Negative zero reads "0 %". A rate that is no number (NaN or an infinity) reads "? %": a
// database column holding one is a fault of the data, and the invoice must still print.
std::string RateText(double rate);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_RATE_TEXT_H
