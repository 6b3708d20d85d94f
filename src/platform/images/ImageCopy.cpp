#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "platform/images/FatName.h"
#include "platform/images/FatText.h"
#include "platform/images/ImageDrive.h"
#include "platform/images/Utf8Path.h"
#include "platform/portable/Crc32.h"

// The copy into an image: a file or a part of one goes in under a temporary
// name, takes its own name in the root, and is read back; what a failed copy
// leaves goes.

namespace vantrel {

namespace fs = std::filesystem;

namespace {

Outcome Failure(int error, const std::string& reason) { return {error, reason}; }

bool SameContent(const fs::path& a, const fs::path& b) {
  std::ifstream one(a, std::ios::binary);
  std::ifstream two(b, std::ios::binary);
  if (!one || !two) return false;
  constexpr std::size_t kChunk = 1 << 16;
  const auto x = std::make_unique<char[]>(kChunk);
  const auto y = std::make_unique<char[]>(kChunk);
  for (;;) {
    one.read(x.get(), kChunk);
    two.read(y.get(), kChunk);
    if (one.gcount() != two.gcount() ||
        std::memcmp(x.get(), y.get(), static_cast<std::size_t>(one.gcount())) != 0) {
      return false;
    }
    if (one.gcount() == 0 || (!one && !two)) return true;
  }
}

// Whether copy holds exactly the bytes of range in source.
bool SameAsRange(const fs::path& source, ByteRange range, const fs::path& copy) {
  std::ifstream one(source, std::ios::binary);
  std::ifstream two(copy, std::ios::binary);
  if (!one || !two) return false;
  one.seekg(static_cast<std::streamoff>(range.offset));
  constexpr std::size_t kChunk = 1 << 16;
  const auto x = std::make_unique<char[]>(kChunk);
  const auto y = std::make_unique<char[]>(kChunk);
  for (std::int64_t done = 0; done < range.length;) {
    const auto want =
        static_cast<std::streamsize>(std::min<std::int64_t>(kChunk, range.length - done));
    one.read(x.get(), want);
    two.read(y.get(), want);
    if (one.gcount() != want || two.gcount() != want ||
        std::memcmp(x.get(), y.get(), static_cast<std::size_t>(want)) != 0) {
      return false;
    }
    done += want;
  }
  return two.get() == std::ifstream::traits_type::eof();
}

// Writes range of source into out, a file of its own with the source's
// modification time, and gives the CRC-32 of those bytes; nothing when the
// source cannot be read that far or out cannot be written.
std::optional<std::uint32_t> ExtractRange(const fs::path& source, ByteRange range,
                                          const fs::path& out) {
  std::ifstream in(source, std::ios::binary);
  std::ofstream part(out, std::ios::binary | std::ios::trunc);
  if (!in || !part) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(range.offset));
  constexpr std::size_t kChunk = 1 << 16;
  const auto buffer = std::make_unique<char[]>(kChunk);
  std::uint32_t crc = 0;
  for (std::int64_t done = 0; done < range.length;) {
    const auto want =
        static_cast<std::streamsize>(std::min<std::int64_t>(kChunk, range.length - done));
    in.read(buffer.get(), want);
    if (in.gcount() != want) return std::nullopt;
    crc = Crc32Update(crc, buffer.get(), static_cast<std::size_t>(want));
    part.write(buffer.get(), want);
    done += want;
  }
  part.close();
  if (!part) return std::nullopt;
  std::error_code error;
  fs::last_write_time(out, fs::last_write_time(source, error), error);
  return crc;
}

// The entry FAT would find for a name: one whose long name or short name
// is the same but for case, as FAT looks names up.
const FatRootEntry* Holder(const FatImage& image, const std::string& name) {
  const std::string wanted = FoldCase(name);
  for (const FatRootEntry& entry : image.root)
    if (FoldCase(entry.name) == wanted || FoldCase(entry.shortName) == wanted) return &entry;
  return nullptr;
}

// Whether a short name (11 entry bytes) would be taken for another file's
// name: an entry other than the one at offset has it as its short or long
// name, but for case.
bool ShortNameTaken(const FatImage& image, const std::string& shortEntry, std::uint64_t offset) {
  const std::string wanted = FoldCase(ShortNameText(shortEntry, 0));
  return std::any_of(image.root.begin(), image.root.end(), [&](const FatRootEntry& entry) {
    return entry.offset != offset &&
           (FoldCase(entry.shortName) == wanted || FoldCase(entry.name) == wanted);
  });
}

// The first of count root entries in a row that a name can take: free ones
// (a file's entry being moved, at slot moving, counts as free), none of them
// after the end of the directory's listing (a reader stops at the first entry
// never used). Those around the moving entry come first, so that a name stays
// where its data was put.
std::optional<std::size_t> FreeRun(const FatImage& image, std::size_t count,
                                   std::optional<std::size_t> moving) {
  const std::size_t slots = image.rootDirectory.size() / kDirectoryEntryBytes;
  std::size_t end = 0;
  while (end < slots && image.rootDirectory[end * kDirectoryEntryBytes] != '\0') ++end;
  const auto fits = [&](std::size_t first) {
    if (first > end || first + count > slots) return false;
    for (std::size_t k = first; k < first + count; ++k) {
      if (k != moving && k < end &&
          image.rootDirectory[k * kDirectoryEntryBytes] != static_cast<char>(kFreeMark))
        return false;
    }
    return true;
  };
  if (moving) {
    for (std::size_t first = *moving >= count ? *moving + 1 - count : 0; first <= *moving; ++first)
      if (fits(first)) return first;
  }
  for (std::size_t first = 0; first <= end; ++first)
    if (fits(first)) return first;
  return std::nullopt;
}

// The name a copy's data goes in under: the program's temporary name, or
// one like it where a file of the image has that name.
std::string UnderWayName(const FatImage& image) {
  const std::string name = kCopyUnderWayName;
  for (int number = 0; number < 1000; ++number) {
    std::string tail = std::to_string(number);
    tail.insert(tail.begin(), '~');
    const std::string candidate =
        number == 0 ? name : name.substr(0, 8 - tail.size()) + tail + name.substr(8);
    if (Holder(image, candidate) == nullptr) return candidate;
  }
  return name;
}

// The creation time of an entry written now, as FAT keeps it: hundredths of
// a second, time and date (the five bytes from offset 13 of an entry);
// empty when the clock gives no time FAT can keep. A copy written to a FAT
// diskette by the system has the time it was written, which is what the run
// reads to tell its own copies from older files; mtools would give a copy
// the creation time of its source. Rounded up to the 10 ms that FAT keeps,
// so that it is never earlier.
std::string CreationStamp() {
  using namespace std::chrono;
  const auto now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t tens = (now + 9'999) / 10'000;  // hundredths of a second
  const std::time_t seconds = static_cast<std::time_t>(tens / 100);
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr || local->tm_year < 80) return {};
  const auto hundredths =
      static_cast<std::uint8_t>((local->tm_sec % 2) * 100 + static_cast<int>(tens % 100));
  const auto time = static_cast<std::uint16_t>((local->tm_hour << 11) | (local->tm_min << 5) |
                                               (local->tm_sec / 2));
  const auto date = static_cast<std::uint16_t>(((local->tm_year - 80) << 9) |
                                               ((local->tm_mon + 1) << 5) | local->tm_mday);
  return {static_cast<char>(hundredths), static_cast<char>(time & 0xFF),
          static_cast<char>(time >> 8), static_cast<char>(date & 0xFF),
          static_cast<char>(date >> 8)};
}

}  // namespace

