// The invoice form P1$REPORT: page, bands and every control with its number, box, font,
// alignment, picture and binding, as static data for the report engine.
#ifndef FVN27_LAYOUT_INVOICE_FORM_H
#define FVN27_LAYOUT_INVOICE_FORM_H

#include "platform/report/form.h"

namespace fvn::layout {

// Band numbers that the invoice run prints or that the engine prints by itself.
inline constexpr int kBandPageHeader = 1;
inline constexpr int kBandInvoiceBreak = 46;
inline constexpr int kBandDetail1 = 47;
inline constexpr int kBandConcepto = 51;
inline constexpr int kBandTotales = 53;
inline constexpr int kBandElectronicInvoice = 109;
inline constexpr int kBandFooter = 71;
inline constexpr int kBandPageFooter = 72;
inline constexpr int kControlLogo = 2;
inline constexpr int kControlPageOfPages = 116;  // "Página X de Y", invoices of several pages
inline constexpr int kControlContinued = 117;    // on every page of an invoice but its last

// The electronic band's QR code: a square box of this side (1/1000 inch), drawn in modules of
// at least kQrModuleMin (0.508 mm: a printed module of 0.46 mm, blurred by 0.1 mm as a print
// and a camera blur it, no longer read at 150 dpi), so that it holds a symbol of at most
// kElectronicQrModulesMax modules a side (version 18) with its quiet zone. At 150 dpi a module
// is 3 whole dots.
inline constexpr int kQrModuleMin = 20;
inline constexpr int kElectronicQrSide = 1940;
inline constexpr int kElectronicQrModulesMax = kElectronicQrSide / kQrModuleMin - 8;

// The mark of a printed copy ("ORIGINAL", "COPIA"), drawn at output over the captured page: in
// the page header's top-right corner, above the authorization block, ending at the header's
// right edge.
report::PageMark CopyMark(std::string_view text);

// Built once, on first use; read-only afterwards (safe from any thread).
const report::FormDef& InvoiceForm();

}  // namespace fvn::layout

#endif  // FVN27_LAYOUT_INVOICE_FORM_H
