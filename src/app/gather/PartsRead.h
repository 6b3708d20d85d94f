#pragma once

// A large file as its parts come in from the diskettes, in any order: each
// part in a temporary file of its own until the parts before it are joined.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/gather/CheckFile.h"

namespace vantrel {

struct Part {
  int number = 0;
  std::int64_t size = 0;
  std::uint32_t crc = 0;
  std::string temp;  // its own temporary file, until it can be joined on
  std::int64_t modified = 0;
  std::string stored;  // its name on the diskette
};

// A large file whose parts are being read.
struct Large {
  std::string name;  // as it is gathered
  int parts = 0;     // how many, where known
  std::map<int, Part> got;
  bool bad = false;  // a part could not be read or did not check
  std::optional<CheckFile> check;
  std::optional<std::uint32_t> wholeCrc;  // from the list
  std::string temp;                       // the joined file so far
  int joined = 0;                         // parts 1 to joined are in temp
};

}  // namespace vantrel
