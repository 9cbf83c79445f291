#include "platform/messages/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/messages/library_text.h"

namespace fvn::messages {
namespace {

// Sets the locale variables of a case and puts the old ones back afterwards.
class LocaleVariables {
 public:
  LocaleVariables() {
    for (int i = 0; i < 4; ++i) {
      const char* v = std::getenv(kNames[i]);
      if (v != nullptr) saved_[i] = v;
    }
  }
  ~LocaleVariables() {
    for (int i = 0; i < 4; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void Set(const char* name, const char* value) {
    if (value == nullptr)
      ::unsetenv(name);
    else
      ::setenv(name, value, 1);
  }
  static constexpr const char* kNames[4] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

 private:
  std::optional<std::string> saved_[4];
};

TEST(OperatorLanguage, TheFirstLocaleVariableSetDecides) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* language;
    Language want;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", nullptr, Language::kEnglish},
      {nullptr, nullptr, "es_CO.UTF-8", nullptr, Language::kSpanish},
      {"es_CO.UTF-8", nullptr, "en_US.UTF-8", nullptr, Language::kSpanish},
      {nullptr, "en_GB.UTF-8", "es_CO.UTF-8", nullptr, Language::kEnglish},
      {"", "", "en", nullptr, Language::kEnglish},  // empty ones are passed over
      {"C", nullptr, "en_US.UTF-8", nullptr, Language::kSpanish},
      {nullptr, nullptr, "es_CO.UTF-8", "en", Language::kSpanish},  // LANGUAGE is not read
      {nullptr, nullptr, nullptr, nullptr, Language::kSpanish},
      // A locale this machine does not have still chooses its catalogue.
      {nullptr, nullptr, "en_ZW.ISO-8859-1", nullptr, Language::kEnglish},
  };
  LocaleVariables keep;
  for (const Case& c : cases) {
    LocaleVariables::Set("LC_ALL", c.lc_all);
    LocaleVariables::Set("LC_MESSAGES", c.lc_messages);
    LocaleVariables::Set("LANG", c.lang);
    LocaleVariables::Set("LANGUAGE", c.language);
    EXPECT_EQ(FromEnvironment(), c.want)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-") << " " << (c.language ? c.language : "-");
  }
}

std::string ReadSample() {
  std::ifstream in(SAMPLE_MO, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OperatorLanguage, ACatalogueMadeByMsgfmtTranslatesItsMessages) {
  const std::string mo = ReadSample();
  ASSERT_FALSE(mo.empty());
  const Catalogue english(mo);
  SetThreadLanguage(Language::kEnglish);
  EXPECT_STREQ(Translate(english, "No hay facturas seleccionadas."), "No invoices are selected.");
  EXPECT_EQ(Format(Translate(english, "No se pudo abrir %s: %s"), "a.pdf", "sin espacio"),
            "Could not open a.pdf: sin espacio");
  // Left untranslated, or not in the catalogue at all: the Spanish text shows.
  EXPECT_STREQ(Translate(english, "Sin traducir todavía"), "Sin traducir todavía");
  EXPECT_STREQ(Translate(english, "Otro mensaje"), "Otro mensaje");
  const char* one = "Se imprimió %lu factura.";
  const char* many = "Se imprimieron %lu facturas.";
  EXPECT_STREQ(TranslatePlural(english, one, many, 1), "%lu invoice was printed.");
  EXPECT_STREQ(TranslatePlural(english, one, many, 0), "%lu invoices were printed.");
  EXPECT_STREQ(TranslatePlural(english, one, many, 7), "%lu invoices were printed.");

  SetThreadLanguage(Language::kSpanish);
  EXPECT_STREQ(Translate(english, "No hay facturas seleccionadas."),
               "No hay facturas seleccionadas.");
  EXPECT_STREQ(TranslatePlural(english, one, many, 1), one);
  EXPECT_STREQ(TranslatePlural(english, one, many, 2), many);
  ClearThreadLanguage();
}

TEST(OperatorLanguage, EachThreadSpeaksItsOwnLanguage) {
  const std::string mo = ReadSample();
  const Catalogue english(mo);
  SetThreadLanguage(Language::kSpanish);
  std::string other;
  std::thread t([&] {
    SetThreadLanguage(Language::kEnglish);
    other = Translate(english, "No hay facturas seleccionadas.");
  });
  t.join();
  EXPECT_EQ(other, "No invoices are selected.");
  EXPECT_STREQ(Translate(english, "No hay facturas seleccionadas."),
               "No hay facturas seleccionadas.");
  ClearThreadLanguage();
}

TEST(OperatorLanguage, ADamagedCatalogueLeavesTheSpanishText) {
  const std::string mo = ReadSample();
  SetThreadLanguage(Language::kEnglish);
  std::string wrong_magic = mo;
  wrong_magic[0] ^= 0x55;
  std::string table_past_the_end = mo;
  table_past_the_end[12] = '\x7f';  // the originals' table far beyond the file
  table_past_the_end[13] = '\x7f';
  for (const std::string& damaged :
       {mo.substr(0, 20), mo.substr(0, mo.size() / 2), wrong_magic, table_past_the_end}) {
    const Catalogue c(damaged);
    EXPECT_STREQ(Translate(c, "No hay facturas seleccionadas."), "No hay facturas seleccionadas.");
  }
  ClearThreadLanguage();
}

TEST(OperatorLanguage, TheLibrarysOwnCatalogueIsBuiltIn) {
  // msgfmt made it from po/fvn27/en.po at the build, and the bytes are in the binary.
  EXPECT_GT(LibraryCatalogue().size(), 0u);
  SetThreadLanguage(Language::kEnglish);
  EXPECT_STREQ(Tr("No se pudo crear el informe de la ejecución %s: %s"),
               "Could not create the run report %s: %s");
  EXPECT_STREQ(Tr("Texto que ningún mensaje tiene"), "Texto que ningún mensaje tiene");
  ClearThreadLanguage();
}

}  // namespace
}  // namespace fvn::messages
