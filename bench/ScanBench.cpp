// The window listing one large directory, as a user starts it and picks the
// directory: the real platform, the real scan and the window's own Valid
// Files list, on Qt's offscreen platform.
//   vantrel_bench_scan empty DIR   start the window and stop: the baseline
//   vantrel_bench_scan scan DIR    start the window and click DIR in the
//                                  directory tree
//   vantrel_bench_scan mask DIR    also type one key into the file mask and
//                                  time how long it holds the window
//   vantrel_bench_scan move DIR    move the tree to DIR from the program, as
//                                  a change of drive does: the tree also
//                                  opens DIR and reads its entries
// Prints "files N", "peak_kib K" and, for mask, "keystroke_ms T".

#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "BenchCommon.h"
#include "app/window/MainForm.h"
#include "platform/SystemPlatform.h"
#include "platform/qt/DesktopPlatform.h"

namespace {

using vantrel::bench::Fail;

// Message boxes would wait for a user; a scan shows none.
class BenchPlatform : public vantrel::DesktopPlatform {
 public:
  using vantrel::DesktopPlatform::DesktopPlatform;
  int MessageBox(const std::string& text, int, const std::string&) override {
    Fail("unexpected message box: " + text);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  const std::set<std::string> modes = {"empty", "scan", "mask", "move"};
  if (argc != 3 || !modes.contains(argv[1])) {
    std::fprintf(stderr, "usage: vantrel_bench_scan empty|scan|mask|move DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  vantrel::SystemPlatform system;
  BenchPlatform platform(system);
  vantrel::MainForm form(platform, vantrel::PathTranslation::Of(system));
  platform.SetMainWindow(&form);
  form.LoadAndShow();
  QApplication::processEvents();

  if (mode != "empty") {
    const std::optional<std::string> dir = system.ToDosPath(argv[2]);
    if (!dir) Fail(std::string("no DOS path for ") + argv[2]);
    if (mode == "move") {
      form.SetSourceDirPath(*dir);
    } else {
      // A click makes the directory the tree's current item; the tree then
      // raises its Change, which scans.
      auto* tree = form.findChild<QTreeView*>("SourceDir");
      auto* files = form.findChild<QFileSystemModel*>();
      auto* shown = tree ? qobject_cast<QSortFilterProxyModel*>(tree->model()) : nullptr;
      if (files == nullptr || shown == nullptr) Fail("the window has no directory tree");
      const QModelIndex item = shown->mapFromSource(files->index(QString::fromLocal8Bit(argv[2])));
      if (!item.isValid()) Fail(std::string("the tree does not show ") + argv[2]);
      tree->setCurrentIndex(item);
    }
    QApplication::processEvents();
    const std::string total = form.Text(vantrel::Field::FilesToCopy);
    if (total == "0") Fail("the scan found no file in " + *dir);
    std::printf("files %s\n", total.c_str());

    if (mode == "mask") {
      auto* mask = form.findChild<QLineEdit*>("FileMask");
      if (mask == nullptr) Fail("the window has no FileMask");
      // The user clears the mask and types "*": the keystroke that lists
      // every file again is the one that holds the window longest.
      mask->setFocus();
      mask->clear();
      QApplication::processEvents();
      const auto start = std::chrono::steady_clock::now();
      QTest::keyClick(mask, Qt::Key_Asterisk);
      QApplication::processEvents();
      const std::chrono::duration<double, std::milli> held =
          std::chrono::steady_clock::now() - start;
      if (form.Text(vantrel::Field::FilesToCopy) != total)
        Fail("after typing * the window counts " + form.Text(vantrel::Field::FilesToCopy) +
             " files, not " + total);
      std::printf("keystroke_ms %.3f\n", held.count());
    }
  }
  std::printf("peak_kib %ld\n", vantrel::bench::PeakResidentKib());
  return 0;
}
