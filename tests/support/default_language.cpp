// Every test program speaks the default language, whatever the locale of the machine running it:
// the environment that tests/support/default_language.h registers is linked into each of them.
#include "tests/support/default_language.h"
