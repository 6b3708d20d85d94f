#include "platform/images/ImageDrive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>

#include "platform/images/FatText.h"
#include "platform/images/Utf8Path.h"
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

// The number of a name DSKA0000.IMG ... DSKA9999.IMG (any case), or -1.
int ImageNumber(const std::string& name) {
  if (name.size() != 12 || FoldCase(name.substr(0, 4)) != "dska" ||
      FoldCase(name.substr(8)) != ".img") {
    return -1;
  }
  int number = 0;
  for (char c : name.substr(4, 4)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string ImageName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "DSKA%04d.IMG", number);
  return name;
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

}  // namespace

bool FitsFatName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // mtools keeps a long name in UTF-16 units of their own: a character
  // beyond the Basic Multilingual Plane would be stored as another one.
  const std::optional<std::u32string> characters = CharactersOf(name);
  if (!characters || characters->size() > 255) return false;
  for (const char32_t c : *characters) {
    if (c < 0x20 || c >= 0x10000 || (c < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(c))))
      return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  // DOS devices: a file cannot take their names, with any extension
  // ("NUL.TXT" opens the device as well).
  std::string base = FoldCase(name.substr(0, name.find('.')));
  base.erase(base.find_last_not_of(' ') + 1);
  for (const char* device : {"con", "prn", "aux", "nul"})
    if (base == device) return false;
  if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' &&
      base[3] <= '9') {
    return false;
  }
  return true;
}

