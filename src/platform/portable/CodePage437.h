#pragma once

// Code page 437, the code page of DOS and of DOSBox unless the user picks
// another, and the plain Latin letter of each accented one: what the lists
// DOS shows and the short names the images hold both stand on.

#include <cstdint>
#include <optional>

namespace vantrel {

// The character a byte of code page 437 stands for.
char32_t FromCodePage437(std::uint8_t byte);
// The byte of code page 437 that stands for a character; nothing when the
// code page has none.
std::optional<std::uint8_t> ToCodePage437(char32_t c);

// The letter of a character from U+00C0 to U+017F without its accent, in
// its own case (é: e, Ő: O). A ligature or a letter that has no such plain
// letter gives the one nearest to it (Æ: A, ß: s, Þ: T), a sign gives x or
// "?" (×, ÷); any other character gives nothing.
std::optional<char> PlainLatinLetter(char32_t c);

}  // namespace vantrel
