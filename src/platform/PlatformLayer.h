#pragma once

// A layer of the platform: a Platform over the layer below it, to which it
// hands every call it does not take itself. A layer overrides only what it
// adds (a drive of its own, message boxes); main.cpp stacks the layers, the
// system's file services at the bottom and the desktop on top.
//
// The layer holds the one below by reference, not by ownership: the layers
// live side by side where they are assembled, each made before the one above
// and gone after it, and the lower layers stay at hand by their own types
// (the system's native paths and drive changes, the image folder choice).
//
// A new virtual member of Platform must be forwarded here too; one that is
// not would give the default of Platform at every layer above this one,
// whatever the layers below do. MessageBoxWithMore alone is not forwarded:
// its default is the layer's own MessageBox, so a layer that shows (or
// answers) boxes itself shows that one too; the desktop's layer overrides it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

class PlatformLayer : public Platform {
 public:
  explicit PlatformLayer(Platform& below) : below_(below) {}

  EnumResult FirstFile(const std::string& pattern) override { return below_.FirstFile(pattern); }
  EnumResult NextFile() override { return below_.NextFile(); }
  SizeResult FileSize(const std::string& path) override { return below_.FileSize(path); }
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override {
    return below_.CopyFile(from, to, mode);
  }
  std::optional<std::uint32_t> LastCopyCrc32() override { return below_.LastCopyCrc32(); }
  Outcome VerifyCopy(const std::string& source, const std::string& copy) override {
    return below_.VerifyCopy(source, copy);
  }
  Outcome WriteBesideDiskettes(const std::string& root, const std::string& name,
                               const std::string& text) override {
    return below_.WriteBesideDiskettes(root, name, text);
  }
  PartCopy CopyFilePart(const std::string& from, ByteRange range, const std::string& to,
                        CopyMode mode) override {
    return below_.CopyFilePart(from, range, to, mode);
  }
  Outcome VerifyCopyPart(const std::string& source, ByteRange range,
                         const std::string& copy) override {
    return below_.VerifyCopyPart(source, range, copy);
  }
  Outcome WriteNewFile(const std::string& to, const std::string& contents) override {
    return below_.WriteNewFile(to, contents);
  }
  DirectoryListing ListDirectory(const std::string& directory) override {
    return below_.ListDirectory(directory);
  }
  std::optional<DirectoryEntry> StoredEntry(const std::string& path) override {
    return below_.StoredEntry(path);
  }
  std::optional<std::uint32_t> VolumeSerial(const std::string& root) override {
    return below_.VolumeSerial(root);
  }
  std::optional<std::string> VolumeLabel(const std::string& root) override {
    return below_.VolumeLabel(root);
  }
  std::int64_t Now() override { return below_.Now(); }
  Outcome DeleteFiles(const std::string& pattern) override { return below_.DeleteFiles(pattern); }
  Outcome DeleteFile(const std::string& path) override { return below_.DeleteFile(path); }
  bool SameDirectory(const std::string& a, const std::string& b) override {
    return below_.SameDirectory(a, b);
  }
  bool SameVolume(const std::string& a, const std::string& b) override {
    return below_.SameVolume(a, b);
  }
  DriveStatus QueryDrive(const std::string& root) override { return below_.QueryDrive(root); }
  NewDiskette MakeDiskette(const std::string& root, const std::string& label) override {
    return below_.MakeDiskette(root, label);
  }
  std::optional<DisketteFormat> MadeDisketteFormat(const std::string& root) override {
    return below_.MadeDisketteFormat(root);
  }
  Outcome FlushDrive(const std::string& root) override { return below_.FlushDrive(root); }
  void RunOver(const std::string& root) override { below_.RunOver(root); }
  RawDiskSpace QueryRawDiskSpace(const std::string& root) override {
    return below_.QueryRawDiskSpace(root);
  }
  MediumOutcome ReleaseMedium(const std::string& root) override {
    return below_.ReleaseMedium(root);
  }
  MediumOutcome LoadMedium(const std::string& root) override { return below_.LoadMedium(root); }
  MediumOutcome LoadMediumReadOnly(const std::string& root) override {
    return below_.LoadMediumReadOnly(root);
  }
  FileRead ReadWholeFile(const std::string& path) override { return below_.ReadWholeFile(path); }
  MediumOutcome FormatMedium(const std::string& root, const std::string& label) override {
    return below_.FormatMedium(root, label);
  }
  std::optional<DriveBacking> Backing(const std::string& root) override {
    return below_.Backing(root);
  }
  std::optional<char> LetterOfDevice(const std::string& device, bool diskette) override {
    return below_.LetterOfDevice(device, diskette);
  }
  void MoveLetter(char letter, const std::string& device) override {
    below_.MoveLetter(letter, device);
  }
  std::optional<char> ReserveDriveLetter() override { return below_.ReserveDriveLetter(); }
  std::vector<DriveEntry> Drives() override { return below_.Drives(); }
  std::optional<std::string> DriveCurrentDirectory(const std::string& driveText) override {
    return below_.DriveCurrentDirectory(driveText);
  }
  int MessageBox(const std::string& text, int style, const std::string& title) override {
    return below_.MessageBox(text, style, title);
  }
  std::string AppDirectory() override { return below_.AppDirectory(); }
  std::string HelpFile() const override { return below_.HelpFile(); }
  void SetHelpFile(const std::string& path) override { below_.SetHelpFile(path); }
  void WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override {
    below_.WinHelp(owner, file, command, data);
  }

 protected:
  // The layer below, for a layer's own members to call.
  Platform& Below() const { return below_; }

 private:
  Platform& below_;
};

}  // namespace vantrel
