// Tests that compare the messages of code they call in their own process see them in the default
// language (Spanish), whatever locale the machine that runs them has: before the first test the
// locale variables are set so (for every copy of the messages' code, a shared library's too,
// which reads them on first use) and the test thread's language is set. (Programs the tests
// start are pinned by RunProgram.)
#ifndef FVN27_TESTS_SUPPORT_DEFAULT_LANGUAGE_H
#define FVN27_TESTS_SUPPORT_DEFAULT_LANGUAGE_H

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/messages/messages.h"

namespace fvn_test {

class DefaultLanguage : public ::testing::Environment {
 public:
  void SetUp() override {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C.UTF-8", 1);
    fvn::messages::SetThreadLanguage(fvn::messages::Language::kSpanish);
  }
};

// Registered once however many files include this header.
inline ::testing::Environment* const kDefaultLanguage =
    ::testing::AddGlobalTestEnvironment(new DefaultLanguage);

}  // namespace fvn_test

#endif  // FVN27_TESTS_SUPPORT_DEFAULT_LANGUAGE_H
