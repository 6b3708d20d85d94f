#include "app/window/MainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/window/CachedPanelStyle.h"
#include "app/window/DirectoryTreeView.h"
#include "app/window/DriveSelector.h"
#include "app/window/DriveText.h"
#include "app/window/GatherWindow.h"
#include "app/window/ImageFolderDialogs.h"
#include "app/window/MainFormLayout.h"
#include "app/window/NameListModel.h"
#include "app/window/NameListView.h"
#include "app/window/SetContentsWindow.h"
#include "app/window/TypingLimit.h"
#include "platform/Platform.h"

// Resources compiled into a static library are kept only when named.
static void InitVantrelResources() { Q_INIT_RESOURCE(vantrel); }

namespace vantrel {

namespace {

using namespace layout;

constexpr char kImagesEntry[] = "Diskette images...";

// The working directory, or else the first drive's current directory.
std::string StartDirectory(Platform& platform, const PathTranslation& paths) {
  if (auto here = paths.toDos(QDir::currentPath().toStdString())) return *here;
  const std::vector<DriveEntry> drives = platform.Drives();
  if (drives.empty()) return {};
  return platform.DriveCurrentDirectory(drives.front().text).value_or(std::string());
}

}  // namespace

MainForm::MainForm(Platform& platform, PathTranslation paths, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      platform_(platform),
      paths_(std::move(paths)) {
  InitVantrelResources();
  setObjectName("MainForm");
  SetWindowLook(*this);

  logic_ = std::make_unique<MainFormLogic>(*this, platform_);
  BuildControls();
  SetTabOrder();

  const std::string start = StartDirectory(platform_, paths_);
  FillDriveSelectors(DriveOf(start), DriveOf(start));
  // Nothing is scanned at start: the tree is placed without raising Change,
  // and opened, so that the user sees where to go from here.
  if (sourceDir_->MoveTo(start)) {
    sourceDirPath_ = sourceDir_->CurrentDosPath().value_or(start);
    sourceDir_->OpenCurrentAtTop();
  }
}

MainForm::~MainForm() = default;

void MainForm::BuildControls() {
  const auto place = [](QWidget* widget, const Place& where) { Put(*widget, where); };

  AddCaptionsAndLines(*this);

  sourceDrive_ = new DriveSelector(this);
  place(sourceDrive_, {"SourceDrive", 240, 360, 2292, 288});
  destDrive_ = new DriveSelector(this);
  place(destDrive_, {"DestDrive", 2760, 360, 2292, 288});

  sourceDir_ = new DirectoryTreeView(paths_, this);
  place(sourceDir_, {"SourceDir", 240, 1080, 2292, 1752});
  sourceDir_->onUserMove = [this] { OnTreeCurrentChanged(); };

  validFilesModel_ = new NameListModel(this);
  validFiles_ = new NameListView(this);
  place(validFiles_, {"ValidFiles", 240, 3240, 2292, 1584});
  validFiles_->setModel(validFilesModel_);
  validFiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  fileMask_ = new QLineEdit("*.*", this);
  place(fileMask_, {"FileMask", 2760, 1080, 2292, 288});
  connect(fileMask_, &QLineEdit::textChanged, this, [this] {
    if (running_) {
      sourceWaits_ = true;
      return;
    }
    logic_->FileMaskChange();
  });

  eraseFiles_ = new QCheckBox("Erase Source Files?", this);
  place(eraseFiles_, {"EraseFiles", 2760, 1680, 2412, 252});

  splitFiles_ = new QCheckBox("Split Larger Files?", this);
  place(splitFiles_, {"SplitFiles", 2760, 1980, 2412, 252});
  connect(splitFiles_, &QCheckBox::toggled, this, [this] {
    if (running_) {
      sourceWaits_ = true;
      return;
    }
    logic_->SplitFilesChange();
  });

  auto greyField = [this, &place](const Place& where, bool readOnly) {
    auto* field = new QLineEdit("0", this);
    place(field, where);
    field->setReadOnly(readOnly);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, kLightGrey);
    field->setPalette(colours);
    return field;
  };
  filesToCopy_ = greyField({"FilesToCopy", 2760, 3840, 732, 288}, true);
  copiedFiles_ = greyField({"CopiedFiles", 2760, 4560, 732, 288}, true);
  diskNumber_ = greyField({"DiskNumber", 4440, 3840, 732, 288}, true);
  percent_ = greyField({"Percent", 4440, 4560, 732, 288}, false);
  bytesLeft_ = greyField({"BytesLeft", 5880, 3840, 1452, 288}, true);
  bytesLeft_->setValidator(new TypingLimit(10, bytesLeft_));
  // Made after the fields, so that it goes after them when the window goes.
  auto* fieldStyle = new CachedPanelStyle;
  fieldStyle->setParent(this);
  for (QLineEdit* field : {filesToCopy_, copiedFiles_, diskNumber_, percent_, bytesLeft_}) {
    field->setStyle(fieldStyle);
  }

  auto button = [this, &place](const Place& where, const char* caption) {
    auto* pushButton = new QPushButton(caption, this);
    place(pushButton, where);
    // Enter and Escape press no button.
    pushButton->setAutoDefault(false);
    pushButton->setDefault(false);
    return pushButton;
  };
  auto* startIt = button({"StartIt", 5520, 240, 1812, 372}, "&Ok");
  auto* theAction = button({"TheAction", 5520, 1320, 1812, 372}, "&Close");
  auto* helpButton = button({"HelpButton", 5520, 2400, 1812, 372}, "&Help");
  connect(startIt, &QPushButton::clicked, this, [this] { StartItClick(); });
  connect(theAction, &QPushButton::clicked, this, [this] { close(); });
  connect(helpButton, &QPushButton::clicked, this, [this] { logic_->HelpButtonClick(); });
  // The last run's set, between Close and Help, hidden until there is one.
  contents_ = button({"ContentsButton", 5520, 1860, 1812, 372}, "Co&ntents...");
  contents_->hide();
  connect(contents_, &QPushButton::clicked, this, [this] {
    if (lastSet_) ShowSetContents(*lastSet_);
  });
  // The way back from a set, in the free place between Ok and Close.
  gather_ = button({"GatherButton", 5520, 780, 1812, 372}, "&Gather...");
  connect(gather_, &QPushButton::clicked, this, [this] {
    GatherWindow window(&platform_, this, &logic_->Help());
    window.exec();
  });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [this] { logic_->HelpButtonClick(); });

