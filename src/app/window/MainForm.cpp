#include "app/window/MainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QValidator>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "app/window/GatherWindow.h"
#include "app/window/SetContentsWindow.h"
#include "platform/Platform.h"

// Resources compiled into a static library are kept only when named.
static void InitVantrelResources() { Q_INIT_RESOURCE(vantrel); }

namespace vantrel {

namespace {

constexpr char kImagesEntry[] = "Diskette images...";
// Marks the destination items that are no volume: the entry and the image drive.
constexpr int kItemKindRole = Qt::UserRole;
constexpr int kImagesEntryItem = 1;
constexpr int kImageDriveItem = 2;

// The layout is measured in twips; the screen has 15 of them to a pixel.
constexpr int Px(int twips) { return (twips * 2 + 15) / 30; }

constexpr QColor kLightGrey(192, 192, 192);

struct Place {
  const char* name;
  int left, top, width, height;  // twips
};

QRect PixelRect(const Place& place) {
  return {Px(place.left), Px(place.top), Px(place.width), Px(place.height)};
}

struct Caption {
  Place place;
  const char* text;
  const char* names;  // the control the caption labels; nullptr for a heading or a unit
};

constexpr std::array kLabels = {
    Caption{{"Label2", 240, 120, 972, 192}, "Source Drive:", "SourceDrive"},
    Caption{{"Label4", 240, 840, 1236, 192}, "Source Directory:", "SourceDir"},
    Caption{{"Label6", 240, 3000, 792, 192}, "Valid Files:", "ValidFiles"},
    Caption{{"Label3", 2760, 120, 1260, 192}, "Destination Drive:", "DestDrive"},
    Caption{{"Label5", 2760, 840, 732, 192}, "File Mask:", "FileMask"},
    Caption{{"Label12", 2760, 3120, 1212, 252}, "Summary:", nullptr},
    Caption{{"Label9", 2760, 3600, 792, 192}, "Total Files:", "FilesToCopy"},
    Caption{{"Label10", 2760, 4320, 948, 192}, "Files Copied:", "CopiedFiles"},
    Caption{{"Label8", 4440, 3600, 492, 192}, "Disk #:", "DiskNumber"},
    Caption{{"Label11", 4440, 4320, 1020, 192}, "Percent Used:", "Percent"},
    Caption{{"Label13", 5280, 4560, 144, 192}, "%", nullptr},
    Caption{{"Label7", 5880, 3600, 1524, 192}, "Bytes On Destination:", "BytesLeft"},
};

// Lines: from (left, top) to (left + width, top + height), one of them 0.
constexpr std::array kLines = {
    Place{"Line1", 2640, 120, 0, 4800},
    Place{"Line2", 2640, 3000, 4680, 0},
    Place{"Line3", 5280, 120, 0, 2880},
};

// A typing limit that leaves the program's own texts whole; QLineEdit's
// maxLength would cut those too.
class TypingLimit : public QValidator {
 public:
  TypingLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int&) const override {
    return input.size() <= limit_ ? Acceptable : Invalid;
  }