ImageDrive::ImageDrive(std::string folder, ImageHost& host)
    : folder_(std::move(folder)), host_(host) {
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

ToolRun ImageDrive::Tool(std::vector<std::string> arguments, const std::string& workingFolder) {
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
  return host_.Run(arguments, environment, workingFolder);
}

Outcome ImageDrive::ToolFailure(const std::string& action, const ToolRun& run) const {
  if (!run.started) {
    return Failure(err::kPathFileAccess, action + ": the tool could not be started (" +
                                             FirstLine(run.errors) + "); is the package " +
                                             kToolsPackage + " installed?");
  }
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
  return ReadFatImage(Utf8Of(image_));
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

NewDiskette ImageDrive::MakeDiskette() {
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
  for (fs::directory_iterator it(PathOfUtf8(folder_), error), end; !error && it != end;
       it.increment(error)) {
    number = std::max(number, ImageNumber(Utf8Of(it->path().filename())));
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
    const NewFile made = host_.MakeZeroFile(Utf8Of(path), kImageBytes);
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
    const ToolRun run = Tool({"mformat", "-i", Utf8Of(path), "-f", "1440", "::"});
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
  if (image_.empty()) return Failure(err::kDiskNotReady, Read().problem);
  if (!FitsFatName(name)) {
    return Failure(err::kBadFileName, "A FAT diskette cannot hold the name " + name);
  }
  const fs::path source = PathOfUtf8(nativeSource);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(source, error);
  if (error) return Failure(ErrorNumberOf(error), error.message());
  const FatImage before = Read();
  if (!before.ok) return Failure(err::kDeviceIo, before.problem);
  if (mode == CopyMode::NewFileOnly && before.Find(name)) {
    return Failure(err::kFileAlreadyExists, "File exists");
  }
  const std::uint64_t clusterBytes =
      std::uint64_t{before.bytesPerSector} * before.sectorsPerCluster;
  if ((size + clusterBytes - 1) / clusterBytes > before.freeClusters ||
      before.freeRootEntries == 0) {
    return Failure(err::kDiskFull, "No space left on the diskette image " + CurrentImage());
  }

  // -D s: a name that is there already is an error, never a question;
  // -D o: it is replaced (the run's own earlier work). The source is named
  // from its own folder: mtools takes a name that begins with a letter and
  // a colon ("C:\...") for one of its drives, and one that begins with a
  // dash for an option. mtools writes the directory entry only once the
  // data is written, so a copy cut short leaves no name behind.
  const ToolRun run =
      Tool({"mcopy", "-i", Utf8Of(image_), "-m", "-D", mode == CopyMode::NewFileOnly ? "s" : "o",
            "./" + Utf8Of(source.filename()), "::" + name},
           Utf8Of(source.parent_path()));
  const FatImage after = Read();
  const FatRootEntry* copy = nullptr;
  if (after.ok) {
    for (const FatRootEntry& entry : after.root)
      if (entry.name == name) copy = &entry;
  }
  if (run.ok() && copy != nullptr && copy->size == size) {
    StampCreation(*copy);
    return {};
  }

  // Whatever a failed copy left behind goes: the entries that were not there
  // before (under its name or any other), and a replaced file.
  std::vector<std::string> left;
  for (const FatRootEntry& entry : after.root) {
    const bool there = std::any_of(before.root.begin(), before.root.end(), [&](const auto& old) {
      return old.shortName == entry.shortName;
    });
    if (!there || (&entry == copy && mode == CopyMode::MayReplace)) left.push_back(entry.shortName);
  }
  if (!left.empty()) Remove(left);
  if (!run.ok()) return ToolFailure("mcopy could not copy " + name, run);
  if (copy == nullptr) {
    return Failure(err::kBadFileName, "A FAT diskette cannot hold the name " + name);
  }
  return Failure(err::kDeviceIo,
                 "The copy of " + name + " on the image differs in size from its source");
}

// mtools gives a copy the creation time of its source. A copy written to a
// FAT diskette by the system has the time it was written, which is what the
// run reads to tell its own copies from older files: the entry is given
// that, rounded up to the 10 ms that FAT keeps, so that it is never earlier.
void ImageDrive::StampCreation(const FatRootEntry& entry) {
  using namespace std::chrono;
  const auto now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t tens = (now + 9'999) / 10'000;  // hundredths of a second
  const std::time_t seconds = static_cast<std::time_t>(tens / 100);
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr || local->tm_year < 80) return;
  const auto hundredths =
      static_cast<std::uint8_t>((local->tm_sec % 2) * 100 + static_cast<int>(tens % 100));
  const auto time = static_cast<std::uint16_t>((local->tm_hour << 11) | (local->tm_min << 5) |
                                               (local->tm_sec / 2));
  const auto date = static_cast<std::uint16_t>(((local->tm_year - 80) << 9) |
                                               ((local->tm_mon + 1) << 5) | local->tm_mday);
  const char bytes[5] = {static_cast<char>(hundredths), static_cast<char>(time & 0xFF),
                         static_cast<char>(time >> 8), static_cast<char>(date & 0xFF),
                         static_cast<char>(date >> 8)};
  std::fstream image(image_, std::ios::in | std::ios::out | std::ios::binary);
  image.seekp(static_cast<std::streamoff>(entry.offset + 13));
  image.write(bytes, sizeof bytes);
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
  const ToolRun run =
      Tool({"mcopy", "-i", Utf8Of(image_), "-n", "-D", "o", Exactly(name), "./read-back"},
           Utf8Of(private_));
  if (!run.ok()) return ToolFailure("mcopy could not read " + name + " back", run);
  const bool same = SameContent(PathOfUtf8(nativeSource), readBack);
  fs::remove(readBack, error);
  if (!same)
    return Failure(err::kDeviceIo, "The copy in the diskette image differs from its source");
  return {};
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
  }
  return listing;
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
  const ToolRun run = Tool(arguments);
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
  if (image_.empty()) return {true, 1, 512, 2847, 2847};
  const FatImage image = Read();
  if (!image.ok) return {};
  // A root directory without a free entry takes no file, whatever bytes are left.
  return {true, image.sectorsPerCluster, image.bytesPerSector,
          image.freeRootEntries == 0 ? 0 : image.freeClusters, image.totalClusters};
}

}  // namespace vantrel
