// The editor's typeface, a font file of a Debian font package turned into a
// byte array when the editor is built (editor/CMakeLists.txt).
#pragma once

#include <cstddef>

namespace cindervault::editor
{

const unsigned char* embeddedFontData();
std::size_t embeddedFontSize();

} // namespace cindervault::editor
