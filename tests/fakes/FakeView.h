/*
 * A display-less main-form view for tests. Fields keep the text set into them, and a field never
 * set reads "0". The valid-files list takes items up to listCapacity and is re-sorted, ignoring
 * case, after each add. Repaints, source-drive resets, showing the window and showing set contents
 * are written as lines to a journal. That journal can be one the caller shares (FakeWindow passes
 * the platform's), so view and platform steps land in one order.
 */
#pragma once

// A window without a display: fields hold their text, the list keeps its
// items sorted ignoring case, and repaints are written to a journal.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormView.h"

namespace vantrel::testing {

// Gives the name used in repaint journal lines, or "?" for a value outside the listed cases.
inline const char* FieldName(Field f) {
  switch (f) {
    case Field::FilesToCopy:
      return "FilesToCopy";
    case Field::CopiedFiles:
      return "CopiedFiles";
    case Field::DiskNumber:
      return "DiskNumber";
    case Field::BytesLeft:
      return "BytesLeft";
    case Field::Percent:
      return "Percent";
  }
  return "?";
}

class FakeView : public MainFormView {
 public:
  // The journal reference is bound here, to sharedJournal when one is given and to ownJournal
  // otherwise, so a shared journal must outlive the view.
  explicit FakeView(std::vector<std::string>* sharedJournal = nullptr)
      : journal(sharedJournal ? *sharedJournal : ownJournal) {}

  std::string Text(Field f) const override {
    auto it = fields.find(f);
    return it == fields.end() ? "0" : it->second;
  }
  void SetText(Field f, const std::string& text) override { fields[f] = text; }
  // Records the field's current text, so a field never set gives e.g. "repaint Percent=0".
  void Repaint(Field f) override {
    journal.push_back(std::string("repaint ") + FieldName(f) + "=" + Text(f));
  }
  void ClearValidFiles() override { items.clear(); }
  // Names past listCapacity are dropped before sorting, so which ones stay depends on the order
  // given. stable_sort keeps names that differ only in case in the order they were added.
  void AddValidFiles(const std::vector<std::string>& names) override {
    for (const std::string& name : names)
      if (items.size() < listCapacity) items.push_back(name);
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) {
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                          });
    });
  }
  int ValidFilesCount() const override { return static_cast<int>(items.size()); }
  std::string SourceDriveText() const override { return sourceDrive; }
  void SetSourceDriveText(const std::string& text) override {
    journal.push_back("source drive back to " + text);
    sourceDrive = text;
  }
  std::string SourceDirPath() const override { return sourceDir; }
  void SetSourceDirPath(const std::string& path) override {
    // Setting the path it already has does nothing, so onSourceDirChange fires only on a real
    // change.
    if (path == sourceDir) return;
    sourceDir = path;
    if (onSourceDirChange) onSourceDirChange();
  }
  std::string FileMaskText() const override { return mask; }
  std::string DestDriveText() const override { return destDrive; }
  bool EraseFilesChecked() const override { return eraseFiles; }
  bool SplitFilesChecked() const override { return splitFiles; }
  std::uint32_t WindowHandle() const override { return handle; }
  void ShowAndRaise() override { journal.push_back("show window"); }
  void OfferSetContents(std::shared_ptr<const DisketteSet> set) override {
    offeredSet = std::move(set);
  }
  void ShowSetContents(const DisketteSet&) override { journal.push_back("show set contents"); }
  std::shared_ptr<const DisketteSet> offeredSet;  // the set the window offers now

  std::map<Field, std::string> fields;
  std::vector<std::string> items;
  // The default, SIZE_MAX, leaves the list unbounded.
  std::size_t listCapacity = SIZE_MAX;  // a list that takes no more items than this
  std::string sourceDrive = "c: [/]";
  std::string sourceDir = "c:\\src";
  std::string mask = "*.*";
  std::string destDrive = "a: [/mnt/floppy]";
  bool eraseFiles = false;
  bool splitFiles = false;
  std::uint32_t handle = 0x1234;
  std::function<void()> onSourceDirChange;
  std::vector<std::string> ownJournal;
  std::vector<std::string>& journal;
};

}  // namespace vantrel::testing
