#pragma once

// Text as FAT keeps it: short names in the DOS code page that mtools writes
// (850), long names in UTF-16, compared without regard to case as FAT
// compares them (each character upper-cased on its own). Short names the
// program makes hold only characters that code page 437, which DOS and
// DOSBox use unless told otherwise, has in the same place, so that they
// read the same whichever of the two a reader takes.

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// The characters of a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::u32string> CharactersOf(const std::string& utf8);
void AppendUtf8(std::string& out, char32_t c);

// A character of the DOS code page 850 (a byte of a short name).
char32_t FromCodePage850(std::uint8_t byte);
// The byte of code page 850 that stands for a character; nothing when the
// code page has none.
std::optional<std::uint8_t> ToCodePage850(char32_t c);

// Whether a byte of code page 850 stands for the same character in code
// page 437: ASCII, É, Ü and Ñ do; Ï, Ó and Ø do not.
bool SameInCodePage437(std::uint8_t byte);
// The plain capital of a Latin letter with an accent (ï, Ï: I; ő: O);
// nothing for any other character.
std::optional<char> PlainCapital(char32_t c);

// The simple upper and lower case of a character of the Basic Multilingual
// Plane; any other character is given back unchanged.
char32_t UpperCase(char32_t c);
char32_t LowerCase(char32_t c);

// A name folded as FAT compares names: each character of the Basic
// Multilingual Plane upper-cased (then given in lower case, so that ASCII
// names fold as they always did). Two names FAT takes for one fold alike.
std::string FoldCase(const std::string& name);

}  // namespace vantrel
