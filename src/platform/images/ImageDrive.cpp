#include "platform/images/ImageDrive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "platform/images/FatName.h"
#include "platform/images/FatText.h"
#include "platform/images/Utf8Path.h"
#include "platform/portable/Crc32.h"
#include "platform/portable/DosMask.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr int kHighestNumber = 9999;
constexpr char kToolsPackage[] = "mtools";

// Settings that decide what an image looks like, set here so that a user's
// or the system's mtools configuration cannot change them.
constexpr char kMtoolsConfiguration[] =
    "# VANTREL's own mtools settings; the program writes this file.\n"
    "mtools_skip_check=1\n"
    "mtools_no_vfat=0\n"
    "mtools_lower_case=0\n"
    "mtools_fat_compatibility=0\n"
    // Short names in the code page the image drive reads them in.
    "default_codepage=850\n";

// How long a tool may take before the program takes it for hung and kills
// it. mtools needs a few milliseconds for what is asked of it here; the
// limits leave room for a folder on a slow medium (a network share, a USB
// stick) and a busy machine: a start, and for every byte the tool moves the
// time a diskette drive would take, the slowest medium a source or a folder
// of images is likely to lie on. A copy of 1.44 MB may take two minutes,
// formatting an image about a minute, deleting files a quarter of a minute.
constexpr std::chrono::seconds kToolStart{15};
constexpr std::uint64_t kSlowestBytesPerSecond = 30'000;

std::chrono::milliseconds TimeToMove(std::uint64_t bytes) {
  return kToolStart + std::chrono::milliseconds(bytes * 1000 / kSlowestBytesPerSecond);
}

constexpr auto kFreeMark = static_cast<char>(0xE5);

Outcome Failure(int error, const std::string& reason) { return {error, reason}; }

int ErrorNumberOf(const std::error_code& code) {
  if (code == std::errc::no_space_on_device) return err::kDiskFull;
  if (code == std::errc::no_such_file_or_directory) return err::kFileNotFound;
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
      code == std::errc::read_only_file_system) {
    return err::kPermissionDenied;
  }
  return err::kPathFileAccess;
}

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

// The first line of a tool's complaint, without the tool's prefix noise.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  line.erase(line.find_last_not_of(" \r\t") + 1);
  return line;
}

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

}  // namespace

bool FitsFatName(const std::string& name) { return FatNameOf(name).fits; }

namespace {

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
      if (k != moving && k < end && image.rootDirectory[k * kDirectoryEntryBytes] != kFreeMark)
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

ImageDrive::ImageDrive(std::string folder, ImageHost& host, DisketteFormat format)
    : folder_(std::move(folder)), host_(host), format_(format) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  std::random_device random;
  for (int attempt = 0; attempt < 16 && private_.empty() && !error; ++attempt) {
    const fs::path candidate = temp / ("vantrel-mtools-" + std::to_string(random()));
    if (fs::create_directory(candidate, error)) private_ = candidate;
  }
  if (private_.empty()) {
    setupProblem_ = "No private folder for mtools could be made in " + Utf8Of(temp) +
                    (error ? ": " + error.message() : "");
    return;
  }
  fs::permissions(private_, fs::perms::owner_all, error);
  std::ofstream configuration(private_ / "mtoolsrc");
  configuration << kMtoolsConfiguration;
  if (!configuration.flush()) setupProblem_ = "The mtools settings could not be written";
}

ImageDrive::~ImageDrive() {
  std::error_code ignored;
  if (!private_.empty()) fs::remove_all(private_, ignored);
}

std::string ImageDrive::CurrentImage() const { return Utf8Of(image_.filename()); }

std::optional<std::uint32_t> ImageDrive::Serial() const {
  const FatImage image = Read();
  return image.ok ? image.serial : std::nullopt;
}

std::optional<std::string> ImageDrive::Label() const {
  const FatImage image = Read();
  if (!image.ok) return std::nullopt;
  return image.label;
}