  AddIcon(*this);

  connect(sourceDrive_, &QComboBox::currentIndexChanged, this, [this] {
    if (running_) {
      sourceWaits_ = true;
      return;
    }
    logic_->SourceDriveChange();
  });
  // Raised by the user's choice only, never by the program's.
  connect(destDrive_, &QComboBox::activated, this, [this] { destChosen_ = true; });
  // A drive of diskette images of another size lists up to another size.
  connect(destDrive_, &QComboBox::currentIndexChanged, this, [this] {
    if (running_) return;
    logic_->DestDriveChange();
  });

  NameControlsByTheirCaptions();
}

void MainForm::NameControlsByTheirCaptions() {
  // A screen reader names each field by the caption beside it, without the
  // colon. The captions hold no "&", so being a buddy gives no label an
  // access key. Buttons and the check box are named by their own captions.
  // Qt on Linux names a drop-down list by the item it shows; the drive
  // selectors' captions reach the screen reader as their labels (buddies).
  for (const Caption& caption : kLabels) {
    if (!caption.names) continue;
    auto* label = findChild<QLabel*>(caption.place.name, Qt::FindDirectChildrenOnly);
    auto* control = findChild<QWidget*>(caption.names, Qt::FindDirectChildrenOnly);
    label->setBuddy(control);
    QString name = label->text();
    if (name.endsWith(':')) name.chop(1);
    control->setAccessibleName(name);
  }
}

