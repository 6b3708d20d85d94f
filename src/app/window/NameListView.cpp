/*
 * The view keeps one row width for the whole list in its delegate, which gives every row's size
 * hint. Each layout pass and each vertical scroll measures only the names now in view. When one is
 * wider than any seen so far, the width grows and a delayed relayout follows. reset, run when the
 * model is refilled, sets the width back to zero, so a new list starts narrow.
 */
#include "app/window/NameListView.h"

#include <algorithm>

namespace vantrel {

NameListView::NameListView(QWidget* parent) : QListView(parent) {
  setItemDelegate(rows_);
  setUniformItemSizes(true);  // long lists lay out at once
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollMode(ScrollPerPixel);
}

void NameListView::reset() {
  rows_->widest = 0;
  QListView::reset();
}

void NameListView::updateGeometries() {
  QListView::updateGeometries();
  FitNamesInView();
}

void NameListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  // Only a vertical scroll brings other rows into view; a horizontal one shows the same names.
  if (dy != 0) FitNamesInView();
}

QSize NameListView::Rows::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setWidth(std::max(size.width(), widest));
  return size;
}

int NameListView::Rows::NameWidth(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  return QStyledItemDelegate::sizeHint(option, index).width();
}

void NameListView::FitNamesInView() {
  if (model() == nullptr || model()->rowCount() == 0) return;
  const QModelIndex top = indexAt(QPoint(0, 0));
  if (!top.isValid()) return;
  const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
  // indexAt finds nothing on the bottom pixel row when the list ends above the viewport's bottom,
  // so the model's last row closes the range.
  const int last = bottom.isValid() ? bottom.row() : model()->rowCount() - 1;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  int widest = rows_->widest;
  for (int row = top.row(); row <= last; ++row) {
    widest = std::max(widest, rows_->NameWidth(option, model()->index(row, 0)));
  }
  // Returning when nothing grew ends the cycle: the relayout calls updateGeometries, which
  // measures again.
  if (widest == rows_->widest) return;
  rows_->widest = widest;
  scheduleDelayedItemsLayout();
}

}  // namespace vantrel
