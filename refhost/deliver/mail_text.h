// The texts of one delivery message: the invoice's fields put into the subject and body
// templates, the buyer's addresses taken apart and checked, and the header values made safe to
// stand in a message's header (no line break can end a header early and start another).
#ifndef FVN27_REFHOST_DELIVER_MAIL_TEXT_H
#define FVN27_REFHOST_DELIVER_MAIL_TEXT_H

#include <ctime>
#include <string>
#include <vector>

namespace refhost::deliver {

// What an invoice gives the templates, all UTF-8.
struct InvoiceFields {
  std::string factura;  // FCT:N_FACTURA without trailing blanks
  std::string nit;      // the customer's PRO:NIT
  std::string anio;     // the invoice's date, four digits
  std::string mes;      // two digits
  std::string dia;      // two digits
};

// {numero}: the longest run of digits of FACTURA (the first of equal length); {prefijo}: what
// stands before that run, with separators (anything but a letter or a digit) left out.
std::string NumberOf(const std::string& factura);
std::string PrefixOf(const std::string& factura);

// TEMPLATE with {factura}, {numero}, {prefijo}, {nit}, {anio}, {mes} and {dia} replaced by the
// invoice's values. Any other text between braces stays as it is.
std::string FillTemplate(const std::string& templ, const InvoiceFields& fields);

// The addresses of PRO:EMAIL: separated by ';' (commas are taken as well), blanks around each
// left out, empty pieces dropped.
std::vector<std::string> SplitAddresses(const std::string& field);

// Whether ADDRESS is one plain address, local@domain, that a message can be sent to: the local
// part of letters, digits and !#$%&'*+/=?^_`{|}~- in dot-separated pieces, the domain of
// letters, digits and hyphens in two or more dot-separated labels. No blank, no angle bracket,
// no quote and no control character can pass, so an address never changes the conversation
// with the server nor the message's headers.
bool WellFormedAddress(const std::string& address);

// VALUE as one header line's value: control characters (line breaks among them) become
// blanks, and a value with anything beyond ASCII is encoded as RFC 2047 words (UTF-8, base64).
std::string HeaderValue(const std::string& value);

// TIME as a message's Date header value, in UTC: "Sun, 03 Jan 2027 11:34:00 +0000".
std::string DateHeader(std::time_t time);

}  // namespace refhost::deliver

#endif  // FVN27_REFHOST_DELIVER_MAIL_TEXT_H
