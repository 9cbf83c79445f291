// The electronic invoice's printed form: its unique code (CUFE), a QR code that leads to it, and
// the date and time of issue, printed in a band of their own right after the totals. It is off
// unless the invoice carries a stored code or the company asks for the code to be computed, so
// every other invoice prints exactly as before.
#ifndef FVN27_ASSEMBLY_ELECTRONIC_INVOICE_H
#define FVN27_ASSEMBLY_ELECTRONIC_INVOICE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/frame.h"

namespace fvn::assembly {

// The figures the code is computed from, as they are printed.
struct CufeFields {
  std::string number;       // NumFac: FCT:N_FACTURA without trailing blanks
  std::string date;         // FecFac: YYYY-MM-DD
  std::string time;         // HorFac: HH:MM:SS-05:00
  std::string subtotal;     // ValFac, two decimals
  std::string iva;          // ValImp1
  std::string total;        // ValTot
  std::string issuer_nit;   // NitOFE: digits before the check digit
  std::string customer_id;  // NumAdq
  std::string technical_key;
  std::string environment;
};

// The settings, read with LEERVSV; the query address defaults by environment. Their problems
// (ElectronicInvoiceSettingsProblems) are left in the result.
ElectronicInvoiceSettings ReadElectronicInvoiceSettings();

// What keeps SETTINGS from printing the electronic band, one Windows-1252 sentence each, empty
// when nothing does: "Fct:FE_Ambiente" other than 1 or 2 (blanks around it trimmed), a
// "Fct:FE_UrlQR" so long that the QR code's whole text would not fit the band's symbol for
// every invoice, a "Fct:FE_Prefijo" that is not up to 4 letters or digits. Only settings that
// the band uses are judged: with the mode off (no computing asked) the environment and the
// address are still checked, since a stored code prints the band too. A settings check of the
// host calls this as it is.
std::vector<std::string> ElectronicInvoiceSettingsProblems(const ElectronicInvoiceSettings& s);
// The same checks of the three settings as plain texts ("Fct:FE_Ambiente", "Fct:FE_Prefijo",
// "Fct:FE_UrlQR" as stored; a blank address means its default for the environment).
std::vector<std::string> ElectronicSettingsProblems(std::string_view environment,
                                                    std::string_view prefix,
                                                    std::string_view qr_url);

// The time of issue read from FCT.H_FACTURA.
struct IssueTime {
  enum class State { kMissing, kMalformed, kOk };
  State state = State::kMissing;
  std::string time;   // HH:MM:SS-05:00, in Colombian time
  int day_shift = 0;  // -1 or +1 when the conversion to -05:00 crossed midnight
};

// The time of issue: HH:MM:SS, optionally with fractions of a second (dropped) and an offset
// ("Z", "+HH", "+HHMM" or "+HH:MM"; none is Colombian time), converted to Colombian time
// (-05:00) as the code and the QR code need it; the date moves with it across midnight.
IssueTime ParseIssueTime(std::string_view text);

// ParseIssueTime's time alone; empty when TEXT is blank or is no time of day.
std::string NormalizeIssueTime(std::string_view text);

// Whether NUMBER (FCT:N_FACTURA) is PREFIX followed directly by a number from DESDE to HASTA
// (the authorised range as printed: digits, leading zeros allowed).
bool InAuthorisedNumbering(std::string_view number, std::string_view prefix,
                           std::string_view desde, std::string_view hasta);

// Whether TEXT is a code as the invoicing service gives it: 96 hexadecimal digits.
bool IsCufe(std::string_view text);

// The longest QR text that an invoice can have under SETTINGS, the one the band's symbol must
// hold (numbers, NITs and amounts as long as their fields allow).
std::string LongestQrText(const ElectronicInvoiceSettings& settings);

// Whether the QR text fits the band's symbol with modules of at least 0.4 mm.
bool FitsTheBand(std::string_view qr_text);

// The digits of a tax id before its check digit: the part before the last "-" (all of it when
// there is none), digits only. "900.123.456 - 7" gives "900123456".
std::string TaxIdDigits(std::string_view nit);

// An amount with exactly two decimals, a point and no thousands separator, rounded as the form
// prints it ("1785000.00", "-12.50", "0.00").
std::string CufeAmount(double value);

// The text the code is the digest of: the fields in their order, with the tax codes "01", "04"
// and "03" before the three taxes (consumption tax and ICA are 0.00), without separators.
std::string CufeInput(const CufeFields& fields);

// SHA-384 of DATA as 96 lower-case hexadecimal digits.
std::string Sha384Hex(std::string_view data);

// The QR code's text: one item a line, ending with the query address and the code.
std::string QrText(const CufeFields& fields, std::string_view code, std::string_view url);

// Before the first band of the invoice in the record buffers: decides whether it prints the
// electronic band (f.electronic_band: a stored code, or computing asked with the technical key,
// and settings without problems) and sets the page header's title and authorization lines for
// it; clears the band's fields.
void PrepareElectronicInvoice(Frame& f);

// For the invoice in the record buffers, with its totals worked out, under the run's settings
// (f.electronic): when the band prints, fills its fields and prints it. A stored code must be
// 96 hexadecimal digits; a code is computed only from figures that are the electronic
// invoice's own, with both NITs, the date and a well-formed time, and a number within the
// authorised numbering; otherwise the band prints without code and QR code, saying why, and
// the user is told (and the run report gets a "cufe-not-computed" line with its reason).
void PrintElectronicInvoice(Frame& f);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_ELECTRONIC_INVOICE_H
