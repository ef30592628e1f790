# Writes a C++ source holding a file's bytes, for the editor's typeface:
#   cmake -DINPUT=<font.ttf> -DOUTPUT=<source.cpp> -P embedFont.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}
"// Generated from ${name} when the editor is built; not a source of the tree.\n"
"#include \"editor/embeddedFont.h\"\n\n"
"namespace cindervault::editor\n{\n\nnamespace\n{\n"
"const unsigned char fontBytes[${size}] = {\n${bytes}\n};\n}\n\n"
"const unsigned char* embeddedFontData() { return fontBytes; }\n"
"std::size_t embeddedFontSize() { return sizeof fontBytes; }\n\n"
"} // namespace cindervault::editor\n")
