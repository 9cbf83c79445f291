// Conversion between Windows-1252, the system's own text encoding, and UTF-8, spoken at its
// edges (the database, file names, the command line, the font renderer). A character that
// Windows-1252 cannot hold becomes "?", and so does every byte of invalid UTF-8.
#ifndef FVN27_PLATFORM_TEXT_CP1252_H
#define FVN27_PLATFORM_TEXT_CP1252_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fvn::text {

// UTF-8 to Windows-1252; unrepresentable characters and invalid sequences become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The same conversion written into OUT, at most CAPACITY bytes of it: the first bytes of what
// Utf8ToCp1252 gives (each character is one byte), without building the whole text. Answers how
// many bytes were written.
std::size_t Utf8ToCp1252Into(std::string_view utf8, char* out, std::size_t capacity);

// As Utf8ToCp1252, but nothing when any character cannot be represented exactly (for arguments and
// paths, where a silent "?" would name another file).
std::optional<std::string> Utf8ToCp1252Exact(std::string_view utf8);

// Windows-1252 to UTF-8. The five codes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become U+FFFD.
std::string Cp1252ToUtf8(std::string_view cp1252);

// The Unicode code point of one Windows-1252 byte (U+FFFD for the undefined ones).
char32_t Cp1252ToCodePoint(unsigned char byte);

}  // namespace fvn::text

#endif  // FVN27_PLATFORM_TEXT_CP1252_H