void MainForm::SetTabOrder() {
  QWidget* previous = nullptr;
  for (const char* name : kTabOrder) {
    auto* widget = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
}

void MainForm::FillDriveSelectors(const std::string& sourceDrive, const std::string& destDrive) {
  const QSignalBlocker blockSource(sourceDrive_);
  const QSignalBlocker blockDest(destDrive_);
  DriveSelector::Lists lists = DriveSelector::ListsOf(platform_.Drives());
  if (useImageFolder_) lists.destinations.push_back({kImagesEntry, DriveSelector::kImagesEntry});
  sourceDrive_->Show(lists.sources);
  destDrive_->Show(lists.destinations);
  sourceDrive_->setCurrentIndex(std::max(sourceDrive_->IndexOfDrive(sourceDrive), 0));
  // Copies go to diskettes: until the user picks a destination, it is the
  // first diskette drive there is. A run keeps the one it started with.
  const bool toDiskette =
      !destChosen_ && !running_ && !IsDisketteDrive(destDrive) && !lists.firstDiskette.empty();
  destDrive_->setCurrentIndex(
      std::max(destDrive_->IndexOfDrive(toDiskette ? lists.firstDiskette : destDrive), 0));
  destDrive_->KeepCurrent();
}

void MainForm::StartItClick() {
  // The run owns the file table, the source and the destination from Ok to
  // its summary: what changes in the window meanwhile waits until it is over.
  running_ = true;
  // A gathering would read the drives the run writes to, and its window
  // would hold the run until closed: it waits for the run's end.
  gather_->setEnabled(false);
  logic_->StartItClick();
  gather_->setEnabled(true);
  running_ = false;
  CatchUpAfterRun();
}

// The window catches up once with what changed while a run held it: the
// drive list, and a source directory that moved, went or was left by the
// tree, or a mask that changed.
void MainForm::CatchUpAfterRun() {
  const bool sourceWaited = std::exchange(sourceWaits_, false);
  const std::optional<std::string> before = std::exchange(sourceBeforeRun_, std::nullopt);
  if (before) {
    FillDriveSelectors(DriveOf(*before), DriveOf(destDrive_->currentText().toStdString()));
  }
  if (!sourceWaited) {
    if (before) FollowSourceVolume(*before);
    return;
  }
  // The directory, where it still is; else where the tree went from it, or
  // the drive's own directory.
  if (!SourceDirStillThere() || !sourceDir_->MoveTo(sourceDirPath_)) {
    const std::optional<std::string> moved = sourceDir_->CurrentDosPath();
    if (!moved || DriveOf(*moved) != DriveOf(SourceDriveText())) {
      if (const auto directory = platform_.DriveCurrentDirectory(SourceDriveText()))
        sourceDir_->MoveTo(*directory);
    }
  }
  if (sourceDir_->Drive() == DriveOf(SourceDriveText())) {
    if (const auto moved = sourceDir_->CurrentDosPath()) sourceDirPath_ = *moved;
  }
  logic_->SourceDirChange();
}

void MainForm::DrivesChanged() {
  const std::string sourceBefore = SourceDriveText();
  FillDriveSelectors(DriveOf(sourceBefore), DriveOf(destDrive_->currentText().toStdString()));
  // The run works from the file table of the scan before it: the source is
  // looked at again once the run is over.
  if (running_) {
    if (!sourceBeforeRun_) sourceBeforeRun_ = sourceBefore;
    return;
  }
  FollowSourceVolume(sourceBefore);
}

void MainForm::FollowSourceVolume(const std::string& sourceDriveBefore) {
  const std::string now = SourceDriveText();
  const bool directoryThere = SourceDirStillThere();
  if (now == sourceDriveBefore && directoryThere) return;
  // The volume under the source drive went away, came back or moved, or the
  // directory is gone: the tree follows where it can, and the list shows
  // what is there now.
  if (!directoryThere || !sourceDir_->MoveTo(sourceDirPath_)) {
    if (const auto directory = platform_.DriveCurrentDirectory(now)) sourceDir_->MoveTo(*directory);
  }
  if (sourceDir_->Drive() == DriveOf(now)) {
    if (const auto moved = sourceDir_->CurrentDosPath()) sourceDirPath_ = *moved;
  }
  logic_->SourceDirChange();
}

bool MainForm::SourceDirStillThere() const {
  const auto native = paths_.toNative(sourceDirPath_);
  return native && QFileInfo(QString::fromStdString(*native)).isDir();
}

void MainForm::OnTreeCurrentChanged() {
  // The tree follows a directory moved or deleted during a run; the run
  // keeps the files it was given.
  if (running_) {
    sourceWaits_ = true;
    return;
  }
  const auto path = sourceDir_->CurrentDosPath();
  if (!path || *path == sourceDirPath_) return;
  sourceDirPath_ = *path;
  logic_->SourceDirChange();
}

void MainForm::LoadAndShow() {
  logic_->Load();
  show();
  raise();
  activateWindow();
  sourceDrive_->setFocus(Qt::OtherFocusReason);
}

QLineEdit* MainForm::FieldEdit(Field field) const {
  switch (field) {
    case Field::FilesToCopy:
      return filesToCopy_;
    case Field::CopiedFiles:
      return copiedFiles_;
    case Field::DiskNumber:
      return diskNumber_;
    case Field::BytesLeft:
      return bytesLeft_;
    case Field::Percent:
      return percent_;
  }
  return filesToCopy_;
}

std::string MainForm::Text(Field field) const { return FieldEdit(field)->text().toStdString(); }

void MainForm::SetText(Field field, const std::string& text) {
  QLineEdit* edit = FieldEdit(field);
  const QString shown = QString::fromStdString(text);
  // The same text again changes nothing the user sees; setting it would lay
  // the text out anew.
  if (edit->text() != shown) edit->setText(shown);
}

void MainForm::Repaint(Field field) { FieldEdit(field)->repaint(); }

void MainForm::ClearValidFiles() { validFilesModel_->setStringList({}); }

void MainForm::AddValidFiles(const std::vector<std::string>& names) {
  validFilesModel_->AddNames(names);
}

int MainForm::ValidFilesCount() const { return validFilesModel_->rowCount(); }

std::string MainForm::SourceDriveText() const { return sourceDrive_->currentText().toStdString(); }

void MainForm::SetSourceDriveText(const std::string& driveText) {
  const QSignalBlocker block(sourceDrive_);
  const int at = sourceDrive_->IndexOfDrive(DriveOf(driveText));
  if (at >= 0) sourceDrive_->setCurrentIndex(at);
}

std::string MainForm::SourceDirPath() const { return sourceDirPath_; }

void MainForm::SetSourceDirPath(const std::string& path) {
  if (!sourceDir_->MoveTo(path)) return;
  const std::string moved = sourceDir_->CurrentDosPath().value_or(path);
  if (moved == sourceDirPath_) return;
  sourceDirPath_ = moved;
  logic_->SourceDirChange();
}

std::string MainForm::FileMaskText() const { return fileMask_->text().toStdString(); }

std::string MainForm::DestDriveText() const {
  // Asked of the platform now, so that a prompt names the drive as it is at
  // this moment ("a: [no diskette]"), also before the selector caught up.
  const std::string drive = DriveOf(destDrive_->currentText().toStdString());
  for (const DriveEntry& entry : platform_.Drives()) {
    if (DriveOf(entry.text) == drive) return entry.text;
  }
  return destDrive_->currentText().toStdString();
}

bool MainForm::EraseFilesChecked() const { return eraseFiles_->isChecked(); }

bool MainForm::SplitFilesChecked() const { return splitFiles_->isChecked(); }

std::uint32_t MainForm::WindowHandle() const { return static_cast<std::uint32_t>(winId()); }

void MainForm::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

void MainForm::OfferSetContents(std::shared_ptr<const DisketteSet> set) {
  lastSet_ = std::move(set);
  contents_->setVisible(lastSet_ != nullptr);
}

void MainForm::ShowSetContents(const DisketteSet& set) {
  SetContentsWindow window(set, this);
  window.SetSaveFolder(contentsFolder_);
  window.exec();
  contentsFolder_ = window.SaveFolder();
  // The name given stays with the set the window is opened for again.
  if (lastSet_ && lastSet_->made == set.made && window.SetName().toStdString() != set.name) {
    auto renamed = std::make_shared<DisketteSet>(*lastSet_);
    renamed->name = window.SetName().toStdString();
    lastSet_ = std::move(renamed);
  }
}

void MainForm::OfferImageFolders(ImageFolderUse useFolder) {
  useImageFolder_ = std::move(useFolder);
  if (!chooseImageFolder) chooseImageFolder = [this] { return AskImageFolder(this); };
  if (!chooseImageSize) chooseImageSize = [this] { return AskImageSize(this); };
  destDrive_->AddImagesEntry(kImagesEntry);
  connect(destDrive_, &QComboBox::activated, this,
          [this](int index) { OnDestinationActivated(index); });
}

void MainForm::OnDestinationActivated(int index) {
  if (destDrive_->KindAt(index) != DriveSelector::kImagesEntry) return;
  const auto putBack = [this] { destDrive_->PutBack(); };
  const std::optional<DisketteFormat> format = chooseImageSize();
  if (!format) return putBack();
  const QString folder = chooseImageFolder();
  if (folder.isEmpty()) return putBack();
  // The contents of an image set are saved beside its images unless the
  // user saved elsewhere since.
  contentsFolder_ = folder;
  const ImageRoutingPlatform::ImageFolderChoice choice =
      useImageFolder_(folder.toStdString(), *format);
  if (!choice.driveText) {
    putBack();
    platform_.MessageBox(choice.problem + ".", mb::kOkOnly + mb::kExclamation, "VANTREL 1.0");
    return;
  }
  destDrive_->SelectImageDrive(QString::fromStdString(*choice.driveText));
  // The same drive with images of another size lists up to another size.
  logic_->DestDriveChange();
}

void MainForm::closeEvent(QCloseEvent* event) {
  // The window never refuses to close.
  logic_->Unload();
  event->accept();
  Q_EMIT unloaded();
}

}  // namespace vantrel
