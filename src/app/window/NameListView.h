#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace vantrel {

// The Valid Files list: every name whole, with a horizontal scroll bar where
// a name reaches past the box. The rows are as wide as the widest name the
// list has shown since it was filled. Only the names in view are measured:
// measuring every one of a hundred thousand names would hold the window for
// half a second.
class NameListView : public QListView {
 public:
  explicit NameListView(QWidget* parent);

  void reset() override;

 protected:
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Every row as wide as the widest measured; the view lays its rows out
  // from one row's size.
  class Rows : public QStyledItemDelegate {
   public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    int NameWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    int widest = 0;
  };

  void FitNamesInView();

  Rows* rows_ = new Rows(this);
};

}  // namespace vantrel
