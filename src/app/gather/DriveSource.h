#pragma once

// A set read from a diskette drive: the user puts in the set's diskettes in
// any order, one at a time, at a prompt that says how many have been read,
// and says when there are no more. Each diskette is only read: mounted
// read-only where the program mounts it, and let go of (unmounted) before
// the next prompt.

#include <string>

#include "platform/Platform.h"
#include "platform/SetSource.h"

namespace vantrel {

// What reading a set asks of the drive: the prompt, the medium, its root.
class DisketteReader {
 public:
  virtual ~DisketteReader() = default;
  // Asks for a diskette; false: the user has no more.
  virtual bool Ask(const std::string& text) = 0;
  // The diskette the user put in, ready to be read; why not, when it is not.
  virtual Outcome Load() = 0;
  virtual DirectoryListing List() = 0;
  virtual std::optional<std::uint32_t> Serial() = 0;
  virtual std::optional<std::string> Label() = 0;
  virtual FileBytes Read(const std::string& name) = 0;
  // Done with the diskette: it may be taken out.
  virtual void Release() = 0;
  // Tells the user, before the next prompt.
  virtual void Tell(const std::string& text) = 0;
};

// The reader of a drive through the platform's services ("a:\\").
class PlatformDisketteReader : public DisketteReader {
 public:
  PlatformDisketteReader(Platform& platform, std::string root)
      : platform_(platform), root_(std::move(root)) {}
  bool Ask(const std::string& text) override;
  Outcome Load() override;
  DirectoryListing List() override { return platform_.ListDirectory(root_); }
  std::optional<std::uint32_t> Serial() override { return platform_.VolumeSerial(root_); }
  std::optional<std::string> Label() override { return platform_.VolumeLabel(root_); }
  FileBytes Read(const std::string& name) override;
  void Release() override { platform_.ReleaseMedium(root_); }
  void Tell(const std::string& text) override;

 private:
  Platform& platform_;
  std::string root_;
};

class DriveSource : public SetSource {
 public:
  DriveSource(DisketteReader& reader, std::string drive)
      : reader_(reader), drive_(std::move(drive)) {}

  std::optional<SourceDiskette> Next(int read, int total) override;
  FileBytes Read(const SourceDiskette& diskette, const SourceFile& file) override;
  void Done(const SourceDiskette& diskette, const std::string& why) override;

  // The prompt: "Insert any diskette of the set that has not been read (3 of 8 read)."
  static std::string Prompt(int read, int total);

 private:
  DisketteReader& reader_;
  std::string drive_;  // "a:", as the user knows it
  int shown_ = 0;
};

}  // namespace vantrel