 private:
  int limit_;
};

// The style of the counter fields. A run repaints a field at once for every
// number it shows, thousands of times a run; the frame and background of a
// field stay the same from one number to the next, and drawing them (rounded,
// smoothed lines) cost far more than the number itself. They are drawn once
// for each look a field takes (size, state, colours) and copied from then on;
// the text is drawn as any line edit draws it.
class CachedPanelStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || frame == nullptr || option->rect.isEmpty() ||
        painter->transform().type() > QTransform::TxTranslate || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const Look look{option->rect.size(),
                    painter->device()->devicePixelRatio(),
                    option->palette.cacheKey(),
                    static_cast<int>(option->palette.currentColorGroup()),
                    static_cast<int>(option->state),
                    static_cast<int>(option->direction),
                    frame->lineWidth,
                    frame->midLineWidth,
                    static_cast<int>(frame->features),
                    baseStyle()};
    auto cached = std::find_if(panels_.begin(), panels_.end(),
                               [&look](const Panel& panel) { return panel.look == look; });
    if (cached == panels_.end()) {
      // A handful of looks per field; a long-lived window that goes through
      // many (resizes, colour changes) keeps only the latest.
      if (panels_.size() >= kMostLooks) panels_.erase(panels_.begin());
      panels_.push_back({look, Draw(*frame, look.devicePixelRatio, widget)});
      cached = std::prev(panels_.end());
    }
    painter->drawPixmap(option->rect.topLeft(), cached->pixmap);
  }

 private:
  static constexpr std::size_t kMostLooks = 32;

  struct Look {
    QSize size;
    qreal devicePixelRatio;
    qint64 palette;
    int colourGroup, state, direction, lineWidth, midLineWidth, features;
    const QStyle* base;
    bool operator==(const Look&) const = default;
  };
  struct Panel {
    Look look;
    QPixmap pixmap;
  };

  QPixmap Draw(const QStyleOptionFrame& frame, qreal devicePixelRatio,
               const QWidget* widget) const {
    QPixmap pixmap(frame.rect.size() * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QStyleOptionFrame atOrigin = frame;
    atOrigin.rect.moveTo(0, 0);
    QPainter painter(&pixmap);
    QProxyStyle::drawPrimitive(PE_PanelLineEdit, &atOrigin, &painter, widget);
    return pixmap;
  }

  mutable std::vector<Panel> panels_;
};

// One icon for every folder and one for the drive, each looked up once:
// the icon theme is searched file by file, and the tree measures its rows
// whenever folders are read in, to keep every name whole.
class FolderIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return plain_.icon(type); }
  QIcon icon(const QFileInfo& info) const override { return info.isRoot() ? drive_ : folder_; }

 private:
  QFileIconProvider plain_;
  QIcon folder_ = plain_.icon(Folder);
  QIcon drive_ = plain_.icon(Drive);
};

// Shows one drive's directories: the drive's root as the top item, named by
// its drive text ("c:\"), and what lies under it; nothing beside it.
class DriveTreeModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  // For the folder model below: it asks for an icon whenever a row is measured.
  FolderIcons* Icons() { return &icons_; }

  void SetDrive(const QString& root, const QString& driveText) {
    root_ = root;
    driveText_ = driveText;
    invalidateFilter();
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.column() == 0 && FilePath(index) == root_) {
      return driveText_ + '\\';
    }
    // Pointing at a directory shows where it is, also where its name scrolls
    // out of the narrow box.
    if (role == Qt::ToolTipRole && index.column() == 0) {
      const QString path = DosPath(index);
      if (!path.isEmpty()) return path;
    }
    return QSortFilterProxyModel::data(index, role);
  }

  // The item's DOS-style path, such as c:\home\ann; empty for one that does
  // not lie on the drive.
  QString DosPath(const QModelIndex& index) const {
    const QString path = FilePath(index);
    if (path == root_) return driveText_ + '\\';
    const QString under = root_.endsWith('/') ? root_ : root_ + '/';
    if (!path.startsWith(under)) return {};
    QString below = path.mid(under.size());
    below.replace('/', '\\');
    return driveText_ + '\\' + below;
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const QString path = Files()->filePath(Files()->index(row, 0, parent));
    if (path == root_) return true;
    const QString under = root_.endsWith('/') ? root_ : root_ + '/';
    // Directories below the root pass; everything beside or above it does not.
    return path.startsWith(under) || under.startsWith(path.endsWith('/') ? path : path + '/');
  }

 private:
  QFileSystemModel* Files() const { return static_cast<QFileSystemModel*>(sourceModel()); }
  QString FilePath(const QModelIndex& index) const { return Files()->filePath(mapToSource(index)); }

  QString root_;
  QString driveText_;
  FolderIcons icons_;
};

DriveTreeModel* TreeModelOf(QTreeView* view) { return static_cast<DriveTreeModel*>(view->model()); }

// The directory tree of a narrow box, as a classic directory box shows it: a
// few pixels of indentation a level and every name whole, with a horizontal
// scroll bar where a name reaches past the box. Whatever brings an item into
// view (a move of the tree, a click, a key) also scrolls sideways to its name.
class DirectoryTreeView : public QTreeView {
 public:
  static constexpr int kIndentation = 8;

