// The copy run onto diskette images, as a user runs it: the window
// (offscreen) on the real platform, "Diskette images..." chosen in the
// destination selector with the folder chooser answered by the benchmark,
// the source directory picked, and Ok.
//   vantrel_bench_images run SOURCE_DIR IMAGE_DIR
//     prints "files N" (copied, read back from the images' FATs) and "images I"
//   vantrel_bench_images lists IMAGE_DIR LISTS_DIR
//     writes, for each image, a file of that name listing the names the run
//     put on it, in order: the reference copies the same files the same way
// Each image name is that of the image.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "BenchCommon.h"
#include "ImageWindowBench.h"
#include "platform/images/FatImage.h"

namespace {

using vantrel::bench::Fail;
namespace fs = std::filesystem;

std::set<fs::path> Images(const std::string& folder) {
  std::set<fs::path> images;
  // The images alone, not the list of their contents the run writes beside them.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".IMG") images.insert(entry.path());
  return images;
}

int Lists(const std::string& folder, const std::string& lists) {
  fs::create_directories(lists);
  for (const fs::path& image : Images(folder)) {
    const vantrel::FatImage fat = vantrel::ReadFatImage(image.string());
    if (!fat.ok) Fail(fat.problem);
    std::ofstream list(fs::path(lists) / image.filename());
    for (const vantrel::FatRootEntry& entry : fat.root) list << entry.name << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::strcmp(argv[1], "lists") == 0) return Lists(argv[2], argv[3]);
  if (argc != 4 || std::strcmp(argv[1], "run") != 0) {
    std::fprintf(stderr,
                 "usage: vantrel_bench_images run SOURCE_DIR IMAGE_DIR\n"
                 "       vantrel_bench_images lists IMAGE_DIR LISTS_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  vantrel::bench::ImageWindow window(argv[3]);
  window.PickSource(argv[2]);
  const std::string total = window.form.Text(vantrel::Field::FilesToCopy);
  window.Run();

  long files = 0;
  const std::set<fs::path> images = Images(argv[3]);
  for (const fs::path& image : images) {
    const vantrel::FatImage fat = vantrel::ReadFatImage(image.string());
    if (!fat.ok) Fail(fat.problem);
    files += static_cast<long>(fat.root.size());
  }
  if (std::to_string(files) != total)
    Fail("the images hold " + std::to_string(files) + " files; the window listed " + total);
  std::printf("files %ld\nimages %zu\n", files, images.size());
  return 0;
}
