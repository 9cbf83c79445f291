// A whole number in Spanish words, upper case, as cheques and invoices write amounts: the words
// that O_LETRAS puts before the currency words. Kept apart from the C entry so the wording can be
// tested by itself.
#ifndef FVN27_REFHOST_RTKW_NUMBER_WORDS_H
#define FVN27_REFHOST_RTKW_NUMBER_WORDS_H

#include <cstdint>
#include <string>

namespace refhost {

// The number in words with "PESO(S) M/CTE" after it: "TREINTA PESOS M/CTE", "UN PESO M/CTE",
// "UN MILLON DE PESOS M/CTE", "MENOS DOS PESOS M/CTE". ASCII only, no accents.
std::string AmountInWords(int64_t number);

}  // namespace refhost

#endif  // FVN27_REFHOST_RTKW_NUMBER_WORDS_H
