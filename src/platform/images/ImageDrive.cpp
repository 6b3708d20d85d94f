/*
 * Serves a folder of diskette images as one drive whose contents are always those of the current
 * image. MakeDiskette has the folder lock, number and zero-fill a new image, then formats it with
 * mformat and makes it current. Every read (Serial, Label, Size, List, Entry, Matching, Space)
 * goes through Read, which parses the current image's FAT and keeps the last good parse for reuse.
 * Deletions hand stored names to mdel, and Flush syncs the image and then its folder.
 */
#include "platform/images/ImageDrive.h"

#include <utility>

#include "platform/images/Utf8Path.h"
#include "platform/portable/DosMask.h"

namespace vantrel {

namespace {

Outcome Failure(int error, const std::string& reason) { return {error, reason}; }

}  // namespace

bool FitsFatName(const std::string& name) { return FatNameOf(name).fits; }

// Tool errors carry the current image's name, so callers see which image failed.
Outcome ImageDrive::ToolFailure(const std::string& action, const ToolRun& run) const {
  return ImageTools::Failure(action, run, CurrentImage());
}

ImageDrive::ImageDrive(std::string folder, ImageHost& host, DisketteFormat format)
    : folder_(std::move(folder), host), tools_(host), host_(host), format_(format) {}

ImageDrive::~ImageDrive() = default;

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

FatImage ImageDrive::Read() const {
  if (image_.empty()) {
    FatImage none;
    none.problem = "No diskette image has been made in " + Folder() + " yet";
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
  status.hasMedium = folder_.IsThere();
  // writable stays a default Outcome only when the folder exists and the tools report no problem.
  if (!status.hasMedium) {
    status.writable = Failure(err::kPathNotFound, "The image folder " + Folder() + " is not there");
  } else if (!tools_.Problem().empty()) {
    status.writable = Failure(err::kPathFileAccess, tools_.Problem());
  }
  return status;
}

NewDiskette ImageDrive::MakeDiskette(const std::string& label) {
  const auto format = [&](const std::filesystem::path& path, const std::string& name,
                          const std::string& serial) {
    // image_ is set before mformat runs, so ToolFailure's message names the new image. It is
    // cleared on failure, which leaves the drive with no current image even if an earlier one
    // existed.
    image_ = path;
    std::vector<std::string> arguments = {
        "mformat", "-i", Utf8Of(path), "-f", std::to_string(format_.kilobytes), "-N", serial};
    if (!label.empty()) arguments.insert(arguments.end(), {"-v", label});
    arguments.push_back("::");
    const ToolRun run = tools_.Run(arguments, ImageTools::TimeToMove(format_.ImageBytes()));
    if (run.ok()) return Outcome{};
    image_.clear();
    return ToolFailure(name + " could not be formatted", run);
  };
  // Make creates the zero-filled file, then calls format; if formatting fails, the folder removes
  // the file again.
  ImageFolder::NewImage made = folder_.Make(format_.ImageBytes(), format);
  return {std::move(made.outcome), std::move(made.name)};
}

SizeResult ImageDrive::Size(const std::string& name) const {
  const FatImage image = Read();
  // An unreadable image reads as not ready, while a missing name or a non-file entry reads as not
  // found.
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
  return folder_.WriteBeside(name, text);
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
  for (const std::string& name : names) arguments.push_back(ImageTools::Exactly(name));
  const ToolRun run = tools_.Run(arguments, ImageTools::TimeToMove(0));
  // names must not be empty, because front() is read for the message. Delete and DeleteMatching
  // both ensure it holds.
  return run.ok() ? Outcome{} : ToolFailure("mdel could not delete " + names.front(), run);
}

Outcome ImageDrive::Delete(const std::string& name) {
  const FatImage image = Read();
  if (!image.ok) return Failure(err::kDiskNotReady, image.problem);
  const FatRootEntry* entry = image.Find(name);
  if (entry == nullptr || !entry->ordinaryFile) return Failure(err::kFileNotFound, "No such file");
  // The entry's stored name is passed, not the caller's spelling, so mdel targets exactly the
  // entry found.
  return Remove({entry->name});
}

Outcome ImageDrive::DeleteMatching(const std::string& mask) {
  // Checked first, because Matching would come back empty before any image exists and be
  // misreported as file not found. Read() supplies the text for the no-image case.
  if (image_.empty()) return Failure(err::kDiskNotReady, Read().problem);
  const std::vector<std::string> names = Matching(mask);
  if (names.empty()) return Failure(err::kFileNotFound, "No file matches " + mask);
  return Remove(names);
}

// Drops the folder lock that Make took on its first call.
void ImageDrive::RunOver() { folder_.Release(); }

Outcome ImageDrive::Flush() {
  if (image_.empty()) return {};
  // The first failed sync is returned, and the folder is then not synced.
  if (Outcome synced = host_.SyncFile(Utf8Of(image_)); !synced.ok()) return synced;
  // The image's own directory entry, made with it.
  return host_.SyncFile(Folder());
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
