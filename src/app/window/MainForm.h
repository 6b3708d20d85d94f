#pragma once

// The program's one window: builds its controls at their places, and forwards
// every event to MainFormLogic, which does the work. The window itself only
// shows what the logic writes and hands back what the user chose.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFormView.h"
#include "app/form/MainFormLogic.h"
#include "app/window/PathTranslation.h"
#include "platform/images/ImageRoutingPlatform.h"

class QCheckBox;
class QLineEdit;
class QListView;
class QPushButton;

namespace vantrel {

class DirectoryTreeView;
class DriveSelector;
class NameListModel;
class Platform;

class MainForm : public QWidget, public MainFormView {
  Q_OBJECT

 public:
  // The drive selectors list platform.Drives(). The source drive and the
  // directory tree start at the working directory, the tree opened there;
  // the destination starts on the first diskette drive, else on the
  // working directory's drive.
  MainForm(Platform& platform, PathTranslation paths, QWidget* parent = nullptr);
  ~MainForm() override;

  // Load, then show the window with the focus on the source drive.
  void LoadAndShow();

  MainFormLogic& Logic() { return *logic_; }

  // The machine's drives changed: both selectors show them as they are now
  // and keep their letters. A destination the user never picked moves to a
  // diskette drive that appeared. The source is scanned again only when the
  // volume under its drive changed or its directory went away.
  void DrivesChanged();
  // Adds "Diskette images..." after the destination drives. Choosing it asks
  // for the size of the images (chooseImageSize) and a folder
  // (chooseImageFolder), hands both to useFolder and selects the drive that
  // gives; choosing it again picks another size and folder; cancelling
  // either puts the selector back. The source selector never offers that
  // drive.
  using ImageFolderUse = std::function<ImageRoutingPlatform::ImageFolderChoice(
      const std::string& nativeFolder, const DisketteFormat& format)>;
  void OfferImageFolders(ImageFolderUse useFolder);
  // The folder chooser: Qt's standard one unless a test sets another; an
  // empty text is a cancel.
  std::function<QString()> chooseImageFolder;
  // The size chooser: a list of the common diskette sizes, 1.44 MB first
  // chosen, unless a test sets another; nothing is a cancel.
  std::function<std::optional<DisketteFormat>()> chooseImageSize;

  // MainFormView
  std::string Text(Field field) const override;
  void SetText(Field field, const std::string& text) override;
  void Repaint(Field field) override;
  void ClearValidFiles() override;
  void AddValidFiles(const std::vector<std::string>& names) override;
  int ValidFilesCount() const override;
  std::string SourceDriveText() const override;
  void SetSourceDriveText(const std::string& driveText) override;
  std::string SourceDirPath() const override;
  void SetSourceDirPath(const std::string& path) override;
  std::string FileMaskText() const override;
  std::string DestDriveText() const override;
  bool EraseFilesChecked() const override;
  bool SplitFilesChecked() const override;
  std::uint32_t WindowHandle() const override;
  void ShowAndRaise() override;
  void OfferSetContents(std::shared_ptr<const DisketteSet> set) override;
  void ShowSetContents(const DisketteSet& set) override;

 Q_SIGNALS:
  // The window has unloaded; the program ends.
  void unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void NameControlsByTheirCaptions();
  void SetTabOrder();
  // Fills both drive selectors from the platform's drives and puts them on
  // these drives ("c:"); the one place that lists drives in them.
  void FillDriveSelectors(const std::string& sourceDrive, const std::string& destDrive);
  void FollowSourceVolume(const std::string& sourceDriveBefore);
  void StartItClick();
  void CatchUpAfterRun();
  bool SourceDirStillThere() const;
  void OnTreeCurrentChanged();
  QLineEdit* FieldEdit(Field field) const;
  void OnDestinationActivated(int index);

  Platform& platform_;
  PathTranslation paths_;
  std::unique_ptr<MainFormLogic> logic_;

  DriveSelector* sourceDrive_ = nullptr;
  DriveSelector* destDrive_ = nullptr;
  DirectoryTreeView* sourceDir_ = nullptr;
  QLineEdit* fileMask_ = nullptr;
  QListView* validFiles_ = nullptr;
  NameListModel* validFilesModel_ = nullptr;
  QCheckBox* eraseFiles_ = nullptr;
  QCheckBox* splitFiles_ = nullptr;
  QLineEdit* filesToCopy_ = nullptr;
  QLineEdit* copiedFiles_ = nullptr;
  QLineEdit* diskNumber_ = nullptr;
  QLineEdit* bytesLeft_ = nullptr;
  QLineEdit* percent_ = nullptr;
  QPushButton* contents_ = nullptr;             // shown while there is a last run's set
  QPushButton* gather_ = nullptr;               // off while a run holds the drives
  std::shared_ptr<const DisketteSet> lastSet_;  // the set the last run made
  QString contentsFolder_;                      // where the contents window's Save As starts

  std::string sourceDirPath_;  // the directory selector's path, DOS-style
  bool destChosen_ = false;    // the user picked the destination: it stays where put
  bool running_ = false;       // a copy run holds the window
  std::optional<std::string> sourceBeforeRun_;  // the source drive's text when a run saw a change
  bool sourceWaits_ = false;  // the tree, the mask or the source drive changed during a run
  ImageFolderUse useImageFolder_;
};

}  // namespace vantrel
