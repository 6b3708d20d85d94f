/*
 * A dialog over its own copy of a set. Each edit of the name field writes the name into that copy,
 * then rewrites the title and the HTML list. SaveAs and PrintLabels copy the set again and take
 * the name from the field as they run, so they use whatever it holds. Save As opens in the folder
 * SaveStartFolder picks, remembers where the user saved, and writes text, CSV or HTML. Print
 * Labels asks for a sheet, a first label and outlines in a small dialog, then paints the labels
 * through Qt's print preview.
 */
#include "app/window/SetContentsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/set/SetContentsFormats.h"
#include "app/window/DialogPlace.h"

namespace vantrel {

namespace {

// The std::string is read as UTF-8, as QString::fromStdString takes it.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The labels' own sizes: a label is read at arm's length, so no name goes
// below 7 points.
constexpr double kFilePoints = 7.5;
// For the two bold lines, the set's name and "Disk N of M".
constexpr double kTitlePoints = 10;
// Space kept clear inside each edge of a label.
constexpr double kLabelPaddingMm = 3;

}  // namespace

QString SaveStartFolder(const QString& given) {
  // A folder that is gone (an image folder removed, a stick taken out)
  // would leave the dialog in the program's working folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The given folder comes first and an empty one is skipped; the documents location can be empty
  // too. For a given "/media/stick" whose stick is gone, isDir is false and the documents folder
  // is taken.
  for (const QString& folder : {given, documents})
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QDir::homePath();
}

SetContentsWindow::SetContentsWindow(const DisketteSet& set, QWidget* parent)
    : QDialog(parent), set_(set) {
  setObjectName("SetContentsWindow");
  setWindowTitle(Q("Contents of " + set.name));
  resize(640, 480);
  PlaceOverParent(*this, parent);

  auto* layout = new QVBoxLayout(this);
  auto* nameRow = new QFormLayout;
  name_ = new QLineEdit(Q(set.name), this);
  name_->setObjectName("SetName");
  auto* nameLabel = new QLabel("Set &name:", this);
  // The buddy makes Alt+N move the focus into the name field.
  nameLabel->setBuddy(name_);
  nameRow->addRow(nameLabel, name_);
  layout->addLayout(nameRow);

  list_ = new QTextBrowser(this);
  list_->setObjectName("ContentsList");
  list_->setHtml(Q(ContentsAsHtml(set)));
  layout->addWidget(list_, 1);
  // The name is the set's: title and heading follow it as it is typed.
  connect(name_, &QLineEdit::textEdited, this, [this] { ShowName(); });

  auto* buttons = new QDialogButtonBox(this);
  auto* save = buttons->addButton("&Save As...", QDialogButtonBox::ActionRole);
  save->setObjectName("SaveAs");
  auto* print = buttons->addButton("&Print Labels...", QDialogButtonBox::ActionRole);
  print->setObjectName("PrintLabels");
  auto* close = buttons->addButton(QDialogButtonBox::Close);
  // Enter in the name field ends the name, not the window: no button is
  // the default while the field has the focus.
  for (QPushButton* button : {save, print, close}) button->setAutoDefault(false);
  layout->addWidget(buttons);
  connect(save, &QPushButton::clicked, this, [this] { AskWhereToSave(); });
  connect(print, &QPushButton::clicked, this, [this] { AskHowToPrint(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The focus starts on Close, so a keystroke does not at once edit the name.
  close->setFocus();
}

QString SetContentsWindow::SetName() const { return name_->text(); }

void SetContentsWindow::ShowName() {
  // The copy takes the name first, so the HTML below shows it.
  set_.name = SetName().toStdString();
  setWindowTitle(Q("Contents of " + set_.name));
  // Replacing the HTML can move the view back to the top; the position read here is restored after
  // the new text is in.
  const int scrolled = list_->verticalScrollBar()->value();
  list_->setHtml(Q(ContentsAsHtml(set_)));
  list_->verticalScrollBar()->setValue(scrolled);
}

bool SetContentsWindow::SaveAs(const QString& path, ContentsFormat format) const {
  // A copy, since the method is const; the field's text can differ from set_.name when it was set
  // without a user edit.
  DisketteSet named = set_;
  named.name = SetName().toStdString();
  // Any format other than DosText and Csv gives HTML.
  const std::string text = format == ContentsFormat::DosText ? ContentsAsText(named)
                           : format == ContentsFormat::Csv   ? ContentsAsCsv(named)
                                                             : ContentsAsHtml(named);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The write's result goes unchecked here; commit returns false when a write before it failed.
  file.write(text.data(), static_cast<qint64>(text.size()));
  return file.commit();
}

void SetContentsWindow::AskWhereToSave() {
  const QString dos = "Text for DOS, code page 437 (*.TXT)";
  const QString csv = "Comma-separated values (*.csv)";
  const QString html = "Web page, for printing (*.html)";
  // Starting on the DOS filter makes it the one shown first; the dialog writes the filter the user
  // picks back into it.
  QString chosen = dos;
  const QString path = QFileDialog::getSaveFileName(this, "Save the contents as",
                                                    SaveStartFolder(saveFolder_) + "/CONTENTS.TXT",
                                                    dos + ";;" + csv + ";;" + html, &chosen);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  // The folder is remembered before the file is written, so the next Save As starts there even
  // after a failed save.
  saveFolder_ = QFileInfo(path).absolutePath();
  // The filter text picks the format; anything not matched is DOS text.
  const ContentsFormat format = chosen == csv    ? ContentsFormat::Csv
                                : chosen == html ? ContentsFormat::Html
                                                 : ContentsFormat::DosText;
  if (!SaveAs(path, format))
    QMessageBox::warning(this, windowTitle(), "The contents could not be saved as " + path + ".");
}

void SetContentsWindow::AskHowToPrint() {
  QDialog options(this);
  options.setWindowTitle("Print Labels");
  auto* form = new QFormLayout(&options);
  auto* sheets = new QComboBox(&options);
  for (const LabelTemplate& sheet : LabelTemplates()) sheets->addItem(Q(sheet.name));
  auto* start = new QSpinBox(&options);
  // The range first follows the first template, since the combo box opens on it.
  start->setRange(1, LabelTemplates().front().PerSheet());
  const auto followSheet = [&] {
    const LabelTemplate& sheet = LabelTemplates()[static_cast<std::size_t>(sheets->currentIndex())];
    // A plain list has no label positions, so a start label means nothing there.
    start->setEnabled(!sheet.plainList);
    // At least 1, so the range stays valid should a template count no labels.
    start->setMaximum(std::max(1, sheet.PerSheet()));
  };
  connect(sheets, &QComboBox::currentIndexChanged, &options, followSheet);
  form->addRow("&Labels:", sheets);
  form->addRow("&Start at label (for a sheet already used):", start);
  auto* outlines = new QCheckBox("&Outlines, for a test print on plain paper", &options);
  form->addRow(outlines);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &options);
  // Preview is the default, so Enter in the small dialog opens the preview.
  buttons->addButton("Pre&view...", QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, &options, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &options, &QDialog::reject);
  form->addRow(buttons);
  if (options.exec() != QDialog::Accepted) return;

  // start and outlines belong to options, which lives until this method returns, so the preview's
  // handler can read them by reference.
  const LabelTemplate sheet = LabelTemplates()[static_cast<std::size_t>(sheets->currentIndex())];
  QPrinter printer(QPrinter::HighResolution);
  // The preview leads on to the print dialog, which offers a PDF file too.
  QPrintPreviewDialog preview(&printer, this);
  // The preview can ask for its pages again, such as after a change of page setup; each call
  // paints them all anew.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* shown) {
    PrintLabels(*shown, sheet, start->value(), outlines->isChecked());
  });
  preview.exec();
}

void SetContentsWindow::PrintLabels(QPrinter& printer, const LabelTemplate& sheet, int start,
                                    bool outlines) const {
  DisketteSet named = set_;
  named.name = SetName().toStdString();
  if (sheet.plainList) {
    // The plain list is laid out and split into pages by the text document itself.
    printer.setPageSize(QPageSize(QPageSize::A4));
    QTextDocument list;
    list.setHtml(Q(ContentsAsHtml(named)));
    list.print(&printer);
    return;
  }
  printer.setPageSize(QPageSize(sheet.letter ? QPageSize::Letter : QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  // With the full page, the painter's origin is the paper's corner, so label places measured from
  // the sheet's edge need no margin taken off.
  printer.setFullPage(true);
  QPainter painter;
  // No painting when the printer cannot be opened.
  if (!painter.begin(&printer)) return;
  // The resolution is in dots per inch; at 1200 dpi a millimetre is about 47.2 dots, so the 3 mm
  // padding is about 141.7 dots.
  const double dotsPerMm = printer.resolution() / 25.4;
  const auto mm = [&](double value) { return value * dotsPerMm; };
  const int total = static_cast<int>(named.diskettes.size());
  // Every label's edge on the sheet, dashed, for a test print.
  const auto outline = [&] {
    if (!outlines) return;
    painter.setPen(QPen(Qt::gray, 0, Qt::DashLine));
    for (int row = 0; row < sheet.rows; ++row)
      for (int column = 0; column < sheet.columns; ++column)
        painter.drawRect(QRectF(mm(sheet.left + column * sheet.pitchX),
                                mm(sheet.top + row * sheet.pitchY), mm(sheet.width),
                                mm(sheet.height)));
    painter.setPen(QPen(Qt::black));
  };
  // The first page gets its outlines before any label is drawn on it.
  outline();
  int sheetNow = 0;
  for (int index = 0; index < total; ++index) {
    const SetDiskette& diskette = named.diskettes[static_cast<std::size_t>(index)];
    const LabelSlot slot = SlotOf(sheet, start, index);
    // A loop, not one newPage, so a label that starts a later sheet has every page before it added
    // and outlined.
    while (sheetNow < slot.sheet) {
      printer.newPage();
      ++sheetNow;
      outline();
    }
    // Column and row step by the pitch from the sheet's first label: with left 10 mm, pitchX 70 mm
    // and column 2, the label starts 150 mm from the edge.
    const QRectF label(mm(sheet.left + slot.column * sheet.pitchX),
                       mm(sheet.top + slot.row * sheet.pitchY), mm(sheet.width), mm(sheet.height));
    const QRectF inside = label.adjusted(mm(kLabelPaddingMm), mm(kLabelPaddingMm),
                                         -mm(kLabelPaddingMm), -mm(kLabelPaddingMm));
    double y = inside.top();
    // Each line is cut with an ellipsis at the label's width and moves y down by its font's
    // height.
    const auto line = [&](const QString& text, double points, bool bold) {
      QFont font("Liberation Sans");
      font.setPointSizeF(points);
      font.setBold(bold);
      painter.setFont(font);
      const QFontMetricsF metrics(font, &printer);
      painter.drawText(QRectF(inside.left(), y, inside.width(), metrics.height()),
                       Qt::AlignLeft | Qt::AlignTop,
                       metrics.elidedText(text, Qt::ElideRight, inside.width()));
      y += metrics.height();
    };
    line(Q(named.name), kTitlePoints, true);
    line(Q("Disk " + std::to_string(diskette.number) + " of " + std::to_string(total)),
         kTitlePoints, true);
    // Only the first ten characters of the date text are printed.
    line(Q(SetDateText(named.made).substr(0, 10)), kFilePoints, false);
    y += mm(1);
    painter.drawLine(QPointF(inside.left(), y), QPointF(inside.right(), y));
    y += mm(1);
    QFont small("Liberation Sans");
    small.setPointSizeF(kFilePoints);
    const double lineHeight = QFontMetricsF(small, &printer).height();
    const int room = static_cast<int>((inside.bottom() - y) / lineHeight);
    for (const std::string& name : LabelFileLines(diskette, room))
      line(Q(name), kFilePoints, false);
  }
  // Ending the painter finishes the last page.
  painter.end();
}

}  // namespace vantrel