ToolRun ImageDrive::Tool(std::vector<std::string> arguments, std::chrono::milliseconds timeLimit,
                         const std::string& workingFolder) {
  if (!setupProblem_.empty()) return {false, -1, setupProblem_};
  std::vector<std::string> environment = {
      "PATH=" + host_.Variable("PATH").value_or("/usr/bin:/bin"),
      // The tools read ~/.mtoolsrc from HOME: this one holds none.
      "HOME=" + Utf8Of(private_),
      "MTOOLSRC=" + Utf8Of(private_ / "mtoolsrc"),
      "MTOOLS_SKIP_CHECK=1",
      // Long names are written from UTF-8 file names.
      "LC_ALL=C.UTF-8",
  };
  // FAT keeps local times: the tools need the same zone as the program.
  if (const auto zone = host_.Variable("TZ")) environment.push_back("TZ=" + *zone);
  ToolRun run = host_.Run(arguments, environment, workingFolder, timeLimit);
  if (run.stoppedAnswering) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeLimit).count();
    run.errors = "the image tool stopped answering (it had not finished after " +
                 std::to_string(seconds) + " seconds) and was stopped";
  }
  return run;
}

Outcome ImageDrive::ToolFailure(const std::string& action, const ToolRun& run) const {
  if (!run.started) {
    return Failure(err::kPathFileAccess, action + ": the tool could not be started (" +
                                             FirstLine(run.errors) + "); is the package " +
                                             kToolsPackage + " installed?");
  }
  if (run.stoppedAnswering) return Failure(err::kDeviceIo, action + ": " + run.errors);
  const std::string complaint = FirstLine(run.errors);
  // mcopy's words for a full diskette and a full root directory.
  if (run.errors.find("Disk full") != std::string::npos ||
      run.errors.find("No directory slots") != std::string::npos) {
    return Failure(err::kDiskFull, "No space left on the diskette image " + CurrentImage());
  }
  return Failure(err::kDeviceIo, action + ": " +
                                     (complaint.empty() ? "the tool ended with status " +
                                                              std::to_string(run.exitCode)
                                                        : complaint));
}

FatImage ImageDrive::Read() const {
  if (image_.empty()) {
    FatImage none;
    none.problem = "No diskette image has been made in " + folder_ + " yet";
    return none;
  }
  // The copy run asks after every file; the root is worked out again only
  // when the image holds something else than at the last look.
  const FatImage* before = lastRead_.ok && lastReadPath_ == image_ ? &lastRead_ : nullptr;
  FatImage image = ReadFatImage(Utf8Of(image_), before);
  if (image.ok) {
    lastRead_ = image;
    lastReadPath_ = image_;
  }
  return image;
}

DriveStatus ImageDrive::Status() const {
  DriveStatus status;
  status.kind = DriveKind::ImageFolder;
  std::error_code error;
  status.hasMedium = fs::is_directory(PathOfUtf8(folder_), error);
  if (!status.hasMedium) {
    status.writable = Failure(err::kPathNotFound, "The image folder " + folder_ + " is not there");
  } else if (!setupProblem_.empty()) {
    status.writable = Failure(err::kPathFileAccess, setupProblem_);
  }
  return status;
}

