/*
 * Keeps a tree of minimum sizes: leaf leaves_ + index holds an entry, each inner node the smaller
 * of its children, so tree_[1] is the smallest entry. Set refreshes one leaf's path to the root,
 * and FindFirst walks down from it.
 */
#include "app/run/FirstFitIndex.h"

#include <algorithm>

namespace vantrel {

FirstFitIndex::FirstFitIndex(const std::vector<std::int64_t>& sizes) {
  while (leaves_ < sizes.size()) leaves_ *= 2;
  tree_.assign(2 * leaves_, kAbsent);
  for (std::size_t i = 1; i < sizes.size(); ++i) tree_[leaves_ + i] = sizes[i];
  for (std::size_t node = leaves_ - 1; node >= 1; --node)
    tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
}

void FirstFitIndex::Set(std::size_t index, std::int64_t size) {
  std::size_t node = leaves_ + index;
  tree_[node] = size;
  for (node /= 2; node >= 1; node /= 2)
    tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
}

std::size_t FirstFitIndex::FindFirst(std::int64_t limit) const {
  if (tree_[1] > limit) return 0;
  std::size_t node = 1;
  // Go down, always to the left child when it holds a small enough entry.
  while (node < leaves_) node = tree_[2 * node] <= limit ? 2 * node : 2 * node + 1;
  return node - leaves_;
}

}  // namespace vantrel
