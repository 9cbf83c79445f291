# Writes the bytes of the .mo file MO into the C++ source OUT as the array SYMBOL.
file(READ ${MO} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Made from ${MO} by embed_catalogue.cmake.\n#include <cstddef>\n"
     "extern const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
     "extern const std::size_t ${SYMBOL}_size = ${size};\n")
