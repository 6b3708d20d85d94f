#pragma once

// Finds the first table entry, in table order, whose size is at most a limit,
// in logarithmic time: a tree of minimum sizes over the entries 1..N. An
// entry that is out of the search (copied, skipped, parked) holds kAbsent.

#include <cstdint>
#include <limits>
#include <vector>

namespace vantrel {

class FirstFitIndex {
 public:
  static constexpr std::int64_t kAbsent = std::numeric_limits<std::int64_t>::max();

  // sizes[0] is unused, as in the file table.
  explicit FirstFitIndex(const std::vector<std::int64_t>& sizes);

  void Set(std::size_t index, std::int64_t size);
  std::int64_t Get(std::size_t index) const { return tree_[leaves_ + index]; }

  // The smallest index whose size is at most limit, or 0 when there is none.
  std::size_t FindFirst(std::int64_t limit) const;

 private:
  std::size_t leaves_ = 1;
  std::vector<std::int64_t> tree_;
};

}  // namespace vantrel
