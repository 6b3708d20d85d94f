#pragma once

// The contents window of a set of diskettes: one section per diskette with
// its files, bytes used and free, the totals and the files left out; the
// set's name (the source folder's, editable) for its labels; saving the list
// as text for DOS, CSV or HTML; printing labels through Qt's print support.

#include <QDialog>
#include <QString>

#include "app/set/DisketteSet.h"
#include "app/set/LabelSheet.h"

class QLineEdit;
class QTextBrowser;
class QPrinter;

namespace vantrel {

enum class ContentsFormat { DosText, Csv, Html };

// The folder Save As starts in: the one given (the image folder, or where the
// user saved last) while it is there, else the documents folder, else the
// home folder.
QString SaveStartFolder(const QString& given);

class SetContentsWindow : public QDialog {
  Q_OBJECT

 public:
  SetContentsWindow(const DisketteSet& set, QWidget* parent = nullptr);

  QString SetName() const;
  // The folder Save As starts in (the image folder, or where the user saved
  // last), as SaveStartFolder picks it. After a save, the folder saved into.
  void SetSaveFolder(const QString& folder) { saveFolder_ = folder; }
  QString SaveFolder() const { return saveFolder_; }
  // Writes the list in a format to a file; false when it cannot be written.
  bool SaveAs(const QString& path, ContentsFormat format) const;
  // Paints the labels of the set (or the plain list) onto a printer's pages;
  // with outlines, each label's edge too, for a test print on plain paper
  // held against a sheet of labels.
  void PrintLabels(QPrinter& printer, const LabelTemplate& sheet, int start,
                   bool outlines = false) const;

 private:
  void AskWhereToSave();
  void AskHowToPrint();

  void ShowName();

  DisketteSet set_;
  QLineEdit* name_ = nullptr;
  QTextBrowser* list_ = nullptr;
  QString saveFolder_;
};

}  // namespace vantrel
