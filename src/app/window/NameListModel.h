#pragma once

#include <QStringListModel>
#include <string>
#include <vector>

namespace vantrel {

// The names of the Valid Files list, in the order QString compares them
// without regard to case, each with its whole name as its tooltip.
class NameListModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;

  QVariant data(const QModelIndex& index, int role) const override;

  // Sorts the names in among those listed.
  void AddNames(const std::vector<std::string>& names);
};

}  // namespace vantrel
