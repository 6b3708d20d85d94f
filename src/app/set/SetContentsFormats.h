#pragma once

// A set's contents written out for people and programs: plain text that DOS
// shows with TYPE (code page 437, lines within 80 columns, CR LF line ends,
// the 8.3 name first on each line), CSV with one row a file (UTF-8 with a
// byte-order mark), and HTML with one table a diskette, for printing.

#include <cstdint>
#include <string>

#include "app/set/DisketteSet.h"

namespace vantrel {

std::string ContentsAsText(const DisketteSet& set);
std::string ContentsAsCsv(const DisketteSet& set);
std::string ContentsAsHtml(const DisketteSet& set);

// The name of the contents file beside an image set, after the images it
// covers: "DSKA0003-0009.TXT" for DSKA0003.IMG to DSKA0009.IMG, or
// "DSKA0003.TXT" for one image. attempt 2, 3, ... gives the names to try
// when that one is taken ("DSKA0003-0009 (2).TXT").
std::string ContentsFileName(const std::string& firstImage, const std::string& lastImage,
                             int attempt = 1);

// A time as the lists show it, in local time: "2024-05-01 13:45".
std::string SetDateText(std::int64_t nanoseconds);

// A checksum as the lists show it: eight upper-case hex digits.
std::string Crc32Text(std::uint32_t crc);

}  // namespace vantrel
