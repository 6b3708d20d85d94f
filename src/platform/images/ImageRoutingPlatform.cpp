/*
 * Sends each call for a path on the image drive's letter to an ImageDrive and every other call to
 * the layer below, via PlatformLayer. UseImageFolder must come first: until it has reserved a
 * letter and made images_, OnImages is false for every path and all calls pass through. The
 * letter, once reserved, is kept, while images_ is rebuilt whenever the folder or the diskette
 * size changes. Paths are cut to a bare name or mask for the image drive, and a name still holding
 * a backslash is turned away, since images hold files only in their root. State kept between
 * calls: the wildcard listing under way and where the last copy went.
 */
#include "platform/images/ImageRoutingPlatform.h"

#include <cctype>
#include <filesystem>

#include "platform/images/Utf8Path.h"

namespace vantrel {

namespace {

// Only the path's letter is lowercased before OnImages compares it with letter_; "I:\X" and "i:\x"
// both give 'i'. A path without "x:" gives '\0', which matches no drive while letter_ is set.
char LetterOf(const std::string& path) {
  return path.size() >= 2 && path[1] == ':'
             ? static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])))
             : '\0';
}

// "i:\REPORT.TXT" -> "REPORT.TXT". An image holds files in its root only;
// a deeper path comes back with a backslash, which no FAT name holds.
std::string NameOnImage(const std::string& path) {
  // Callers pass only paths for which OnImages holds, so the path has at least the two characters
  // "x:". All leading backslashes go, so "i:", "i:\" and "i:\\" all give "".
  std::string name = path.substr(2);
  name.erase(0, name.find_first_not_of('\\'));
  return name;
}

// "i:\*.*" -> "*.*".
std::string MaskOf(const std::string& pattern) {
  const std::string rest = NameOnImage(pattern);
  // Only the last part is kept: "i:\SUB\*.TXT" gives "SUB\*.TXT" from NameOnImage and then
  // "*.TXT".
  return rest.substr(rest.rfind('\\') == std::string::npos ? 0 : rest.rfind('\\') + 1);
}

Outcome NotOnImages(const std::string& what) {
  return {err::kPathNotFound, what + " is not in the root of the diskette image"};
}

}  // namespace

ImageRoutingPlatform::ImageRoutingPlatform(Platform& below, std::unique_ptr<ImageHost> host,
                                           NativePath toNative)
    : PlatformLayer(below), host_(std::move(host)), toNative_(std::move(toNative)) {}

ImageRoutingPlatform::~ImageRoutingPlatform() = default;

ImageRoutingPlatform::ImageFolderChoice ImageRoutingPlatform::UseImageFolder(
    const std::string& nativeFolder, const DisketteFormat& format) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The folder is made absolute and resolved, so the same folder given two ways compares equal
  // with images_->Folder() below.
  const fs::path folder =
      fs::weakly_canonical(fs::absolute(PathOfUtf8(nativeFolder), error), error);
  if (error || !fs::is_directory(folder, error)) {
    return {std::nullopt, "The folder " + nativeFolder + " cannot be used for diskette images" +
                              (error ? ": " + error.message() : "")};
  }
  // The letter is reserved only once; a later call with another folder keeps it.
  if (letter_ == '\0') {
    const std::optional<char> letter = Below().ReserveDriveLetter();
    if (!letter) return {std::nullopt, "No drive letter is left for diskette images"};
    letter_ = *letter;
  }
  // An existing drive is kept when folder and size match; choosing the same folder again does not
  // rebuild it or lose its state.
  if (!images_ || images_->Folder() != Utf8Of(folder) ||
      images_->Format().kilobytes != format.kilobytes) {
    images_ = std::make_unique<ImageDrive>(Utf8Of(folder), *host_, format);
  }
  return {DriveText(), {}};
}

std::string ImageRoutingPlatform::DriveText() const {
  const DisketteFormat& format = images_->Format();
  // For a standard diskette the size is left out, so the text reads "[images in ...]"; any other
  // size puts the format's name first.
  const std::string size =
      format.kilobytes == kStandardDiskette.kilobytes ? "" : std::string(format.name) + " ";
  return std::string{letter_, ':'} + " [" + size + "images in " + images_->Folder() + "]";
}

