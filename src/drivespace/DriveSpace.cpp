#include "drivespace/DriveSpace.h"

#include <limits>

namespace vantrel {

namespace {

constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// a * b * c, held at the largest signed 32-bit value instead of wrapping.
std::int32_t ClampedProduct(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_mul_overflow(product, c, &product) ||
      product > kInt32Max) {
    return static_cast<std::int32_t>(kInt32Max);
  }
  return static_cast<std::int32_t>(product);
}

}  // namespace

std::int32_t QueryDiskSpace(Platform& platform, DiskSpaceInfo& info) {
  const RawDiskSpace raw = platform.QueryRawDiskSpace(info.RootPath.str());
  if (!raw.ok) {
    info.FreeBytes = 0;
    info.TotalBytes = 0;
    info.PercentFree = 0;
    info.PercentUsed = 0;
    return 0;
  }
  info.FreeBytes = ClampedProduct(raw.bytesPerSector, raw.sectorsPerCluster, raw.freeClusters);
  info.TotalBytes = ClampedProduct(raw.bytesPerSector, raw.sectorsPerCluster, raw.totalClusters);
  // The shares come from the cluster counts, so a drive too large for the
  // byte fields still shows how full it is. No clusters at all gives 0 %.
  if (raw.totalClusters == 0) {
    info.PercentFree = 0;
    info.PercentUsed = 0;
  } else {
    const double total = static_cast<double>(raw.totalClusters);
    const double free = static_cast<double>(raw.freeClusters);
    info.PercentUsed = static_cast<float>((total - free) / total * 100.0);
    info.PercentFree = static_cast<float>(free / total * 100.0);
  }
  return 1;
}

}  // namespace vantrel