Outcome ImageDrive::Copy(const std::string& nativeSource, const std::string& name, CopyMode mode) {
  lastChecksum_.reset();
  if (image_.empty()) return Failure(err::kDiskNotReady, Read().problem);
  // How the name is stored is decided here, by the rule FitsFatName checks.
  const FatName stored = FatNameOf(name);
  if (!stored.fits) {
    return Failure(err::kBadFileName, "A FAT diskette cannot hold the name " + name);
  }
  const fs::path source = PathOfUtf8(nativeSource);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(source, error);
  if (error) return Failure(ErrorNumberOf(error), error.message());
  const FatImage before = Read();
  if (!before.ok) return Failure(err::kDeviceIo, before.problem);
  // Only a file of this very name is ever replaced: a name FAT would take for
  // another file's short name is taken.
  const FatRootEntry* old = Holder(before, name);
  if (old != nullptr && (mode == CopyMode::NewFileOnly || FoldCase(old->name) != FoldCase(name))) {
    return Failure(err::kFileAlreadyExists, "File exists");
  }
  const std::uint64_t clusterBytes =
      std::uint64_t{before.bytesPerSector} * before.sectorsPerCluster;
  if ((size + clusterBytes - 1) / clusterBytes > before.freeClusters ||
      !FreeRun(before, stored.Entries(), std::nullopt)) {
    return Failure(err::kDiskFull, "No space left on the diskette image " + CurrentImage());
  }

  // The data goes in under a plain name of the program's, which mtools
  // writes as it is given (-D s: were it there, the copy would fail, never
  // ask); the program then gives the entry its name. The source is named
  // from its own folder: mtools takes a name that begins with a letter and
  // a colon ("C:\...") for one of its drives, and one that begins with a
  // dash for an option. mtools writes the directory entry only once the
  // data is written, so a copy cut short leaves no name behind.
  const std::string underWay = UnderWayName(before);
  const ToolRun run =
      tools_.Run({"mcopy", "-i", Utf8Of(image_), "-m", "-D", "s", "./" + Utf8Of(source.filename()),
                  "::" + underWay},
                 ImageTools::TimeToMove(2 * std::uint64_t{size}), Utf8Of(source.parent_path()));
  Outcome named = Failure(err::kDeviceIo, "mcopy did not write the copy of " + name);
  if (run.ok()) {
    // A file this copy replaces goes only once the copy is whole.
    const Outcome replaced = old != nullptr ? Remove({old->shortName}) : Outcome{};
    const FatImage after = Read();
    const FatRootEntry* copy = after.ok ? Holder(after, underWay) : nullptr;
    if (!replaced.ok()) {
      named = replaced;
    } else if (copy != nullptr && copy->size != size) {
      named = Failure(err::kDeviceIo,
                      "The copy of " + name + " on the image differs in size from its source");
    } else if (copy != nullptr) {
      named = GiveName(after, *copy, stored, name);
    }
    if (named.ok()) {
      // The checksum of what the image now holds: the source is not read again.
      const FatImage written = Read();
      const FatRootEntry* entry = written.ok ? written.Find(name) : nullptr;
      if (entry != nullptr) lastChecksum_ = FileCrc32(Utf8Of(image_), written, *entry);
      return {};
    }
  }

  // Whatever a failed copy left behind goes: the entries that were not there
  // before, under any name.
  const FatImage left = Read();
  std::vector<std::string> added;
  for (const FatRootEntry& entry : left.root) {
    const bool there = std::any_of(before.root.begin(), before.root.end(), [&](const auto& was) {
      return was.shortName == entry.shortName;
    });
    if (!there) added.push_back(entry.shortName);
  }
  if (!added.empty()) Remove(added);
  if (!run.ok()) return ToolFailure("mcopy could not copy " + name, run);
  return named;
}