bool ImageRoutingPlatform::OnImages(const std::string& path) const {
  return images_ && LetterOf(path) == letter_;
}

EnumResult ImageRoutingPlatform::FirstFile(const std::string& pattern) {
  // Records which layer this listing belongs to, so that NextFile keeps asking the same one.
  listingImage_ = OnImages(pattern);
  if (!listingImage_) return PlatformLayer::FirstFile(pattern);
  // The image's names are fetched once here; NextFile only walks the stored list.
  imageListing_ = images_->Matching(MaskOf(pattern));
  imageListed_ = 0;
  return NextFile();
}

EnumResult ImageRoutingPlatform::NextFile() {
  if (!listingImage_) return PlatformLayer::NextFile();
  // An empty result ends the listing.
  if (imageListed_ >= imageListing_.size()) return {};
  return {imageListing_[imageListed_++]};
}

SizeResult ImageRoutingPlatform::FileSize(const std::string& path) {
  if (!OnImages(path)) return PlatformLayer::FileSize(path);
  return images_->Size(NameOnImage(path));
}

Outcome ImageRoutingPlatform::CopyFile(const std::string& from, const std::string& to,
                                       CopyMode mode) {
  // Set before any early return, so that LastCopyCrc32 asks the layer the copy was aimed at even
  // when the copy failed.
  lastCopyOnImages_ = OnImages(to);
  if (OnImages(from)) return {err::kPathFileAccess, "Files are not copied out of diskette images"};
  if (!OnImages(to)) return PlatformLayer::CopyFile(from, to, mode);
  const std::optional<std::string> source = toNative_(from);
  // The source has to be readable on the layer below.
  if (!source) return {err::kPathNotFound, "Invalid drive or path"};
  const std::string name = NameOnImage(to);
  // "i:\SUB\A.TXT" leaves "SUB\A.TXT", which no root name holds.
  if (name.find('\\') != std::string::npos) return NotOnImages(to);
  return images_->Copy(*source, name, mode);
}

std::optional<std::uint32_t> ImageRoutingPlatform::LastCopyCrc32() {
  if (!lastCopyOnImages_) return PlatformLayer::LastCopyCrc32();
  // Without an image drive there is no sum to give.
  return images_ ? images_->LastCopyCrc32() : std::nullopt;
}

std::optional<DirectoryEntry> ImageRoutingPlatform::StoredEntry(const std::string& path) {
  if (!OnImages(path)) return PlatformLayer::StoredEntry(path);
  return images_->Entry(NameOnImage(path));
}

Outcome ImageRoutingPlatform::WriteBesideDiskettes(const std::string& root, const std::string& name,
                                                   const std::string& text) {
  if (!OnImages(root)) return PlatformLayer::WriteBesideDiskettes(root, name, text);
  return images_->WriteBeside(name, text);
}

Outcome ImageRoutingPlatform::VerifyCopy(const std::string& source, const std::string& copy) {
  if (!OnImages(copy)) return PlatformLayer::VerifyCopy(source, copy);
  const std::optional<std::string> native = toNative_(source);
  if (!native) return {err::kPathNotFound, "Invalid drive or path"};
  // Unlike the copies, the verifies do not turn away a name that holds a backslash; the name goes
  // to the drive as it is.
  return images_->Verify(*native, NameOnImage(copy));
}

PartCopy ImageRoutingPlatform::CopyFilePart(const std::string& from, ByteRange range,
                                            const std::string& to, CopyMode mode) {
  if (!OnImages(to)) return PlatformLayer::CopyFilePart(from, range, to, mode);
  const std::optional<std::string> source = toNative_(from);
  if (!source) return {{err::kPathNotFound, "Invalid drive or path"}};
  const std::string name = NameOnImage(to);
  if (name.find('\\') != std::string::npos) return {NotOnImages(to)};
  return images_->CopyPart(*source, range, name, mode);
}

