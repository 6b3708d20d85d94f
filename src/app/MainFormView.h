#pragma once

// What the window's logic needs of the window: the text of its fields, the
// Valid Files list, the selectors, the check box, and showing itself. The Qt
// window implements it; tests use a fake.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

struct DisketteSet;

// The display fields. The three counters (Total Files, Files Copied, Disk #)
// have no variables: their text is the count.
enum class Field { FilesToCopy, CopiedFiles, DiskNumber, BytesLeft, Percent };

class MainFormView {
 public:
  virtual ~MainFormView() = default;

  virtual std::string Text(Field field) const = 0;
  virtual void SetText(Field field, const std::string& text) = 0;
  // Paints the field at once, while a long handler holds the window.
  virtual void Repaint(Field field) = 0;

  // Valid Files: a list that keeps its items sorted, ignoring case.
  virtual void ClearValidFiles() = 0;
  virtual void AddValidFiles(const std::vector<std::string>& names) = 0;
  virtual int ValidFilesCount() const = 0;

  virtual std::string SourceDriveText() const = 0;
  // Puts the source drive selector back on the drive whose text begins with
  // driveText ("c:"), without raising its Change.
  virtual void SetSourceDriveText(const std::string& driveText) = 0;
  // DOS-style path; no trailing backslash except at a drive root.
  virtual std::string SourceDirPath() const = 0;
  // Moves the directory selector; raises its Change when the path changes.
  virtual void SetSourceDirPath(const std::string& path) = 0;
  virtual std::string FileMaskText() const = 0;
  virtual std::string DestDriveText() const = 0;
  virtual bool EraseFilesChecked() const = 0;
  // Files larger than a diskette are listed too, and copied in parts.
  virtual bool SplitFilesChecked() const = 0;

  virtual std::uint32_t WindowHandle() const = 0;
  // Shows the window and brings it to the front.
  virtual void ShowAndRaise() = 0;

  // The contents of the set the last run made, which the window offers
  // until the next run; nothing: there is none to offer.
  virtual void OfferSetContents(std::shared_ptr<const DisketteSet> /*set*/) {}
  // Opens the contents window of a set and returns when it is closed.
  virtual void ShowSetContents(const DisketteSet& /*set*/) {}
};

}  // namespace vantrel
