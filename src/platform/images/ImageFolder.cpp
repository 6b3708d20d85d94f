#include "platform/images/ImageFolder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "platform/images/FatText.h"
#include "platform/images/Utf8Path.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr int kHighestNumber = 9999;

Outcome Failure(int error, const std::string& reason) { return {error, reason}; }

// The highest image number a name in the folder stands for: an image's own
// (DSKA0003.IMG), or the last of the images that a list of their contents
// beside them names (DSKA0003.TXT, DSKA0003-0009.TXT, DSKA0003-0009 (2).TXT);
// -1 for any other name. New images take higher numbers, so that a list
// left in the folder never sits under a name that covers an image it does
// not describe, as when its images were moved away.
int NumberCovered(const std::string& name) {
  const std::string folded = FoldCase(name);
  const auto digits = [&](std::size_t at) {
    if (folded.size() < at + 4) return -1;
    int number = 0;
    for (char c : folded.substr(at, 4)) {
      if (c < '0' || c > '9') return -1;
      number = number * 10 + (c - '0');
    }
    return number;
  };
  if (!folded.starts_with("dska")) return -1;
  int number = digits(4);
  if (number < 0) return -1;
  std::size_t end = 8;
  if (folded.size() > end && folded[end] == '-' && digits(end + 1) >= 0) {
    number = std::max(number, digits(end + 1));
    end += 5;
  }
  if (folded.size() > end && folded[end] != '.' && folded[end] != ' ') return -1;
  return number;
}

std::string ImageName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "DSKA%04d.IMG", number);
  return name;
}

// The volume serial in an image's boot sector, where it has one (DOS 4 and
// later mark it with 0x29).
std::optional<std::uint32_t> BootSectorSerial(const fs::path& image) {
  std::ifstream in(image, std::ios::binary);
  unsigned char boot[0x2B] = {};
  if (!in.read(reinterpret_cast<char*>(boot), sizeof boot) || boot[0x26] != 0x29)
    return std::nullopt;
  return std::uint32_t{boot[0x27]} | std::uint32_t{boot[0x28]} << 8 |
         std::uint32_t{boot[0x29]} << 16 | std::uint32_t{boot[0x2A]} << 24;
}

// A serial number for a new image that none of the folder's images has:
// DOS, and the emulators that swap images, tell one diskette from another
// by it (a swap they miss is served from their cache, or worse, written to).
std::uint32_t NewSerial(const std::set<std::uint32_t>& taken) {
  std::random_device random;
  for (;;) {
    const std::uint32_t serial = random();
    if (serial != 0 && !taken.count(serial)) return serial;
  }
}

}  // namespace

int ErrorNumberOf(const std::error_code& code) {
  if (code == std::errc::no_space_on_device) return err::kDiskFull;
  if (code == std::errc::no_such_file_or_directory) return err::kFileNotFound;
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
      code == std::errc::read_only_file_system) {
    return err::kPermissionDenied;
  }
  return err::kPathFileAccess;
}

bool ImageFolder::IsThere() const {
  std::error_code error;
  return fs::is_directory(PathOfUtf8(folder_), error);
}

ImageFolder::NewImage ImageFolder::Make(std::uint64_t imageBytes, const Formatter& format) {
  // One run at a time numbers images in a folder, so that each run's images
  // follow each other.
  if (!lock_) {
    HeldFolder held = host_.LockFolder(folder_);
    if (!held.lock) {
      return {
          Failure(held.outcome.error,
                  held.outcome.error == err::kPathFileAccess
                      ? "another run of VANTREL is writing diskette images into " + folder_ +
                            " now; try again when it is over"
                      : "The image folder " + folder_ + " cannot be used: " + held.outcome.reason),
          {},
          {}};
    }
    lock_ = std::move(held.lock);
  }
  std::error_code error;
  int number = -1;
  std::set<std::uint32_t> serials;  // of the folder's images, from this run and those before
  for (fs::directory_iterator it(PathOfUtf8(folder_), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = Utf8Of(it->path().filename());
    const int found = NumberCovered(name);
    if (found < 0) continue;
    number = std::max(number, found);
    if (FoldCase(name).ends_with(".img"))
      if (const auto serial = BootSectorSerial(it->path())) serials.insert(*serial);
  }
  if (error)
    return {Failure(ErrorNumberOf(error),
                    "The image folder " + folder_ + " cannot be read: " + error.message()),
            {},
            {}};

  // A new number each time a name turns out to be taken meanwhile: an
  // existing file is never opened for writing. Written out in full, so that
  // a folder on a full disk fails here and not in the middle of a copy.
  for (++number; number <= kHighestNumber; ++number) {
    const std::string name = ImageName(number);
    const fs::path path = PathOfUtf8(folder_) / name;
    const NewFile made = host_.MakeZeroFile(Utf8Of(path), imageBytes);
    if (made.outcome.error == err::kFileAlreadyExists) continue;
    const auto dropIt = [&](Outcome outcome) {
      fs::remove(path, error);
      return NewImage{std::move(outcome), {}, {}};
    };
    if (!made.made) {
      return {Failure(made.outcome.error,
                      name + " could not be made in " + folder_ + ": " + made.outcome.reason),
              {},
              {}};
    }
    if (!made.outcome.ok()) {
      return dropIt(Failure(made.outcome.error, name + " could not be written in " + folder_ +
                                                    ": " + made.outcome.reason));
    }
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08X", NewSerial(serials));
    if (Outcome formatted = format(path, name, serial); !formatted.ok()) {
      return dropIt(std::move(formatted));
    }
    return {{}, name, path};
  }
  return {Failure(err::kDiskFull, "The image folder " + folder_ + " holds " +
                                      ImageName(kHighestNumber) + " already: no number is left"),
          {},
          {}};
}

Outcome ImageFolder::WriteBeside(const std::string& name, const std::string& text) {
  const fs::path path = PathOfUtf8(folder_) / PathOfUtf8(name);
  // "x": made new, or not at all; a file of that name is never replaced.
  std::FILE* file = std::fopen(Utf8Of(path).c_str(), "wbx");
  if (file == nullptr) {
    return Failure(err::kFileAlreadyExists, name + " could not be made in " + folder_);
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::error_code error;
    fs::remove(path, error);
    return Failure(err::kDeviceIo, name + " could not be written in " + folder_);
  }
  return {};
}

}  // namespace vantrel
