#pragma once

// Where gathering reads a set from, and where it puts what it gathered.
// A source gives the set's diskettes one at a time: a folder of images all
// at once, a folder of files already copied as one, a diskette drive as the
// user puts each diskette in. The folder gathered into takes new files
// only: nothing there is ever replaced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

struct SourceFile {
  std::string name;       // the long name where there is one
  std::string shortName;  // the 8.3 name, where known
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
};

struct SourceDiskette {
  std::string name;   // how the user knows it: "DSKA0003.IMG", "the diskette in a:"
  std::string image;  // the image's file name, for a diskette image
  std::string label;
  std::optional<std::uint32_t> serial;
  std::vector<SourceFile> files;  // the ordinary files of its root
  std::string problem;            // why it could not be read at all, when it could not
  // It holds files of any diskette of the set (a folder they were all
  // copied into), so it is no one diskette of the set.
  bool wholeSet = false;
};

using FileBytes = FileRead;

class SetSource {
 public:
  virtual ~SetSource() = default;

  // The contents lists the source holds itself, as they are (the contents
  // files beside a set of images); which of them is the set's list is the
  // gathering's to tell.
  virtual std::vector<std::string> ContentsTexts() { return {}; }

  // The next diskette; nothing when there are no more (or the user said
  // so). read: how many of the set's diskettes have been read so far;
  // total: how many the set has, 0 when that is not known.
  virtual std::optional<SourceDiskette> Next(int read, int total) = 0;

  // A file of the diskette Next gave last, read in one pass.
  virtual FileBytes Read(const SourceDiskette& diskette, const SourceFile& file) = 0;

  // Done with the diskette Next gave last; why: empty when it was read,
  // else why it was skipped, for a source that tells the user at once.
  virtual void Done(const SourceDiskette& /*diskette*/, const std::string& /*why*/) {}
};

class GatherFolder {
 public:
  virtual ~GatherFolder() = default;

  // Whether the name is taken in the folder (by a file or anything else,
  // compared as the folder's file system compares names).
  virtual bool Taken(const std::string& name) = 0;
  // Makes a new file of these bytes; fails with kFileAlreadyExists when
  // the name is taken.
  virtual Outcome Create(const std::string& name, std::string_view bytes) = 0;
  // Adds bytes at the end of a file the gathering made.
  virtual Outcome Append(const std::string& name, std::string_view bytes) = 0;
  // Adds the whole of another file of the folder at the end of one.
  virtual Outcome AppendFile(const std::string& name, const std::string& from) = 0;
  // Gives a file another name, never over a file: kFileAlreadyExists when
  // the new name is taken.
  virtual Outcome Rename(const std::string& from, const std::string& to) = 0;
  virtual Outcome Remove(const std::string& name) = 0;
  // Sets a file's modification time (nanoseconds since 1970).
  virtual void SetModified(const std::string& /*name*/, std::int64_t /*modified*/) {}
};

}  // namespace vantrel
