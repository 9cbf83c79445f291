# Writes a C++ source that holds the text of INPUT as the array NAME, so that the program carries
# its demo data with it. Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_text.cmake
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n"
                     "extern const char ${NAME}[];\n"
                     "const char ${NAME}[] = {${bytes} '\\0'};\n")
