#pragma once

// Text as DOS shows it: code page 437, the code page of the PCs and
// emulators that read a set's diskettes, one byte a character, on a screen
// of 80 columns. Characters the code page lacks are written as their plain
// letter (é in a name the code page has, ő as o) or as "?", one for one, so
// that a text's width in characters is the same before and after.

#include <cstddef>
#include <string>

namespace vantrel {

// A UTF-8 text in code page 437 (bytes that are not UTF-8 count as "?").
std::string Cp437FromUtf8(const std::string& utf8);

// A code page 437 text in UTF-8, as a list the program wrote reads back.
std::string Utf8FromCp437(const std::string& cp437);

// The characters of a UTF-8 text; a byte that begins no valid sequence
// counts as one character U+FFFD.
std::u32string Utf8Characters(const std::string& utf8);

// The width of a UTF-8 text in characters, as a DOS screen shows it.
std::size_t TextWidth(const std::string& utf8);

// A character in upper-case ASCII as a volume label or a plain name holds
// it: letters (accented ones as their plain letter), digits and the
// symbols DOS allows in names; 0 for any other.
char PlainNameCharacter(char32_t c);

// A line of UTF-8 text broken into lines of at most width characters, at
// spaces where it has them; the lines after the first begin with indent
// spaces. Each line ends in CR LF.
std::string WrappedLine(const std::string& line, std::size_t width, std::size_t indent);

// A UTF-8 text padded with spaces to width characters (left-aligned, or
// right-aligned), never cut.
std::string PaddedText(const std::string& text, std::size_t width);
std::string RightAlignedText(const std::string& text, std::size_t width);

}  // namespace vantrel