Outcome ImageRoutingPlatform::VerifyCopyPart(const std::string& source, ByteRange range,
                                             const std::string& copy) {
  if (!OnImages(copy)) return PlatformLayer::VerifyCopyPart(source, range, copy);
  const std::optional<std::string> native = toNative_(source);
  if (!native) return {err::kPathNotFound, "Invalid drive or path"};
  return images_->VerifyPart(*native, range, NameOnImage(copy));
}

Outcome ImageRoutingPlatform::WriteNewFile(const std::string& to, const std::string& contents) {
  if (!OnImages(to)) return PlatformLayer::WriteNewFile(to, contents);
  const std::string name = NameOnImage(to);
  if (name.find('\\') != std::string::npos) return NotOnImages(to);
  return images_->WriteText(name, contents);
}

DirectoryListing ImageRoutingPlatform::ListDirectory(const std::string& directory) {
  if (!OnImages(directory)) return PlatformLayer::ListDirectory(directory);
  // Only the root can be listed: "i:\" leaves "" and is listed, while "i:\SUB" leaves "SUB" and
  // gets kPathNotFound.
  if (NameOnImage(directory).find_first_not_of('\\') != std::string::npos) {
    return {{}, err::kPathNotFound};
  }
  return images_->List();
}

Outcome ImageRoutingPlatform::DeleteFiles(const std::string& pattern) {
  if (!OnImages(pattern)) return PlatformLayer::DeleteFiles(pattern);
  return images_->DeleteMatching(MaskOf(pattern));
}

Outcome ImageRoutingPlatform::DeleteFile(const std::string& path) {
  if (!OnImages(path)) return PlatformLayer::DeleteFile(path);
  return images_->Delete(NameOnImage(path));
}

bool ImageRoutingPlatform::SameDirectory(const std::string& a, const std::string& b) {
  if (!OnImages(a) && !OnImages(b)) return PlatformLayer::SameDirectory(a, b);
  // With either path on the image drive, both must be on it and both must name its root: "i:" and
  // "i:\" match, "i:\A.TXT" does not.
  return OnImages(a) && OnImages(b) && NameOnImage(a).empty() && NameOnImage(b).empty();
}

bool ImageRoutingPlatform::SameVolume(const std::string& a, const std::string& b) {
  if (!OnImages(a) && !OnImages(b)) return PlatformLayer::SameVolume(a, b);
  // The image drive shares a volume with nothing below it.
  return OnImages(a) && OnImages(b);
}

DriveStatus ImageRoutingPlatform::QueryDrive(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::QueryDrive(root);
  return images_->Status();
}

NewDiskette ImageRoutingPlatform::MakeDiskette(const std::string& root, const std::string& label) {
  if (!OnImages(root)) return PlatformLayer::MakeDiskette(root, label);
  return images_->MakeDiskette(label);
}

std::optional<std::uint32_t> ImageRoutingPlatform::VolumeSerial(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::VolumeSerial(root);
  return images_->Serial();
}

std::optional<std::string> ImageRoutingPlatform::VolumeLabel(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::VolumeLabel(root);
  return images_->Label();
}

std::optional<DisketteFormat> ImageRoutingPlatform::MadeDisketteFormat(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::MadeDisketteFormat(root);
  return images_->Format();
}

Outcome ImageRoutingPlatform::FlushDrive(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::FlushDrive(root);
  return images_->Flush();
}

void ImageRoutingPlatform::RunOver(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::RunOver(root);
  images_->RunOver();
}

RawDiskSpace ImageRoutingPlatform::QueryRawDiskSpace(const std::string& root) {
  if (!OnImages(root)) return PlatformLayer::QueryRawDiskSpace(root);
  return images_->Space();
}

std::vector<DriveEntry> ImageRoutingPlatform::Drives() {
  std::vector<DriveEntry> drives = PlatformLayer::Drives();
  // The image drive comes after every drive of the layer below.
  if (images_) drives.push_back({DriveText(), true});
  return drives;
}

std::optional<std::string> ImageRoutingPlatform::DriveCurrentDirectory(
    const std::string& driveText) {
  if (!OnImages(driveText)) return PlatformLayer::DriveCurrentDirectory(driveText);
  // The image drive has only a root, so that is its current directory.
  return std::string{letter_, ':', '\\'};
}

}  // namespace vantrel