// Gives a copy that mtools wrote under the temporary name its own name: its
// entry takes the name's short name (or, for a long name, one of the
// program's that clashes with nothing on the image), the long-name entries
// go before it and the time it was written becomes its creation time. The
// root directory is written back at once; the copy is then read back from
// the image under its name.
Outcome ImageDrive::GiveName(const FatImage& image, const FatRootEntry& copy, const FatName& stored,
                             const std::string& name) {
  std::string shortEntry = stored.shortEntry;
  if (shortEntry.empty()) {
    const std::optional<std::string> picked = ShortNameFor(name, [&](const std::string& candidate) {
      return ShortNameTaken(image, candidate, copy.offset);
    });
    if (!picked) return Failure(err::kDiskFull, "No short name is left for " + name);
    shortEntry = *picked;
  } else if (ShortNameTaken(image, shortEntry, copy.offset)) {
    return Failure(err::kFileAlreadyExists, "File exists");
  }
  const std::size_t slot = (copy.offset - image.rootOffset) / kDirectoryEntryBytes;
  std::string main = image.rootDirectory.substr(slot * kDirectoryEntryBytes, kDirectoryEntryBytes);
  if (const std::string stamp = CreationStamp(); !stamp.empty()) main.replace(13, 5, stamp);
  const std::string entries = NameEntries(stored, shortEntry, main);
  const std::optional<std::size_t> first =
      FreeRun(image, entries.size() / kDirectoryEntryBytes, slot);
  if (!first)
    return Failure(err::kDiskFull, "No space left on the diskette image " + CurrentImage());

  std::string root = image.rootDirectory;
  if (slot < *first || slot >= *first + entries.size() / kDirectoryEntryBytes)
    root[slot * kDirectoryEntryBytes] = static_cast<char>(kFreeMark);
  root.replace(*first * kDirectoryEntryBytes, entries.size(), entries);
  std::fstream file(image_, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(image.rootOffset));
  file.write(root.data(), static_cast<std::streamsize>(root.size()));
  if (!file.flush()) {
    return Failure(err::kDeviceIo,
                   "The name " + name + " could not be written into the image " + CurrentImage());
  }
  file.close();
  const FatImage named = Read();
  const FatRootEntry* found = named.ok ? named.Find(name) : nullptr;
  if (found == nullptr || found->name != name || found->size != copy.size) {
    return Failure(err::kDeviceIo,
                   "The image " + CurrentImage() + " does not hold " + name + " as it was written");
  }
  return {};
}