NewDiskette ImageDrive::MakeDiskette(const std::string& label) {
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
            {}};

  // A new number each time a name turns out to be taken meanwhile: an
  // existing file is never opened for writing. Written out in full, so that
  // a folder on a full disk fails here and not in the middle of a copy.
  for (++number; number <= kHighestNumber; ++number) {
    const std::string name = ImageName(number);
    const fs::path path = PathOfUtf8(folder_) / name;
    const NewFile made = host_.MakeZeroFile(Utf8Of(path), format_.ImageBytes());
    if (made.outcome.error == err::kFileAlreadyExists) continue;
    const auto dropIt = [&](Outcome outcome) {
      fs::remove(path, error);
      return NewDiskette{std::move(outcome), {}};
    };
    if (!made.made) {
      return {Failure(made.outcome.error,
                      name + " could not be made in " + folder_ + ": " + made.outcome.reason),
              {}};
    }
    if (!made.outcome.ok()) {
      return dropIt(Failure(made.outcome.error, name + " could not be written in " + folder_ +
                                                    ": " + made.outcome.reason));
    }
    image_ = path;
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08X", NewSerial(serials));
    std::vector<std::string> format = {
        "mformat", "-i", Utf8Of(path), "-f", std::to_string(format_.kilobytes), "-N", serial};
    if (!label.empty()) format.insert(format.end(), {"-v", label});
    format.push_back("::");
    const ToolRun run = Tool(format, TimeToMove(format_.ImageBytes()));
    if (!run.ok()) {
      image_.clear();
      return dropIt(ToolFailure(name + " could not be formatted", run));
    }
    return {{}, name};
  }
  return {Failure(err::kDiskFull, "The image folder " + folder_ + " holds " +
                                      ImageName(kHighestNumber) + " already: no number is left"),
          {}};
}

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
  const ToolRun run = Tool({"mcopy", "-i", Utf8Of(image_), "-m", "-D", "s",
                            "./" + Utf8Of(source.filename()), "::" + underWay},
                           TimeToMove(2 * std::uint64_t{size}), Utf8Of(source.parent_path()));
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
    root[slot * kDirectoryEntryBytes] = kFreeMark;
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

