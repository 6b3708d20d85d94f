#include "app/window/NameListModel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace vantrel {

QVariant NameListModel::data(const QModelIndex& index, int role) const {
  return QStringListModel::data(index, role == Qt::ToolTipRole ? Qt::DisplayRole : role);
}

void NameListModel::AddNames(const std::vector<std::string>& names) {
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
  const QStringList present = stringList();
  QStringList merged;
  merged.reserve(present.size() + batch.size());
  std::merge(present.begin(), present.end(), batch.begin(), batch.end(), std::back_inserter(merged),
             ignoringCase);
  setStringList(merged);
}

}  // namespace vantrel