  explicit DirectoryTreeView(QWidget* parent) : QTreeView(parent) {
    setIndentation(kIndentation);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(ScrollPerPixel);
    // The one column is as wide as the widest name in view, not the box.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    QTreeView::scrollTo(index, hint);
    ScrollToName(index);
  }

 private:
  // Scrolls sideways as little as it takes to show the item whole, from its
  // expand mark to the end of its name, and, when it is open, the names of
  // its subfolders in view: the ones the user picks from next. Where that is
  // wider than the box, it shows from the item's start.
  void ScrollToName(const QModelIndex& index) {
    const QRect cell = visualRect(index);
    if (!cell.isValid()) return;
    // The column takes its new width when the view next lays out; the names
    // must fit now.
    resizeColumnToContents(index.column());
    updateGeometries();
    QScrollBar* bar = horizontalScrollBar();
    const auto nameEnd = [this, bar](const QModelIndex& item) {
      return bar->value() + visualRect(item).left() + sizeHintForIndex(item).width();
    };
    const int start = bar->value() + cell.left() - indentation();
    int end = nameEnd(index);
    if (isExpanded(index)) {
      for (QModelIndex below = indexBelow(index);
           below.isValid() && visualRect(below).top() < viewport()->height();
           below = indexBelow(below)) {
        if (below.parent() == index) end = std::max(end, nameEnd(below));
      }
    }
    int value = bar->value();
    if (end - value > viewport()->width()) value = end - viewport()->width();
    if (start < value) value = start;
    bar->setValue(value);
  }
};

// The names of the Valid Files list, each with its whole name as its tooltip.
class NameListModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;

  QVariant data(const QModelIndex& index, int role) const override {
    return QStringListModel::data(index, role == Qt::ToolTipRole ? Qt::DisplayRole : role);
  }
};

// The Valid Files list: every name whole, with a horizontal scroll bar where
// a name reaches past the box. The rows are as wide as the widest name the
// list has shown since it was filled. Only the names in view are measured:
// measuring every one of a hundred thousand names would hold the window for
// half a second.
class NameListView : public QListView {
 public:
  explicit NameListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(rows_);
    setUniformItemSizes(true);  // long lists lay out at once
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(ScrollPerPixel);
  }

  void reset() override {
    rows_->widest = 0;
    QListView::reset();
  }

 protected:
  void updateGeometries() override {
    QListView::updateGeometries();
    FitNamesInView();
  }

  void scrollContentsBy(int dx, int dy) override {
    QListView::scrollContentsBy(dx, dy);
    if (dy != 0) FitNamesInView();
  }

 private:
  // Every row as wide as the widest measured; the view lays its rows out
  // from one row's size.
  class Rows : public QStyledItemDelegate {
   public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      QSize size = QStyledItemDelegate::sizeHint(option, index);
      size.setWidth(std::max(size.width(), widest));
      return size;
    }
    int NameWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const {
      return QStyledItemDelegate::sizeHint(option, index).width();
    }
    int widest = 0;
  };

  void FitNamesInView() {
    if (model() == nullptr || model()->rowCount() == 0) return;
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid()) return;
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    const int last = bottom.isValid() ? bottom.row() : model()->rowCount() - 1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = rows_->widest;
    for (int row = top.row(); row <= last; ++row) {
      widest = std::max(widest, rows_->NameWidth(option, model()->index(row, 0)));
    }
    if (widest == rows_->widest) return;
    rows_->widest = widest;
    scheduleDelayedItemsLayout();
  }

  Rows* rows_ = new Rows(this);
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string DriveOf(const std::string& dosPath) { return Lower(dosPath.substr(0, 2)); }

bool IsDisketteDrive(const std::string& drive) { return drive == "a:" || drive == "b:"; }

int IndexOfDrive(const QComboBox* selector, const std::string& drive) {
  for (int i = 0; i < selector->count(); ++i) {
    if (DriveOf(selector->itemText(i).toStdString()) == drive) return i;
  }
  return -1;
}

// One entry of a drive selector: its text and what it stands for (a volume,
// an image folder's drive, or the entry that adds one).
struct SelectorItem {
  QString text;
  int kind = 0;
};

