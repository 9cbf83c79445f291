// O_LETRAS: whole numbers in Spanish words followed by the currency words. "UNO" is shortened to
// "UN" before a noun (UN PESO, VEINTIUN PESOS, TREINTA Y UN MIL), a thousand is "MIL" alone, and
// an amount of whole millions takes "DE" before the currency (UN MILLON DE PESOS).
#include "refhost/rtkw/number_words.h"

#include "host/fvn27_host.h"
#include "refhost/common/call_log.h"
#include "refhost/rtkw/text_out.h"

namespace refhost {
namespace {

constexpr const char* kUnits[30] = {
    "CERO",         "UN",          "DOS",        "TRES",        "CUATRO",     "CINCO",
    "SEIS",         "SIETE",       "OCHO",       "NUEVE",       "DIEZ",       "ONCE",
    "DOCE",         "TRECE",       "CATORCE",    "QUINCE",      "DIECISEIS",  "DIECISIETE",
    "DIECIOCHO",    "DIECINUEVE",  "VEINTE",     "VEINTIUN",    "VEINTIDOS",  "VEINTITRES",
    "VEINTICUATRO", "VEINTICINCO", "VEINTISEIS", "VEINTISIETE", "VEINTIOCHO", "VEINTINUEVE"};
constexpr const char* kTens[10] = {"",          "",        "",        "TREINTA", "CUARENTA",
                                   "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};
constexpr const char* kHundreds[10] = {
    "",           "CIENTO",      "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
    "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

void Append(std::string& out, const char* word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// 1..999, with the shortened "UN" for a final one (every use here stands before a noun).
void AppendBelowThousand(std::string& out, int n) {
  if (n == 100) {
    Append(out, "CIEN");
    return;
  }
  if (n >= 100) Append(out, kHundreds[n / 100]);
  n %= 100;
  if (n == 0) return;
  if (n < 30) {
    Append(out, kUnits[n]);
    return;
  }
  Append(out, kTens[n / 10]);
  if (n % 10 != 0) {
    Append(out, "Y");
    Append(out, kUnits[n % 10]);
  }
}

}  // namespace

std::string AmountInWords(int64_t number) {
  std::string words;
  if (number < 0) {
    words = "MENOS";
    number = -number;
  }
  if (number == 0) {
    Append(words, "CERO");
    return words + " PESOS M/CTE";
  }
  const int64_t millions = number / 1000000;
  const int thousands = static_cast<int>(number / 1000 % 1000);
  const int rest = static_cast<int>(number % 1000);
  if (millions > 0) {
    // An int32_t has at most 2147 millions: "DOS MIL CIENTO CUARENTA Y SIETE MILLONES".
    const int high = static_cast<int>(millions / 1000);
    const int low = static_cast<int>(millions % 1000);
    if (high > 1) AppendBelowThousand(words, high);
    if (high > 0) Append(words, "MIL");
    if (low > 0) AppendBelowThousand(words, low);
    Append(words, millions == 1 ? "MILLON" : "MILLONES");
  }
  if (thousands > 0) {
    if (thousands > 1) AppendBelowThousand(words, thousands);
    Append(words, "MIL");
  }
  if (rest > 0) AppendBelowThousand(words, rest);

  if (number == 1) return words + " PESO M/CTE";
  if (thousands == 0 && rest == 0 && millions > 0) return words + " DE PESOS M/CTE";
  return words + " PESOS M/CTE";
}

}  // namespace refhost

extern "C" size_t O_LETRAS(char* out, size_t out_cap, int32_t number) {
  refhost::LogCall("O_LETRAS " + std::to_string(number));
  return refhost::CopyOut(out, out_cap, refhost::AmountInWords(number));
}
