# Writes one file as a C++ byte array: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -DNAMESPACE=... -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
# Sixteen bytes a line keeps the generated file readable in a diff of the build tree.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${name} at build time; do not edit.\n"
    "#include <cstddef>\n\n"
    "namespace ${NAMESPACE}\n{\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}_size;\n\n"
    "alignas (16) const unsigned char ${SYMBOL}[] = {\n${body}\n};\n"
    "const std::size_t ${SYMBOL}_size = ${bytes};\n"
    "} // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