// Puts the items into a selector; an unchanged set of letters is relabelled
// in place, so an open drop-down list stays open.
void ShowDrives(QComboBox* selector, const std::vector<SelectorItem>& items) {
  bool sameLetters = selector->count() == static_cast<int>(items.size());
  for (int i = 0; sameLetters && i < selector->count(); ++i) {
    const SelectorItem& item = items[static_cast<std::size_t>(i)];
    sameLetters =
        DriveOf(selector->itemText(i).toStdString()) == DriveOf(item.text.toStdString()) &&
        selector->itemData(i, kItemKindRole).toInt() == item.kind;
  }
  if (!sameLetters) {
    selector->clear();
    for (const SelectorItem& item : items) selector->addItem(item.text, item.kind);
    return;
  }
  for (int i = 0; i < selector->count(); ++i) {
    const QString& text = items[static_cast<std::size_t>(i)].text;
    if (selector->itemText(i) != text) selector->setItemText(i, text);
  }
}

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
  setWindowTitle("VANTREL 1.0");
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addFile(QString(":/vantrel/vantrel-%1.png").arg(size));
  setWindowIcon(icon);

  QPalette grey = palette();
  grey.setColor(QPalette::Window, kLightGrey);
  setPalette(grey);
  setAutoFillBackground(true);
  // The layout was drawn for a narrow 8-point dialog font; the desktop's
  // usual 9 to 11 points of a wide family would push captions past the
  // window's edge. The controls inherit the window's font.
  QFont dialogFont = font();
  if (dialogFont.pointSizeF() > 8) dialogFont.setPointSizeF(8);
  dialogFont.setFamilies({"Liberation Sans", "Arimo", "Arial", dialogFont.family()});
  setFont(dialogFont);
  // The client area; the frame and title bar lie outside it.
  setGeometry(Px(864), Px(1284), Px(7584), Px(5124));

  logic_ = std::make_unique<MainFormLogic>(*this, platform_);
  BuildControls();
  SetTabOrder();

  const std::string start = StartDirectory(platform_, paths_);
  FillDriveSelectors(DriveOf(start), DriveOf(start));
  // Nothing is scanned at start: the tree is placed without raising Change,
  // and opened, so that the user sees where to go from here.
  if (MoveTree(start)) {
    sourceDirPath_ = TreeDosPath().value_or(start);
    sourceDir_->expand(sourceDir_->currentIndex());
    // At the top of the view, so that its subdirectories show below it.
    revealAtTop_ = true;
    RevealCurrent();
  }
}

MainForm::~MainForm() = default;

