/*
 * Reads diskette sets from a folder and writes files into one. ImageFolderSource takes each .IMG
 * or .IMA file of a folder, in name order, as one diskette. Next parses it with ReadFatImage and
 * keeps its bytes so that Read can follow a file's clusters, so Read works only on the diskette
 * Next gave last. FilesFolderSource gives a folder's ordinary files as a single diskette, read
 * whole on demand. IntoFolder writes into the folder by name: Create and Rename refuse to replace
 * a file, and every failure comes back as an Outcome.
 */
#include "platform/images/SetFolders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/images/Utf8Path.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The ordinary files of a folder, by name, in the order of their names.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be read, or an error part way through, ends the listing quietly with the
  // names found so far.
  for (fs::directory_iterator at(PathOfUtf8(folder), error), end; !error && at != end;
       at.increment(error)) {
    std::error_code ignored;
    // is_regular_file leaves out subfolders and anything whose type cannot be read.
    if (at->is_regular_file(ignored)) names.push_back(Utf8Of(at->path().filename()));
  }
  // A plain byte order: zero-padded names such as DSKA0002.IMG and DSKA0010.IMG come out in number
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> WholeFile(const fs::path& path) {
  // In one read: an image is read whole for each diskette of a set.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

// After a failed stream: the system's reason, which the streams keep in errno.
Outcome WriteFailure(const std::string& name) {
  // Read before anything else can change errno; the callers zero it first, so a cause of 0 adds no
  // reason.
  const int cause = errno;
  std::string reason = "could not write " + name + " into the folder";
  if (cause != 0) reason += ": " + std::generic_category().message(cause);
  return {err::kDeviceIo, reason};
}

}  // namespace

