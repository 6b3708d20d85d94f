#include "app/window/DirectoryTreeView.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "app/window/DriveText.h"
#include "app/window/DriveTreeModel.h"

namespace vantrel {

namespace {

// Tells when the user takes a widget in hand: a click, the wheel or a key.
class HandWatch : public QObject {
 public:
  HandWatch(std::function<void()> taken, QObject* parent)
      : QObject(parent), taken_(std::move(taken)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::Wheel:
      case QEvent::KeyPress:
        taken_();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> taken_;
};

}  // namespace

DirectoryTreeView::DirectoryTreeView(PathTranslation paths, QWidget* parent)
    : QTreeView(parent), paths_(std::move(paths)) {
  setIndentation(kIndentation);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollMode(ScrollPerPixel);
  // The one column is as wide as the widest name in view, not the box.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  folders_ = new QFileSystemModel(this);
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folders_->setReadOnly(true);
  auto* tree = new DriveTreeModel(this);
  tree->setSourceModel(folders_);
  // The tree model goes after the folder model, and its icons with it.
  folders_->setIconProvider(tree->Icons());
  setModel(tree);
  setHeaderHidden(true);
  for (int column = 1; column < folders_->columnCount(); ++column) hideColumn(column);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!moving_ && onUserMove) onUserMove();
  });
  // The tree reads directories in the background, and what it reads lands
  // above the current directory and pushes it out of view. Until the user
  // takes the tree in hand, keep bringing it back.
  connect(tree, &QAbstractItemModel::rowsInserted, this, [this] { RevealCurrent(); });
  connect(tree, &QAbstractItemModel::layoutChanged, this, [this] { RevealCurrent(); });
  auto* hand = new HandWatch([this] { revealing_ = false; }, this);
  for (QObject* part :
       {static_cast<QObject*>(this), static_cast<QObject*>(viewport()),
        static_cast<QObject*>(verticalScrollBar()), static_cast<QObject*>(horizontalScrollBar())}) {
    part->installEventFilter(hand);
  }
}

DriveTreeModel* DirectoryTreeView::Tree() const { return static_cast<DriveTreeModel*>(model()); }

bool DirectoryTreeView::MoveTo(const std::string& dosPath) {
  if (dosPath.size() < 2) return false;
  const std::string drive = DriveOf(dosPath);
  const auto root = paths_.toNative(drive + "\\");
  if (!root) return false;
  const QString rootPath = QDir::cleanPath(QString::fromStdString(*root));
  // Also when the drive's volume is mounted elsewhere now.
  if (drive != drive_ || rootPath.toStdString() != root_) {
    drive_ = drive;
    root_ = rootPath.toStdString();
    folders_->setRootPath(rootPath);
    Tree()->SetDrive(rootPath, QString::fromStdString(drive));
    // The view's root lies above the drive's, so that the drive shows as an item.
    const QModelIndex above =
        rootPath == "/" ? QModelIndex() : folders_->index(QFileInfo(rootPath).path());
    setRootIndex(Tree()->mapFromSource(above));
  }
  const auto native = paths_.toNative(dosPath);
  if (!native) return false;
  const QModelIndex index =
      Tree()->mapFromSource(folders_->index(QDir::cleanPath(QString::fromStdString(*native))));
  if (!index.isValid()) return false;
  moving_ = true;
  revealing_ = true;
  revealAtTop_ = false;
  setCurrentIndex(index);
  // Not expanded on each move: opening a directory makes the file-system
  // model read and stat every entry in it, which for a directory of many
  // files holds the window for seconds. Only the start opens one.
  scrollTo(index);
  moving_ = false;
  return true;
}

std::optional<std::string> DirectoryTreeView::CurrentDosPath() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return std::nullopt;
  const QString path = Tree()->DosPath(current);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void DirectoryTreeView::OpenCurrentAtTop() {
  expand(currentIndex());
  revealAtTop_ = true;
  RevealCurrent();
}

void DirectoryTreeView::RevealCurrent() {
  if (revealing_ && currentIndex().isValid())
    scrollTo(currentIndex(), revealAtTop_ ? PositionAtTop : EnsureVisible);
}

void DirectoryTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTreeView::scrollTo(index, hint);
  ScrollToName(index);
}

// Scrolls sideways as little as it takes to show the item whole, from its
// expand mark to the end of its name, and, when it is open, the names of its
// subfolders in view: the ones the user picks from next. Where that is wider
// than the box, it shows from the item's start.
void DirectoryTreeView::ScrollToName(const QModelIndex& index) {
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

}  // namespace vantrel