Outcome ImageDrive::Verify(const std::string& nativeSource, const std::string& name) {
  if (!tools_.Problem().empty()) return Failure(err::kPathFileAccess, tools_.Problem());
  const fs::path readBack = tools_.Home() / "read-back";
  std::error_code error;
  fs::remove(readBack, error);
  // Named from its own folder, as a source is in Copy.
  const SizeResult size = Size(name);
  const ToolRun run = tools_.Run(
      {"mcopy", "-i", Utf8Of(image_), "-n", "-D", "o", ImageTools::Exactly(name), "./read-back"},
      ImageTools::TimeToMove(2 * static_cast<std::uint64_t>(std::max<std::int64_t>(size.size, 0))),
      Utf8Of(tools_.Home()));
  if (!run.ok()) return ToolFailure("mcopy could not read " + name + " back", run);
  const bool same = SameContent(PathOfUtf8(nativeSource), readBack);
  fs::remove(readBack, error);
  if (!same)
    return Failure(err::kDeviceIo, "The copy in the diskette image differs from its source");
  return {};
}

PartCopy ImageDrive::CopyPart(const std::string& nativeSource, ByteRange range,
                              const std::string& name, CopyMode mode) {
  if (!tools_.Problem().empty()) return {Failure(err::kPathFileAccess, tools_.Problem())};
  // The part is cut out into the tools' home, then copied in as any file.
  const fs::path part = tools_.Home() / "part";
  const std::optional<std::uint32_t> crc = ExtractRange(PathOfUtf8(nativeSource), range, part);
  std::error_code error;
  if (!crc) {
    fs::remove(part, error);
    return {Failure(err::kDeviceIo, "The part of " + name + " could not be read from its source")};
  }
  PartCopy copied{Copy(Utf8Of(part), name, mode), *crc};
  fs::remove(part, error);
  return copied;
}

Outcome ImageDrive::VerifyPart(const std::string& nativeSource, ByteRange range,
                               const std::string& name) {
  if (!tools_.Problem().empty()) return Failure(err::kPathFileAccess, tools_.Problem());
  const fs::path readBack = tools_.Home() / "read-back";
  std::error_code error;
  fs::remove(readBack, error);
  const ToolRun run = tools_.Run(
      {"mcopy", "-i", Utf8Of(image_), "-n", "-D", "o", ImageTools::Exactly(name), "./read-back"},
      ImageTools::TimeToMove(2 *
                             static_cast<std::uint64_t>(std::max<std::int64_t>(range.length, 0))),
      Utf8Of(tools_.Home()));
  if (!run.ok()) return ToolFailure("mcopy could not read " + name + " back", run);
  const bool same = SameAsRange(PathOfUtf8(nativeSource), range, readBack);
  fs::remove(readBack, error);
  if (!same)
    return Failure(err::kDeviceIo, "The copy in the diskette image differs from its source");
  return {};
}

Outcome ImageDrive::WriteText(const std::string& name, const std::string& contents) {
  if (!tools_.Problem().empty()) return Failure(err::kPathFileAccess, tools_.Problem());
  const fs::path text = tools_.Home() / "text";
  {
    std::ofstream out(text, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out.flush()) return Failure(err::kDeviceIo, "The text of " + name + " could not be made");
  }
  const Outcome copied = Copy(Utf8Of(text), name, CopyMode::NewFileOnly);
  std::error_code error;
  fs::remove(text, error);
  return copied;
}

}  // namespace vantrel