void MainForm::BuildControls() {
  auto place = [this](QWidget* widget, const Place& where) {
    widget->setObjectName(where.name);
    widget->setGeometry(PixelRect(where));
  };

  for (const Caption& caption : kLabels) {
    auto* label = new QLabel(caption.text, this);
    place(label, caption.place);
    // Labels fit their captions, all but the Summary heading.
    if (QLatin1String(caption.place.name) != QLatin1String("Label12")) label->adjustSize();
  }

  for (const Place& where : kLines) {
    auto* line = new QFrame(this);
    line->setObjectName(where.name);
    line->setFrameShape(where.width == 0 ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setGeometry(Px(where.left), Px(where.top), Px(where.width) + 1, Px(where.height) + 1);
  }

  sourceDrive_ = new QComboBox(this);
  place(sourceDrive_, {"SourceDrive", 240, 360, 2292, 288});
  destDrive_ = new QComboBox(this);
  place(destDrive_, {"DestDrive", 2760, 360, 2292, 288});

  dirModel_ = new QFileSystemModel(this);
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  dirModel_->setReadOnly(true);
  auto* treeModel = new DriveTreeModel(this);
  treeModel->setSourceModel(dirModel_);
  // The tree model goes after the folder model, and its icons with it.
  dirModel_->setIconProvider(treeModel->Icons());
  sourceDir_ = new DirectoryTreeView(this);
  place(sourceDir_, {"SourceDir", 240, 1080, 2292, 1752});
  sourceDir_->setModel(treeModel);
  sourceDir_->setHeaderHidden(true);
  for (int column = 1; column < dirModel_->columnCount(); ++column) sourceDir_->hideColumn(column);
  sourceDir_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(sourceDir_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { OnTreeCurrentChanged(); });
  // The tree reads directories in the background, and what it reads lands
  // above the current directory and pushes it out of view. Until the user
  // takes the tree in hand, keep bringing it back.
  connect(treeModel, &QAbstractItemModel::rowsInserted, this, [this] { RevealCurrent(); });
  connect(treeModel, &QAbstractItemModel::layoutChanged, this, [this] { RevealCurrent(); });
  for (QObject* part :
       {static_cast<QObject*>(sourceDir_), static_cast<QObject*>(sourceDir_->viewport()),
        static_cast<QObject*>(sourceDir_->verticalScrollBar()),
        static_cast<QObject*>(sourceDir_->horizontalScrollBar())}) {
    part->installEventFilter(this);
  }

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
  auto* gather = button({"GatherButton", 5520, 780, 1812, 372}, "&Gather...");
  connect(gather, &QPushButton::clicked, this, [this] {
    GatherWindow window(&platform_, this);
    window.exec();
  });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [this] { logic_->HelpButtonClick(); });

  // The icon at its own size: the picture fits the image.
  auto* image = new QLabel(this);
  image->setObjectName("Image1");
  image->setPixmap(QPixmap(":/vantrel/vantrel-32.png"));
  image->setGeometry(Px(6480), Px(4440), 32, 32);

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
  static constexpr std::array kOrder = {
      "SourceDrive", "DestDrive",   "SourceDir",  "FileMask",       "StartIt",      "TheAction",
      "CopiedFiles", "FilesToCopy", "DiskNumber", "BytesLeft",      "ValidFiles",   "HelpButton",
      "Percent",     "EraseFiles",  "SplitFiles", "ContentsButton", "GatherButton",
  };
  QWidget* previous = nullptr;
  for (const char* name : kOrder) {
    auto* widget = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
}

void MainForm::FillDriveSelectors(const std::string& sourceDrive, const std::string& destDrive) {
  const QSignalBlocker blockSource(sourceDrive_);
  const QSignalBlocker blockDest(destDrive_);
  std::vector<SelectorItem> volumes;
  std::vector<SelectorItem> destinations;
  std::string firstDiskette;
  for (const DriveEntry& drive : platform_.Drives()) {
    const QString text = QString::fromStdString(drive.text);
    // Nothing is read from an image folder: it is a destination only.
    if (drive.imageFolder) {
      destinations.push_back({text, kImageDriveItem});
      continue;
    }
    volumes.push_back({text});
    if (firstDiskette.empty() && IsDisketteDrive(DriveOf(drive.text))) {
      firstDiskette = DriveOf(drive.text);
    }
  }
  destinations.insert(destinations.begin(), volumes.begin(), volumes.end());
  if (useImageFolder_) destinations.push_back({kImagesEntry, kImagesEntryItem});
  ShowDrives(sourceDrive_, volumes);
  ShowDrives(destDrive_, destinations);
  sourceDrive_->setCurrentIndex(std::max(IndexOfDrive(sourceDrive_, sourceDrive), 0));
  // Copies go to diskettes: until the user picks a destination, it is the
  // first diskette drive there is. A run keeps the one it started with.
  const bool toDiskette =
      !destChosen_ && !running_ && !IsDisketteDrive(destDrive) && !firstDiskette.empty();
  destDrive_->setCurrentIndex(
      std::max(IndexOfDrive(destDrive_, toDiskette ? firstDiskette : destDrive), 0));
  lastDestination_ = destDrive_->currentIndex();
}

void MainForm::StartItClick() {
  // The run owns the file table, the source and the destination from Ok to
  // its summary: what changes in the window meanwhile waits until it is over.
  running_ = true;
  logic_->StartItClick();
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
  if (!SourceDirStillThere() || !MoveTree(sourceDirPath_)) {
    const std::optional<std::string> moved = TreeDosPath();
    if (!moved || DriveOf(*moved) != DriveOf(SourceDriveText())) {
      if (const auto directory = platform_.DriveCurrentDirectory(SourceDriveText()))
        MoveTree(*directory);
    }
  }
  if (treeDrive_ == DriveOf(SourceDriveText())) {
    if (const auto moved = TreeDosPath()) sourceDirPath_ = *moved;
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
  if (!directoryThere || !MoveTree(sourceDirPath_)) {
    if (const auto directory = platform_.DriveCurrentDirectory(now)) MoveTree(*directory);
  }
  if (treeDrive_ == DriveOf(now)) {
    if (const auto moved = TreeDosPath()) sourceDirPath_ = *moved;
  }
  logic_->SourceDirChange();
}

bool MainForm::SourceDirStillThere() const {
  const auto native = paths_.toNative(sourceDirPath_);
  return native && QFileInfo(QString::fromStdString(*native)).isDir();
}

bool MainForm::MoveTree(const std::string& dosPath) {
  if (dosPath.size() < 2) return false;
  const std::string drive = DriveOf(dosPath);
  const auto root = paths_.toNative(drive + "\\");
  if (!root) return false;
  const QString rootPath = QDir::cleanPath(QString::fromStdString(*root));
  // Also when the drive's volume is mounted elsewhere now.
  if (drive != treeDrive_ || rootPath.toStdString() != treeRoot_) {
    treeDrive_ = drive;
    treeRoot_ = rootPath.toStdString();
    dirModel_->setRootPath(rootPath);
    TreeModelOf(sourceDir_)->SetDrive(rootPath, QString::fromStdString(drive));
    // The view's root lies above the drive's, so that the drive shows as an item.
    const QModelIndex above =
        rootPath == "/" ? QModelIndex() : dirModel_->index(QFileInfo(rootPath).path());
    sourceDir_->setRootIndex(TreeModelOf(sourceDir_)->mapFromSource(above));
  }
  const auto native = paths_.toNative(dosPath);
  if (!native) return false;
  const QModelIndex index =
      TreeModelOf(sourceDir_)
          ->mapFromSource(dirModel_->index(QDir::cleanPath(QString::fromStdString(*native))));
  if (!index.isValid()) return false;
  movingTree_ = true;
  revealing_ = true;
  revealAtTop_ = false;
  sourceDir_->setCurrentIndex(index);
  // Not expanded on each move: opening a directory makes the file-system
  // model read and stat every entry in it, which for a directory of many
  // files holds the window for seconds. Only the start opens one.
  sourceDir_->scrollTo(index);
  movingTree_ = false;
  return true;
}

std::optional<std::string> MainForm::TreeDosPath() const {
  const QModelIndex current = sourceDir_->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const QString path = TreeModelOf(sourceDir_)->DosPath(current);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void MainForm::RevealCurrent() {
  if (revealing_ && sourceDir_->currentIndex().isValid())
    sourceDir_->scrollTo(sourceDir_->currentIndex(), revealAtTop_
                                                         ? QAbstractItemView::PositionAtTop
                                                         : QAbstractItemView::EnsureVisible);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      revealing_ = false;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void MainForm::OnTreeCurrentChanged() {
  if (movingTree_) return;
  // The tree follows a directory moved or deleted during a run; the run
  // keeps the files it was given.
  if (running_) {
    sourceWaits_ = true;
    return;
  }
  const auto path = TreeDosPath();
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
  const auto ignoringCase = [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  };
  // Sorted as QString compares without regard to case. Two names in plain
  // ASCII (nearly every name) are compared by their bytes in lower case, all
  // kept in one buffer, which gives the same order many times faster: a
  // large directory lists that much sooner.
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(names.size()));
  std::size_t bytes = 0;
  for (const std::string& name : names) bytes += name.size();
  std::string lowered;
  lowered.reserve(bytes);
  // A name's place in the sort: its lowered bytes, or its QString where it
  // is not plain ASCII.
  struct Item {
    std::size_t start;
    std::uint32_t size;
    std::uint32_t index : 31;
    std::uint32_t ascii : 1;
  };
  std::vector<Item> order;
  order.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    texts.append(QString::fromStdString(names[i]));
    bool plain = true;
    for (const char c : names[i]) {
      plain = plain && static_cast<unsigned char>(c) < 0x80;
      lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    }
    order.push_back({lowered.size() - names[i].size(), static_cast<std::uint32_t>(names[i].size()),
                     static_cast<std::uint32_t>(i), plain ? 1u : 0u});
  }
  const char* const keys = lowered.data();
  std::stable_sort(order.begin(), order.end(), [&](const Item& a, const Item& b) {
    if (a.ascii == 0 || b.ascii == 0) return ignoringCase(texts[a.index], texts[b.index]);
    const int sign = std::memcmp(keys + a.start, keys + b.start, std::min(a.size, b.size));
    return sign != 0 ? sign < 0 : a.size < b.size;
  });
  QStringList batch;
  batch.reserve(texts.size());
  for (const Item& item : order) batch.append(std::move(texts[item.index]));
  texts.clear();
  const QStringList present = validFilesModel_->stringList();
  QStringList merged;
  merged.reserve(present.size() + batch.size());
  std::merge(present.begin(), present.end(), batch.begin(), batch.end(), std::back_inserter(merged),
             ignoringCase);
  validFilesModel_->setStringList(merged);
}

int MainForm::ValidFilesCount() const { return validFilesModel_->rowCount(); }

std::string MainForm::SourceDriveText() const { return sourceDrive_->currentText().toStdString(); }

void MainForm::SetSourceDriveText(const std::string& driveText) {
  const QSignalBlocker block(sourceDrive_);
  for (int i = 0; i < sourceDrive_->count(); ++i) {
    if (DriveOf(sourceDrive_->itemText(i).toStdString()) == DriveOf(driveText)) {
      sourceDrive_->setCurrentIndex(i);
      return;
    }
  }
}

std::string MainForm::SourceDirPath() const { return sourceDirPath_; }

void MainForm::SetSourceDirPath(const std::string& path) {
  if (!MoveTree(path)) return;
  const std::string moved = TreeDosPath().value_or(path);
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
  if (!chooseImageFolder) {
    chooseImageFolder = [this] {
      return QFileDialog::getExistingDirectory(this, "Folder for diskette images", QDir::homePath(),
                                               QFileDialog::ShowDirsOnly);
    };
  }
  if (!chooseImageSize) {
    chooseImageSize = [this]() -> std::optional<DisketteFormat> {
      QStringList sizes;
      for (const DisketteFormat& format : kDisketteFormats) sizes << format.name;
      const auto standard = static_cast<int>(sizes.indexOf(kStandardDiskette.name));
      bool ok = false;
      const QString size = QInputDialog::getItem(
          this, "Diskette images", "Size of each diskette:", sizes, standard, false, &ok);
      if (!ok) return std::nullopt;
      for (const DisketteFormat& format : kDisketteFormats)
        if (size == format.name) return format;
      return std::nullopt;
    };
  }
  const QSignalBlocker block(destDrive_);
  destDrive_->addItem(kImagesEntry, kImagesEntryItem);
  lastDestination_ = destDrive_->currentIndex();
  connect(destDrive_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (destDrive_->itemData(index, kItemKindRole).toInt() != kImagesEntryItem)
      lastDestination_ = index;
  });
  connect(destDrive_, &QComboBox::activated, this,
          [this](int index) { OnDestinationActivated(index); });
}

void MainForm::OnDestinationActivated(int index) {
  if (destDrive_->itemData(index, kItemKindRole).toInt() != kImagesEntryItem) return;
  const auto putBack = [this] {
    const QSignalBlocker block(destDrive_);
    destDrive_->setCurrentIndex(lastDestination_);
  };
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
  // One image drive: another folder takes the place of the one before.
  int at = destDrive_->findData(kImageDriveItem, kItemKindRole);
  if (at < 0) {
    at = destDrive_->findData(kImagesEntryItem, kItemKindRole);
    destDrive_->insertItem(at, QString(), kImageDriveItem);
  }
  destDrive_->setItemText(at, QString::fromStdString(*choice.driveText));
  destDrive_->setCurrentIndex(at);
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
