// Gathering a set of diskette images back into a folder, as the gather
// window does it, beside mcopy and cat (bench/reference-gather.sh).
//   vantrel_bench_gather make SOURCE_DIR IMAGE_DIR
//     writes 400 small files and three of 2.5 MB into SOURCE_DIR (which
//     must not exist; the same every time) and copies them through the
//     window onto images in IMAGE_DIR, the large ones in parts
//   vantrel_bench_gather gather IMAGE_DIR INTO_DIR
//     gathers the set into INTO_DIR, each file checked; prints "files N"
//   vantrel_bench_gather compare SOURCE_DIR INTO_DIR
//     fails unless INTO_DIR holds exactly SOURCE_DIR's files, byte for byte

#include <QApplication>
#include <QCheckBox>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "BenchCommon.h"
#include "ImageWindowBench.h"
#include "app/gather/Gathering.h"
#include "platform/images/SetFolders.h"

namespace {

using vantrel::bench::Fail;
namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteSource(const fs::path& folder) {
  if (!fs::create_directory(folder)) Fail(folder.string() + " exists already");
  std::uint64_t state = 36;
  const auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  const auto file = [&](const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t k = 0; k < size; k += 8) {
      const std::uint64_t word = next();
      std::memcpy(bytes.data() + k, &word, std::min<std::size_t>(8, size - k));
    }
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  for (int k = 0; k < 400; ++k)
    file("file " + std::to_string(k) + ".dat", 1 + static_cast<std::size_t>(next() % 8000));
  for (int k = 0; k < 3; ++k) file("Large archive " + std::to_string(k) + ".zip", 2'500'000);
}

int Make(const char* source, const char* images, int argc, char* argv[]) {
  WriteSource(source);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vantrel::bench::ImageWindow window(images);
  window.form.findChild<QCheckBox*>("SplitFiles")->setChecked(true);
  window.PickSource(source);
  window.Run();
  return 0;
}

int Gather(const char* images, const char* into) {
  vantrel::ImageFolderSource source(images);
  vantrel::IntoFolder folder(into);
  const vantrel::GatherReport report = vantrel::GatherSet(source, std::nullopt, &folder);
  if (!report.AllWell() || !report.withList) Fail(vantrel::GatherReportText(report));
  std::printf("files %zu\n", report.gathered.size());
  return 0;
}

int Compare(const char* source, const char* into) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(into))
    names.insert(entry.path().filename().string());
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    if (names.count(name) == 0) Fail(name + " is missing from " + into);
    if (Contents(entry.path()) != Contents(fs::path(into) / name)) Fail(name + " differs");
    ++count;
  }
  if (count != names.size()) Fail(std::string(into) + " holds files the source does not");
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3], argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "gather") == 0) return Gather(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: vantrel_bench_gather make SOURCE_DIR IMAGE_DIR\n"
               "       vantrel_bench_gather gather IMAGE_DIR INTO_DIR\n"
               "       vantrel_bench_gather compare SOURCE_DIR INTO_DIR\n");
  return 2;
}
