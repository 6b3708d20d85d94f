/*
 * A dialog that reads a diskette set from a folder of images, a folder of copied files or a
 * diskette drive, optionally checks it against a list file this program wrote, and either gathers
 * the files into a folder or only verifies them. The constructor builds the form and connects the
 * buttons. Start validates the fields, builds the SetSource that matches the From kind, and runs
 * GatherSet to completion. The step callback pumps events while it runs, so Stop and Close can set
 * stopAsked_. Running switches the controls between the running and idle states, and the finished
 * report can be saved through AskWhereToSave.
 */
#include "app/window/GatherWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

#include "app/gather/DriveSource.h"
#include "app/gather/Gathering.h"
#include "app/window/DialogPlace.h"
#include "help/HelpAccess.h"
#include "platform/images/SetFolders.h"

namespace vantrel {

namespace {

// Q and S convert between std::string and QString through UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

GatherWindow::GatherWindow(Platform* platform, QWidget* parent, HelpAccess* help)
    : QDialog(parent), platform_(platform), help_(help) {
  setObjectName("GatherWindow");
  setWindowTitle("Gather or check a set");
  // Sized before PlaceOverParent, which centres the dialog by its width and height.
  resize(600, 520);
  PlaceOverParent(*this, parent);

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  const auto browseButton = [this](const char* name) {
    auto* button = new QPushButton("Browse...", this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
  };
  const auto label = [this](const char* caption, QWidget* buddy) {
    auto* text = new QLabel(caption, this);
    text->setBuddy(buddy);
    return text;
  };

  fromKind_ = new QComboBox(this);
  fromKind_->setObjectName("FromKind");
  fromKind_->addItem("A folder of diskette images");
  fromKind_->addItem("A folder of files copied from the diskettes");
  // The item order must follow the From enum, because SetFrom and Start convert between enum and
  // index; the drive item comes last, so leaving it out when there is no platform shifts no other
  // index.
  if (platform_ != nullptr) fromKind_->addItem("A diskette drive (its letter below)");
  grid->addWidget(label("&From:", fromKind_), row, 0);
  grid->addWidget(fromKind_, row++, 1, 1, 2);
  from_ = new QLineEdit(this);
  from_->setObjectName("FromFolder");
  from_->setAccessibleName("From folder");
  auto* fromBrowse = browseButton("FromBrowse");
  grid->addWidget(from_, row, 1);
  grid->addWidget(fromBrowse, row++, 2);

  list_ = new QLineEdit(this);
  list_->setObjectName("ListFile");
  list_->setPlaceholderText("The contents file beside the images, if there is one");
  auto* listBrowse = browseButton("ListBrowse");
  grid->addWidget(label("Set's &list:", list_), row, 0);
  grid->addWidget(list_, row, 1);
  grid->addWidget(listBrowse, row++, 2);

  into_ = new QLineEdit(this);
  into_->setObjectName("IntoFolder");
  auto* intoBrowse = browseButton("IntoBrowse");
  grid->addWidget(label("&Into:", into_), row, 0);
  grid->addWidget(into_, row, 1);
  grid->addWidget(intoBrowse, row++, 2);

  checkOnly_ = new QCheckBox("Check &only: read and verify the set, write nothing", this);
  checkOnly_->setObjectName("CheckOnly");
  grid->addWidget(checkOnly_, row++, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("Progress");
  // A per-mille range: 300 of 1200 bytes shows as 250.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  layout->addWidget(progress_);
  step_ = new QLabel(this);
  step_->setObjectName("Step");
  // Plain text, so a file name holding < or & shows as written.
  step_->setTextFormat(Qt::PlainText);
  layout->addWidget(step_);

  report_ = new QPlainTextEdit(this);
  report_->setObjectName("Report");
  report_->setReadOnly(true);
  report_->setAccessibleName("Report");
  // Long lines wrap at the window's edge; a saved report keeps its lines.
  report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(report_, 1);

  auto* buttons = new QDialogButtonBox(this);
  start_ = buttons->addButton("&Start", QDialogButtonBox::ActionRole);
  start_->setObjectName("Start");
  save_ = buttons->addButton("Save &Report...", QDialogButtonBox::ActionRole);
  save_->setObjectName("SaveReport");
  save_->setEnabled(false);
  auto* close = buttons->addButton(QDialogButtonBox::Close);
  close->setObjectName("Close");
  // None of the buttons is auto-default, so Enter in a field presses no button.
  for (QPushButton* button : {start_, save_, close}) button->setAutoDefault(false);
  layout->addWidget(buttons);
  if (help_ != nullptr) {
    // Last in the tab order, as on the main window.
    auto* helpButton = buttons->addButton(QDialogButtonBox::Help);
    helpButton->setObjectName("Help");
    helpButton->setText("&Help");
    helpButton->setAutoDefault(false);
    const auto showHelp = [this] { help_->HelpShowTopic(help::kGatheringTopic); };
    connect(helpButton, &QPushButton::clicked, this, showHelp);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, showHelp);
    setTabOrder(close, helpButton);
  }

  connect(fromBrowse, &QPushButton::clicked, this,
          [this] { Browse(from_, true, "Folder to gather from"); });
  connect(listBrowse, &QPushButton::clicked, this,
          [this] { Browse(list_, false, "The set's list (text or CSV)"); });
  connect(intoBrowse, &QPushButton::clicked, this,
          [this] { Browse(into_, true, "Folder to gather into"); });
  // Check only writes nothing, so there is no destination to choose.
  connect(checkOnly_, &QCheckBox::toggled, this, [this](bool on) { into_->setEnabled(!on); });
  // One button both starts and stops a run; while running it only raises stopAsked_, which the
  // step callback reads.
  connect(start_, &QPushButton::clicked, this, [this] {
    if (running_)
      stopAsked_ = true;
    else
      Start();
  });
  connect(save_, &QPushButton::clicked, this, [this] { AskWhereToSave(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

void GatherWindow::SetFrom(From kind, const QString& folder) {
  fromKind_->setCurrentIndex(static_cast<int>(kind));
  from_->setText(folder);
}
void GatherWindow::SetList(const QString& file) { list_->setText(file); }
void GatherWindow::SetInto(const QString& folder) { into_->setText(folder); }
void GatherWindow::SetCheckOnly(bool checkOnly) { checkOnly_->setChecked(checkOnly); }
QString GatherWindow::ReportText() const { return report_->toPlainText(); }

void GatherWindow::Browse(QLineEdit* field, bool folder, const QString& title) {
  // Opens at the home folder when the field is empty.
  const QString start = field->text().isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
                            : field->text();
  const QString chosen = folder ? QFileDialog::getExistingDirectory(this, title, start)
                                : QFileDialog::getOpenFileName(
                                      this, title, start, "Lists (*.txt *.csv);;All files (*)");
  // Nothing changes on cancel, when the dialog returns an empty name.
  if (!chosen.isEmpty()) field->setText(QDir::toNativeSeparators(chosen));
}

void GatherWindow::Running(bool running) {
  running_ = running;
  start_->setText(running ? "&Stop" : "&Start");
  // The fields Start has read stay fixed during a run; Into also stays off while Check only is
  // set.
  for (QWidget* widget : std::initializer_list<QWidget*>{fromKind_, from_, list_, checkOnly_})
    widget->setEnabled(!running);
  into_->setEnabled(!running && !checkOnly_->isChecked());
  // Save is offered only once there is a report to save.
  save_->setEnabled(!running && !report_->toPlainText().isEmpty());
}

bool GatherWindow::Start() {
  const bool checkOnly = checkOnly_->isChecked();
  // Shows the reason in the report area and turns Save off, since that text is no gathering
  // report.
  const auto refuse = [this](const QString& why) {
    report_->setPlainText(why);
    save_->setEnabled(false);
    return false;
  };
  const QString fromFolder = from_->text().trimmed();
  const bool fromDrive = fromKind_->currentIndex() == static_cast<int>(From::DisketteDrive);
  // Only a letter and a colon are accepted, as in "a:"; "a" or "a:\" is refused.
  if (fromDrive && (fromFolder.size() != 2 || !fromFolder[0].isLetter() || fromFolder[1] != ':'))
    return refuse("Give the diskette drive by its letter: a: or b:.");
  if (!fromDrive && (fromFolder.isEmpty() || !QFileInfo(fromFolder).isDir()))
    return refuse(
        "Choose the folder to gather from: " +
        (fromFolder.isEmpty() ? QString("none is chosen") : fromFolder + " is no folder") + ".");
  const QString intoFolder = into_->text().trimmed();
  // A new folder named in one that is there is made, once all else is
  // found right: the user named it to gather into.
  const QFileInfo intoInfo(intoFolder);
  // Made only when writing, when the name does not exist and is not a dangling link, and when its
  // parent is a folder: "D:/sets/new" where D:/sets exists. Only that one level is made.
  const bool makeInto = !checkOnly && !intoFolder.isEmpty() && !intoInfo.exists() &&
                        !intoInfo.isSymLink() && QFileInfo(intoInfo.absolutePath()).isDir();
  if (!checkOnly && !makeInto && (intoFolder.isEmpty() || !intoInfo.isDir()))
    return refuse(
        "Choose the folder to gather into: " +
        (intoFolder.isEmpty() ? QString("none is chosen") : intoFolder + " is no folder") +
        ". To read the set without writing anything, choose Check only.");
  std::optional<SetReference> reference;
  // The list is optional; once given, it must be readable and must parse.
  if (const QString listFile = list_->text().trimmed(); !listFile.isEmpty()) {
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
      return refuse("The set's list " + listFile + " cannot be read: " + file.errorString() + ".");
    const QByteArray bytes = file.readAll();
    reference = ReadSetReference(bytes.toStdString());
    if (!reference)
      return refuse(listFile +
                    " is not a list of a set that this program wrote (the text or CSV list).");
  }

  // Made only after every check and the list have passed, so a refusal leaves no new empty folder
  // behind.
  if (makeInto && !QDir().mkdir(intoFolder))
    return refuse("The folder " + intoFolder + " could not be made to gather into.");

  std::unique_ptr<SetSource> source;
  std::unique_ptr<DisketteReader> reader;
  if (fromDrive) {
    // Lower-cased with a backslash added: "A:" reads from "a:\".
    const std::string drive = S(fromFolder.toLower());
    reader = std::make_unique<PlatformDisketteReader>(*platform_, drive + "\\");
    // source is declared after reader, so it is destroyed first.
    source = std::make_unique<DriveSource>(*reader, drive);
  } else if (fromKind_->currentIndex() == static_cast<int>(From::ImageFolder))
    source = std::make_unique<ImageFolderSource>(S(fromFolder));
  else
    source = std::make_unique<FilesFolderSource>(S(fromFolder));
  // Built even under Check only, but passed to GatherSet only when writing (nullptr otherwise).
  IntoFolder into(S(intoFolder));

  report_->clear();
  stopAsked_ = false;
  // After the report is cleared, so Running finds it empty and leaves Save off.
  Running(true);
  progress_->setValue(0);
  const GatherReport report = GatherSet(
      *source, std::move(reference), checkOnly ? nullptr : &into, [this](const GatherStep& step) {
        step_->setText(Q("Reading " + step.file + " from " + step.diskette));
        // Guarded so a zero total divides nothing.
        if (step.bytesTotal > 0)
          progress_->setValue(static_cast<int>(1000 * step.bytesDone / step.bytesTotal));
        // Lets Stop, Close and repaints through during the run; returning false asks GatherSet to
        // stop.
        QApplication::processEvents();
        return !stopAsked_;
      });
  // Full even when stopped: the run is over either way.
  progress_->setValue(1000);
  step_->setText(report.stopped     ? "Stopped."
                 : report.AllWell() ? "Done: the set is whole."
                                    : "Done: the set is not whole; the report says what is wrong.");
  report_->setPlainText(Q(GatherReportText(report)));
  Running(false);
  return true;
}

void GatherWindow::reject() {
  // Close and Escape during a run ask it to stop rather than close the dialog under it.
  if (running_)
    stopAsked_ = true;
  else
    QDialog::reject();
}

bool GatherWindow::SaveReport(const QString& path) const {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(report_->toPlainText().toUtf8());
  return file.commit();
}

void GatherWindow::AskWhereToSave() {
  // Offered in the Into folder, or in Documents when none is given.
  const QString start =
      QDir(into_->text().isEmpty()
               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
               : into_->text())
          .filePath("Gathering report.txt");
  const QString path =
      QFileDialog::getSaveFileName(this, "Save the report", start, "Text (*.txt);;All files (*)");
  if (path.isEmpty()) return;
  if (!SaveReport(path))
    QMessageBox::warning(this, "Save the report", "The report could not be written to " + path);
}

}  // namespace vantrel
