// Writes the benchmark data, the same on every run:
//   vantrel_bench_data scan DIR   100,000 files of mixed sizes, some over
//                                 1,440,000 bytes; sparse, so they take
//                                 almost no disk
//   vantrel_bench_data copy DIR   20,000 files of 1 to 8,000 bytes of real
//                                 content
// DIR must not exist yet.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A small generator with a fixed, documented sequence (splitmix64), so the
// data does not depend on the standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // From lo to hi, both included.
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

// Names of the kinds people keep: words, numbers, upper and lower case,
// with and without an extension, some with spaces.
std::string MakeName(Random& random, int k) {
  static const char* const kStems[] = {"report", "Photo", "INVOICE", "letter to Ann", "budget",
                                       "scan",   "Notes", "data",    "Backup",        "IMG"};
  static const char* const kExtensions[] = {".txt", ".JPG", ".doc", "",     ".dat",
                                            ".Pdf", ".csv", ".BAK", ".zip", ".c"};
  std::string name = kStems[random.Next() % 10];
  name += random.Next() % 2 ? "_" : " ";
  name += std::to_string(k);
  name += kExtensions[random.Next() % 10];
  return name;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "vantrel_bench_data: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool MakeScanData(const std::string& dir) {
  Random random(20240501);
  for (int k = 0; k < 100'000; ++k) {
    const std::string path = dir + "/" + MakeName(random, k);
    // One file in eight is too large for a diskette; the rest range from
    // empty to the largest size taken.
    const std::int64_t size = random.Next() % 8 == 0 ? random.Between(1'440'001, 8'000'000)
                                                     : random.Between(0, 1'440'000);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(path);
    const bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!ok) return Fail(path);
  }
  return true;
}

bool MakeCopyData(const std::string& dir) {
  Random random(20240502);
  std::vector<char> content(8'000);
  for (int k = 0; k < 20'000; ++k) {
    const std::string path = dir + "/" + MakeName(random, k);
    const auto size = static_cast<std::size_t>(random.Between(1, 8'000));
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(random.Next() & 0xFF);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(path);
    const bool ok = ::write(fd, content.data(), size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!ok) return Fail(path);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "copy") != 0)) {
    std::fprintf(stderr, "usage: vantrel_bench_data scan|copy DIR\n");
    return 2;
  }
  const std::string dir = argv[2];
  if (::mkdir(dir.c_str(), 0755) != 0) return Fail(dir) ? 0 : 1;
  const bool ok = std::strcmp(argv[1], "scan") == 0 ? MakeScanData(dir) : MakeCopyData(dir);
  return ok ? 0 : 1;
}