// A name on the image as mtools must be given it to read or delete exactly
// that file: it takes [ ] * ? in a name to read as a pattern ("a[1].txt"
// would be a1.txt), unless each stands behind a backslash. A name to write
// is taken as it is.
std::string ImageDrive::Exactly(const std::string& name) {
  std::string quoted = "::";
  for (const char c : name) {
    if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

Outcome ImageDrive::Verify(const std::string& nativeSource, const std::string& name) {
  if (!setupProblem_.empty()) return Failure(err::kPathFileAccess, setupProblem_);
  const fs::path readBack = private_ / "read-back";
  std::error_code error;
  fs::remove(readBack, error);
  // Named from its own folder, as a source is in Copy.
  const SizeResult size = Size(name);
  const ToolRun run =
      Tool({"mcopy", "-i", Utf8Of(image_), "-n", "-D", "o", Exactly(name), "./read-back"},
           TimeToMove(2 * static_cast<std::uint64_t>(std::max<std::int64_t>(size.size, 0))),
           Utf8Of(private_));
  if (!run.ok()) return ToolFailure("mcopy could not read " + name + " back", run);
  const bool same = SameContent(PathOfUtf8(nativeSource), readBack);
  fs::remove(readBack, error);
  if (!same)
    return Failure(err::kDeviceIo, "The copy in the diskette image differs from its source");
  return {};
}

PartCopy ImageDrive::CopyPart(const std::string& nativeSource, ByteRange range,
                              const std::string& name, CopyMode mode) {
  if (!setupProblem_.empty()) return {Failure(err::kPathFileAccess, setupProblem_)};
  // The part is cut out into the tools' home, then copied in as any file.
  const fs::path part = private_ / "part";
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
  if (!setupProblem_.empty()) return Failure(err::kPathFileAccess, setupProblem_);
  const fs::path readBack = private_ / "read-back";
  std::error_code error;
  fs::remove(readBack, error);
  const ToolRun run =
      Tool({"mcopy", "-i", Utf8Of(image_), "-n", "-D", "o", Exactly(name), "./read-back"},
           TimeToMove(2 * static_cast<std::uint64_t>(std::max<std::int64_t>(range.length, 0))),
           Utf8Of(private_));
  if (!run.ok()) return ToolFailure("mcopy could not read " + name + " back", run);
  const bool same = SameAsRange(PathOfUtf8(nativeSource), range, readBack);
  fs::remove(readBack, error);
  if (!same)
    return Failure(err::kDeviceIo, "The copy in the diskette image differs from its source");
  return {};
}

Outcome ImageDrive::WriteText(const std::string& name, const std::string& contents) {
  if (!setupProblem_.empty()) return Failure(err::kPathFileAccess, setupProblem_);
  const fs::path text = private_ / "text";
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

SizeResult ImageDrive::Size(const std::string& name) const {
  const FatImage image = Read();
  if (!image.ok) return {0, err::kDiskNotReady};
  const FatRootEntry* entry = image.Find(name);
  if (entry == nullptr || !entry->ordinaryFile) return {0, err::kFileNotFound};
  return {entry->size, err::kNone, entry->modified};
}

DirectoryListing ImageDrive::List() const {
  const FatImage image = Read();
  if (!image.ok) return {{}, err::kDiskNotReady};
  DirectoryListing listing;
  for (const FatRootEntry& entry : image.root) {
    listing.entries.push_back(
        {entry.name, entry.ordinaryFile, entry.size, entry.modified, entry.created});
    listing.entries.back().shortName = entry.shortName;
  }
  return listing;
}

std::optional<DirectoryEntry> ImageDrive::Entry(const std::string& name) const {
  const FatImage image = Read();
  const FatRootEntry* entry = image.ok ? image.Find(name) : nullptr;
  if (entry == nullptr) return std::nullopt;
  DirectoryEntry found{entry->name,     entry->ordinaryFile, entry->size,
                       entry->modified, entry->modified,     entry->created};
  found.shortName = entry->shortName;
  return found;
}

Outcome ImageDrive::WriteBeside(const std::string& name, const std::string& text) {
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

std::vector<std::string> ImageDrive::Matching(const std::string& mask) const {
  std::vector<std::string> names;
  const FatImage image = Read();
  for (const FatRootEntry& entry : image.root)
    if (entry.ordinaryFile && MatchesDosMask(mask, entry.name)) names.push_back(entry.name);
  return names;
}

Outcome ImageDrive::Remove(const std::vector<std::string>& names) {
  std::vector<std::string> arguments = {"mdel", "-i", Utf8Of(image_)};
  for (const std::string& name : names) arguments.push_back(Exactly(name));
  const ToolRun run = Tool(arguments, TimeToMove(0));
  return run.ok() ? Outcome{} : ToolFailure("mdel could not delete " + names.front(), run);
}

Outcome ImageDrive::Delete(const std::string& name) {
  const FatImage image = Read();
  if (!image.ok) return Failure(err::kDiskNotReady, image.problem);
  const FatRootEntry* entry = image.Find(name);
  if (entry == nullptr || !entry->ordinaryFile) return Failure(err::kFileNotFound, "No such file");
  return Remove({entry->name});
}

Outcome ImageDrive::DeleteMatching(const std::string& mask) {
  if (image_.empty()) return Failure(err::kDiskNotReady, Read().problem);
  const std::vector<std::string> names = Matching(mask);
  if (names.empty()) return Failure(err::kFileNotFound, "No file matches " + mask);
  return Remove(names);
}

void ImageDrive::RunOver() { lock_.reset(); }

Outcome ImageDrive::Flush() {
  if (image_.empty()) return {};
  if (Outcome synced = host_.SyncFile(Utf8Of(image_)); !synced.ok()) return synced;
  // The image's own directory entry, made with it.
  return host_.SyncFile(folder_);
}

RawDiskSpace ImageDrive::Space() const {
  // Before the first image: what each new one offers.
  if (image_.empty())
    return {true, format_.sectorsPerCluster, 512, format_.DataClusters(), format_.DataClusters()};
  const FatImage image = Read();
  if (!image.ok) return {};
  // A root directory without a free entry takes no file, whatever bytes are left.
  return {true, image.sectorsPerCluster, image.bytesPerSector,
          image.freeRootEntries == 0 ? 0 : image.freeClusters, image.totalClusters};
}

}  // namespace vantrel
