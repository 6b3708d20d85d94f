#pragma once

// The way back from a set: its files gathered from a folder of diskette
// images or a folder of files copied from the diskettes into a folder,
// parts joined and every file checked; or the set only checked, nothing
// written. The report says what was gathered, what is missing or damaged
// and where; it can be saved as text.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vantrel {

class HelpAccess;
class Platform;

class GatherWindow : public QDialog {
  Q_OBJECT

 public:
  // platform: the services a diskette drive is read through; without it,
  // folders only. help: where Help and F1 open the gathering topic;
  // without it, there is no Help button.
  explicit GatherWindow(Platform* platform = nullptr, QWidget* parent = nullptr,
                        HelpAccess* help = nullptr);

  // A diskette drive is given by its letter ("a:").
  enum class From { ImageFolder = 0, FilesFolder = 1, DisketteDrive = 2 };
  // What Start reads and where it writes, as the user would choose them.
  void SetFrom(From kind, const QString& folder);
  void SetList(const QString& file);
  void SetInto(const QString& folder);
  void SetCheckOnly(bool checkOnly);

  // Gathers (or checks) as Start does; false when the choices do not allow
  // it, and the report says why.
  bool Start();
  QString ReportText() const;
  // Writes the report to a file, as Save Report does; false when it
  // cannot be written.
  bool SaveReport(const QString& path) const;

  // Escape and Close stop a gathering under way; the window stays.
  void reject() override;

 private:
  void Browse(QLineEdit* field, bool folder, const QString& title);
  void AskWhereToSave();
  void Running(bool running);

  Platform* platform_ = nullptr;
  HelpAccess* help_ = nullptr;
  QComboBox* fromKind_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* list_ = nullptr;
  QLineEdit* into_ = nullptr;
  QCheckBox* checkOnly_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* step_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* save_ = nullptr;
  bool running_ = false;
  bool stopAsked_ = false;
};

}  // namespace vantrel
