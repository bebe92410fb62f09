// Code page 437, the character set of the programs, and its Unicode
// glyphs: how a host shows and types the PC's characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The glyph of every code, 1..31 and 127 included (0 shows as a blank).
char32_t cp437_to_unicode(uint8_t code);
// The code of a Unicode character: ASCII (0..127) maps to itself, the rest
// by the table of 128..255; -1 when code page 437 lacks it.
int unicode_to_cp437(char32_t character);

// `cp437` as UTF-8 text, every code as its glyph except 9, 10 and 13, which
// stay control characters so that text keeps its lines.
std::string utf8_from_cp437(std::string_view cp437);
// Appends the UTF-8 form of `character`.
void append_utf8(std::string& out, char32_t character);

// Decodes one UTF-8 sequence at `text[pos]`. On success advances `pos`
// and returns true; on an invalid, overlong or truncated sequence returns
// false and leaves `pos` alone.
bool decode_utf8(std::string_view text, size_t& pos, char32_t& character);

}  // namespace pc
