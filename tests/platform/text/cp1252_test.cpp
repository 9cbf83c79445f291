// Windows-1252 and UTF-8 at the system's edges: every byte of the code page there and back, the
// five undefined codes, characters the code page cannot hold, and broken UTF-8.
#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fvn::text::Cp1252ToCodePoint;
using fvn::text::Cp1252ToUtf8;
using fvn::text::Utf8ToCp1252;
using fvn::text::Utf8ToCp1252Exact;

bool Undefined(int byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

TEST(Cp1252, EveryDefinedByteGoesToUtf8AndBack) {
  for (int b = 1; b < 256; ++b) {
    if (Undefined(b)) continue;
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(one);
    EXPECT_EQ(Utf8ToCp1252(utf8), one) << b;
    EXPECT_EQ(Utf8ToCp1252Exact(utf8), one) << b;
  }
}

TEST(Cp1252, KnownCharactersOfTheHighRange) {
  struct Case {
    unsigned char byte;
    char32_t code_point;
    const char* utf8;
  };
  for (const Case& c : {Case{0x80, 0x20AC, "\u20AC"}, Case{0x8A, 0x0160, "\u0160"},
                        Case{0x9A, 0x0161, "\u0161"}, Case{0x9F, 0x0178, "\u0178"},
                        Case{0xD1, 0x00D1, "\u00D1"}, Case{0xFF, 0x00FF, "\u00FF"},
                        Case{0x81, 0xFFFD, "\uFFFD"}, Case{0x9D, 0xFFFD, "\uFFFD"}}) {
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(Cp1252ToCodePoint(c.byte), c.code_point);
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

TEST(Cp1252, WhatTheCodePageCannotHoldBecomesAQuestionMarkOrIsRefused) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp1252;
  };
  for (const Case& c : {Case{"outside", "a\u0101b", "a?b"},       // ā
                        Case{"replacement", "\uFFFD", "?"},       // an undefined code read back
                        Case{"emoji", "\U0001F600x", "?x"},
                        Case{"lone continuation", "\x80z", "?z"},
                        Case{"cut sequence", "x\xC3", "x?"},
                        Case{"overlong", "\xC0\xAF", "??"},
                        Case{"surrogate", "\xED\xA0\x80", "???"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    EXPECT_FALSE(Utf8ToCp1252Exact(c.utf8).has_value());
  }
}

// Converted into a buffer of any size, the text is the whole conversion's beginning: every
// character one byte, nothing written past the end.
TEST(Cp1252, ConvertedIntoABufferAsFarAsItReaches) {
  const std::string utf8 = "a\xC3\xB1o \xE2\x82\xAC\x80z \U0001F600 x\xC3";
  const std::string whole = fvn::text::Utf8ToCp1252(utf8);
  ASSERT_EQ(whole, "a\xF1o \x80?z ? x?");
  for (std::size_t capacity = 0; capacity <= whole.size() + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    std::string buffer(capacity + 1, '#');
    const std::size_t n = fvn::text::Utf8ToCp1252Into(utf8, buffer.data(), capacity);
    EXPECT_EQ(buffer.substr(0, n), whole.substr(0, capacity));
    EXPECT_EQ(buffer.substr(n), std::string(capacity + 1 - n, '#'));
  }
}

}  // namespace