std::optional<std::string> FileBytesOf(const std::string& imageBytes, const FatImage& image,
                                       const FatRootEntry& entry) {
  const std::uint64_t clusterBytes = std::uint64_t{image.bytesPerSector} * image.sectorsPerCluster;
  if (clusterBytes == 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(entry.size);
  std::uint32_t cluster = entry.firstCluster;
  // Follows the cluster chain until the file's size is reached; a size of 0 gives "" without
  // looking at firstCluster. Example: 512-byte sectors, 1 sector per cluster, 1300 bytes: clusters
  // give 512, 512, then 276.
  for (std::uint32_t count = 0; bytes.size() < entry.size; ++count) {
    // Data clusters run from 2 to totalClusters + 1; count stops a chain that loops back on
    // itself.
    if (cluster < 2 || cluster >= image.totalClusters + 2 || count > image.totalClusters)
      return std::nullopt;
    const std::uint64_t at = image.dataOffset + std::uint64_t{cluster - 2} * clusterBytes;
    const std::uint64_t take = std::min<std::uint64_t>(clusterBytes, entry.size - bytes.size());
    // A truncated image gives nothing rather than a short file.
    if (at + take > imageBytes.size()) return std::nullopt;
    bytes.append(imageBytes, at, take);
    cluster = image.NextCluster(cluster);
  }
  return bytes;
}

ImageFolderSource::ImageFolderSource(std::string folder) : folder_(std::move(folder)) {
  for (const std::string& name : FilesOf(folder_)) {
    const std::string upper = Upper(name);
    // Matches ".img" or ".Ima" as well, since only the upper-cased name is tested.
    if (upper.ends_with(".IMG") || upper.ends_with(".IMA")) images_.push_back(name);
  }
}

std::vector<std::string> ImageFolderSource::ContentsTexts() {
  // The text files beside the images: the contents files the runs wrote
  // (DSKA0003-0009.TXT) among them.
  std::vector<std::string> texts;
  for (const std::string& name : FilesOf(folder_)) {
    if (!Upper(name).ends_with(".TXT")) continue;
    // A text file that cannot be read is skipped.
    if (auto text = WholeFile(PathOfUtf8(folder_) / PathOfUtf8(name)))
      texts.push_back(std::move(*text));
  }
  return texts;
}

// Each call moves to the next image whether or not it can be read, so one bad image does not stop
// the set.
std::optional<SourceDiskette> ImageFolderSource::Next(int /*read*/, int /*total*/) {
  if (next_ >= images_.size()) return std::nullopt;
  const std::string name = images_[next_++];
  const fs::path path = PathOfUtf8(folder_) / PathOfUtf8(name);
  SourceDiskette diskette;
  diskette.name = name;
  diskette.image = name;
  image_ = ReadFatImage(Utf8Of(path));
  const auto bytes = WholeFile(path);
  if (!image_.ok || !bytes) {
    diskette.problem = image_.ok ? "the image could not be read" : image_.problem;
    // No bytes of the previous image stay for Read to find.
    bytes_.clear();
    return diskette;
  }
  bytes_ = *bytes;
  diskette.label = image_.label;
  diskette.serial = image_.serial;
  for (const FatRootEntry& entry : image_.root)
    if (entry.ordinaryFile)
      diskette.files.push_back({entry.name, entry.shortName, entry.size, entry.modified});
  return diskette;
}

FileBytes ImageFolderSource::Read(const SourceDiskette& /*diskette*/, const SourceFile& file) {
  for (const FatRootEntry& entry : image_.root) {
    // Matched by short name; the first ordinary file that matches decides the result.
    if (entry.shortName != file.shortName || !entry.ordinaryFile) continue;
    if (auto bytes = FileBytesOf(bytes_, image_, entry)) return {{}, std::move(*bytes)};
    return {{err::kDeviceIo, "its clusters lead outside the image"}, {}};
  }
  return {{err::kFileNotFound, "not on the image"}, {}};
}

std::optional<SourceDiskette> FilesFolderSource::Next(int /*read*/, int /*total*/) {
  // The whole folder is one diskette, given once.
  if (given_) return std::nullopt;
  given_ = true;
  SourceDiskette diskette;
  diskette.name = "the folder " + Utf8Of(PathOfUtf8(folder_).filename());
  diskette.wholeSet = true;
  std::error_code error;
  if (!fs::is_directory(PathOfUtf8(folder_), error)) {
    diskette.problem = "no such folder";
    return diskette;
  }
  for (const std::string& name : FilesOf(folder_)) {
    std::error_code ignored;
    const fs::path path = PathOfUtf8(folder_) / PathOfUtf8(name);
    const auto size = fs::file_size(path, ignored);
    // A size that cannot be read counts as 0; there is no short name and no time.
    diskette.files.push_back({name, "", ignored ? 0 : static_cast<std::int64_t>(size), 0});
  }
  return diskette;
}

FileBytes FilesFolderSource::Read(const SourceDiskette& /*diskette*/, const SourceFile& file) {
  if (auto bytes = WholeFile(PathOfUtf8(folder_) / PathOfUtf8(file.name)))
    return {{}, std::move(*bytes)};
  return {{err::kDeviceIo, "could not be read"}, {}};
}

bool IntoFolder::Taken(const std::string& name) {
  std::error_code error;
  // Any entry at all, a dangling link included, counts as taken; a status that cannot be read also
  // counts as taken.
  return fs::symlink_status(PathOfUtf8(folder_) / PathOfUtf8(name), error).type() !=
         fs::file_type::not_found;
}

Outcome IntoFolder::Create(const std::string& name, std::string_view bytes) {
  // Zeroed so WriteFailure reports only a cause from this call.
  errno = 0;
  if (Taken(name)) return {err::kFileAlreadyExists, name + " is there already"};
  std::ofstream out(PathOfUtf8(folder_) / PathOfUtf8(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? Outcome{} : WriteFailure(name);
}

Outcome IntoFolder::Append(const std::string& name, std::string_view bytes) {
  errno = 0;
  // Append mode makes the file when it is not there.
  std::ofstream out(PathOfUtf8(folder_) / PathOfUtf8(name), std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? Outcome{} : WriteFailure(name);
}

Outcome IntoFolder::AppendFile(const std::string& name, const std::string& from) {
  errno = 0;
  std::ifstream in(PathOfUtf8(folder_) / PathOfUtf8(from), std::ios::binary);
  std::ofstream out(PathOfUtf8(folder_) / PathOfUtf8(name), std::ios::binary | std::ios::app);
  if (!in || !out) return WriteFailure(name);
  // Inserting an empty stream buffer sets failbit on out, which would report an empty source as a
  // failed write.
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  out.close();
  return out ? Outcome{} : WriteFailure(name);
}

Outcome IntoFolder::Rename(const std::string& from, const std::string& to) {
  const fs::path source = PathOfUtf8(folder_) / PathOfUtf8(from);
  const fs::path target = PathOfUtf8(folder_) / PathOfUtf8(to);
  // A hard link never replaces a file; where the file system has none,
  // a rename after a look.
  std::error_code error;
  // The link fails when the target exists, and the source then stays where it was.
  fs::create_hard_link(source, target, error);
  if (!error) {
    fs::remove(source, error);
    return {};
  }
  if (Taken(to)) return {err::kFileAlreadyExists, to + " is there already"};
  fs::rename(source, target, error);
  if (error) return {err::kPathFileAccess, error.message()};
  return {};
}

Outcome IntoFolder::Remove(const std::string& name) {
  std::error_code error;
  // A file that is not there is not an error.
  fs::remove(PathOfUtf8(folder_) / PathOfUtf8(name), error);
  if (error) return {err::kPathFileAccess, error.message()};
  return {};
}

void IntoFolder::SetModified(const std::string& name, std::int64_t modified) {
  // The file clock's epoch is its own: the time is moved by the two clocks' distance now.
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  // The clocks' distance is taken now, so a time tracks system time as it stands at this call.
  // modified is taken as nanoseconds since 1970.
  const auto distance = std::chrono::file_clock::now().time_since_epoch() -
                        std::chrono::duration_cast<fs::file_time_type::duration>(since1970);
  const fs::file_time_type when(
      std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::nanoseconds(modified)) +
      distance);
  std::error_code ignored;
  // A time that cannot be set is not reported.
  fs::last_write_time(PathOfUtf8(folder_) / PathOfUtf8(name), when, ignored);
}

}  // namespace vantrel
