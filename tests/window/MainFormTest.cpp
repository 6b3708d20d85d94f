// The window as the user meets it: places and captions of the controls, the
// title bar, keyboard order and keys, the fields at start, and the events
// that reach the window's logic. The directory tree reads a real temporary
// tree; everything else the window asks of the system comes from a fake.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/set/DisketteSet.h"
#include "app/window/MainForm.h"
#include "fakes/FakePlatform.h"

namespace vantrel {
namespace {

using testing::FakePlatform;
using testing::MessageCall;

// Whether the item can be read whole where it stands: its cell is at least
// `width` pixels wide from its left edge, and those pixels lie inside the box.
::testing::AssertionResult ShowsWhole(const QAbstractItemView& view, const QModelIndex& index,
                                      int width) {
  const QRect cell = view.visualRect(index);
  const QRect shown = view.viewport()->rect();
  if (cell.width() >= width && shown.contains(QRect(cell.topLeft(), QSize(width, cell.height())))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << index.data().toString().toStdString() << " needs " << width << " px from x "
         << cell.left() << " in a cell " << cell.width() << " px wide, y " << cell.top()
         << "; the box shows " << shown.width() << " x " << shown.height() << " px";
}

// A tree item needs the width the style draws it in: its icon and its name.
::testing::AssertionResult ShowsWhole(const QTreeView& tree, const QModelIndex& index) {
  return ShowsWhole(tree, index, tree.sizeHintForIndex(index).width());
}

// The tooltip the user gets when the mouse rests on the item; it is gone
// again before this returns.
std::string ToolTipOf(QAbstractItemView& view, const QModelIndex& index) {
  view.scrollTo(index);
  const QPoint at = view.visualRect(index).center();
  QHelpEvent rest(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &rest);
  const std::string text = QToolTip::isVisible() ? QToolTip::text().toStdString() : "(none)";
  QToolTip::hideText();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
  return text;
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    const QString top = QDir(temp_.path()).canonicalPath();
    ASSERT_TRUE(QDir(top).mkpath("c/work/sub"));
    ASSERT_TRUE(QDir(top).mkpath("c/work/.hidden"));
    ASSERT_TRUE(QDir(top).mkpath("a"));
    roots_ = {{"c:", (top + "/c").toStdString()}, {"a:", (top + "/a").toStdString()}};
    platform_.drives = {{"a: [" + roots_["a:"] + "]"}, {"c: [" + roots_["c:"] + "]"}};
    platform_.driveDirectories = {{"a:", "a:\\"}, {"c:", "c:\\work"}};
    previousDirectory_ = QDir::currentPath();
    QDir::setCurrent(top + "/c/work");
  }

  void TearDown() override {
    form_.reset();
    QDir::setCurrent(previousDirectory_);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      EXPECT_FALSE(widget->isVisible()) << "left open: " << widget->objectName().toStdString();
    }
  }

  PathTranslation Paths() {
    return {[this](const std::string& dos) -> std::optional<std::string> {
              auto it = roots_.find(dos.substr(0, 2));
              if (it == roots_.end()) return std::nullopt;
              std::string native =
                  it->second + "/" + dos.substr(std::min<std::size_t>(3, dos.size()));
              std::replace(native.begin(), native.end(), '\\', '/');
              return native;
            },
            [this](const std::string& native) -> std::optional<std::string> {
              for (const auto& [drive, root] : roots_) {
                if (native == root) return drive + "\\";
                const std::string under = root.back() == '/' ? root : root + "/";
                if (native.rfind(under, 0) == 0) {
                  std::string below = native.substr(under.size());
                  std::replace(below.begin(), below.end(), '/', '\\');
                  return drive + "\\" + below;
                }
              }
              return std::nullopt;
            }};
  }

  MainForm& Form() {
    if (!form_) form_ = std::make_unique<MainForm>(platform_, Paths());
    return *form_;
  }

  // The window as the program opens it, active and ready for keys.
  MainForm& Shown() {
    Form().LoadAndShow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form()));
    return Form();
  }

  template <typename T = QWidget>
  T* Control(const char* name) {
    T* control = Form().findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  std::string FocusName() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "(none)";
  }

  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    QAbstractItemModel* model = Control<QListView>("ValidFiles")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      names.push_back(model->index(row, 0).data().toString().toStdString());
    }
    return names;
  }

  std::vector<std::string> Enumerations() const {
    std::vector<std::string> patterns;
    for (const std::string& entry : platform_.journal) {
      if (entry.rfind("first ", 0) == 0) patterns.push_back(entry.substr(6));
    }
    return patterns;
  }

  QTemporaryDir temp_;
  std::map<std::string, std::string> roots_;
  FakePlatform platform_;
  QString previousDirectory_;
  std::unique_ptr<MainForm> form_;
};

struct Expected {
  const char* name;
  QRect pixels;  // the layout's twips at 15 to a pixel
};

TEST_F(MainFormTest, Controls_StandAtTheirPlacesInPixels) {
  const Expected kPlaces[] = {
      {"SourceDrive", {16, 24, 153, 19}},  {"DestDrive", {184, 24, 153, 19}},
      {"SourceDir", {16, 72, 153, 117}},   {"ValidFiles", {16, 216, 153, 106}},
      {"FileMask", {184, 72, 153, 19}},    {"EraseFiles", {184, 112, 161, 17}},
      {"Label12", {184, 208, 81, 17}},     {"FilesToCopy", {184, 256, 49, 19}},
      {"CopiedFiles", {184, 304, 49, 19}}, {"DiskNumber", {296, 256, 49, 19}},
      {"Percent", {296, 304, 49, 19}},     {"BytesLeft", {392, 256, 97, 19}},
      {"StartIt", {368, 16, 121, 25}},     {"TheAction", {368, 88, 121, 25}},
      {"HelpButton", {368, 160, 121, 25}},
  };
  for (const Expected& control : kPlaces) {
    EXPECT_EQ(Control(control.name)->geometry(), control.pixels) << control.name;
  }
}

// "Split Larger Files?" stands below "Erase Source Files?", as wide and as
// high, inside the window and clear of every other control and caption.
TEST_F(MainFormTest, SplitFiles_StandsBelowEraseFilesClearOfTheOtherControls) {
  MainForm& form = Shown();
  QWidget* split = Control("SplitFiles");
  EXPECT_EQ(split->geometry(), QRect(184, 132, 161, 17));
  EXPECT_TRUE(split->isVisible());
  EXPECT_TRUE(form.rect().contains(split->geometry()));
  for (QWidget* other : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == split || !other->isVisible() || other->objectName().isEmpty()) continue;
    EXPECT_FALSE(other->geometry().intersects(split->geometry()))
        << other->objectName().toStdString() << " overlaps it";
  }
  auto* box = Control<QCheckBox>("SplitFiles");
  EXPECT_GE(box->width(), box->sizeHint().width()) << "its caption is cut";
}

TEST_F(MainFormTest, LabelsAndLines_StartAtTheirPlaces) {
  const Expected kCorners[] = {
      {"Label2", {16, 8, 0, 0}},     {"Label4", {16, 56, 0, 0}},   {"Label6", {16, 200, 0, 0}},
      {"Label3", {184, 8, 0, 0}},    {"Label5", {184, 56, 0, 0}},  {"Label9", {184, 240, 0, 0}},
      {"Label10", {184, 288, 0, 0}}, {"Label8", {296, 240, 0, 0}}, {"Label11", {296, 288, 0, 0}},
      {"Label13", {352, 304, 0, 0}}, {"Label7", {392, 240, 0, 0}}, {"Image1", {432, 296, 0, 0}},
      {"Line1", {176, 8, 0, 0}},     {"Line2", {176, 200, 0, 0}},  {"Line3", {352, 8, 0, 0}},
  };
  for (const Expected& control : kCorners) {
    EXPECT_EQ(Control(control.name)->pos(), control.pixels.topLeft()) << control.name;
  }
  // The dividers run from end point to end point.
  EXPECT_EQ(Control("Line1")->geometry().bottom(), 328);
  EXPECT_EQ(Control("Line2")->geometry().right(), 488);
  EXPECT_EQ(Control("Line3")->geometry().bottom(), 200);
}

TEST_F(MainFormTest, Window_HasItsTitleClientAreaAndNoTitleBarButtons) {
  MainForm& form = Form();
  EXPECT_EQ(form.windowTitle(), "VANTREL 1.0");
  EXPECT_EQ(form.geometry(), QRect(58, 86, 506, 342));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  for (Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
    EXPECT_FALSE(flags.testFlag(absent)) << std::hex << absent;
  }
  // The ordinary frame: the user may resize it.
  EXPECT_LT(form.minimumWidth(), form.maximumWidth());
  EXPECT_LT(form.minimumHeight(), form.maximumHeight());
}

TEST_F(MainFormTest, Captions_ReadAsLaidOut) {
  const std::pair<const char*, const char*> kCaptions[] = {
      {"Label2", "Source Drive:"},     {"Label3", "Destination Drive:"},
      {"Label4", "Source Directory:"}, {"Label5", "File Mask:"},
      {"Label6", "Valid Files:"},      {"Label7", "Bytes On Destination:"},
      {"Label8", "Disk #:"},           {"Label9", "Total Files:"},
      {"Label10", "Files Copied:"},    {"Label11", "Percent Used:"},
      {"Label12", "Summary:"},         {"Label13", "%"},
  };
  for (const auto& [name, caption] : kCaptions) {
    EXPECT_EQ(Control<QLabel>(name)->text(), caption) << name;
  }
  const std::pair<const char*, const char*> kButtons[] = {
      {"StartIt", "&Ok"},
      {"TheAction", "&Close"},
      {"HelpButton", "&Help"},
      {"EraseFiles", "Erase Source Files?"},
      {"SplitFiles", "Split Larger Files?"},
  };
  for (const auto& [name, caption] : kButtons) {
    EXPECT_EQ(Control<QAbstractButton>(name)->text(), caption) << name;
  }
}

TEST_F(MainFormTest, AssistiveTechnology_NamesEachControlByItsCaption) {
  struct Named {
    const char* control;
    const char* label;  // the caption beside it; nullptr for a control with its own
    std::string name;   // what a screen reader names the control
  };
  // Qt on Linux names a drop-down list by the item it shows and gives its
  // caption through the label relation, as the desktop's screen readers expect.
  const Named kNames[] = {
      {"SourceDrive", "Label2", "c: [" + roots_["c:"] + "]"},
      {"DestDrive", "Label3", "a: [" + roots_["a:"] + "]"},
      {"SourceDir", "Label4", "Source Directory"},
      {"FileMask", "Label5", "File Mask"},
      {"ValidFiles", "Label6", "Valid Files"},
      {"FilesToCopy", "Label9", "Total Files"},
      {"CopiedFiles", "Label10", "Files Copied"},
      {"DiskNumber", "Label8", "Disk #"},
      {"Percent", "Label11", "Percent Used"},
      {"BytesLeft", "Label7", "Bytes On Destination"},
      {"EraseFiles", nullptr, "Erase Source Files?"},
      {"SplitFiles", nullptr, "Split Larger Files?"},
      {"StartIt", nullptr, "Ok"},
      {"TheAction", nullptr, "Close"},
      {"HelpButton", nullptr, "Help"},
  };
  for (const Named& row : kNames) {
    QWidget* control = Control(row.control);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(reader, nullptr) << row.control;
    EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), row.name) << row.control;
    if (row.label) {
      EXPECT_EQ(Control<QLabel>(row.label)->buddy(), control) << row.control;
    }
  }
  for (const auto& [selector, caption] :
       {std::pair{"SourceDrive", "Source Drive:"}, std::pair{"DestDrive", "Destination Drive:"}}) {
    std::vector<std::string> labelledBy;
    for (const auto& [label, relation] :
         QAccessible::queryAccessibleInterface(Control(selector))->relations(QAccessible::Label)) {
      labelledBy.push_back(label->text(QAccessible::Name).toStdString());
    }
    EXPECT_EQ(labelledBy, std::vector<std::string>{caption}) << selector;
  }
}

TEST_F(MainFormTest, Labels_ShowTheirWholeCaption) {
  for (const char* name : {"Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
                           "Label9", "Label10", "Label11", "Label13"}) {
    auto* label = Control<QLabel>(name);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
  }
}

TEST_F(MainFormTest, Start_FocusIsOnSourceDrive) {
  Shown();
  EXPECT_EQ(FocusName(), "SourceDrive");
}

TEST_F(MainFormTest, Tab_VisitsTheControlsInTheirOrder) {
  Shown();
  const std::vector<std::string> kOrder = {
      "SourceDrive", "DestDrive",   "SourceDir",  "FileMask",     "StartIt",     "TheAction",
      "CopiedFiles", "FilesToCopy", "DiskNumber", "BytesLeft",    "ValidFiles",  "HelpButton",
      "Percent",     "EraseFiles",  "SplitFiles", "GatherButton", "SourceDrive",
  };
  std::vector<std::string> visited = {FocusName()};
  for (std::size_t step = 1; step < kOrder.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(FocusName());
  }
  EXPECT_EQ(visited, kOrder);
}

TEST_F(MainFormTest, Start_CountersZeroListEmptyNothingScanned) {
  Shown();
  for (const char* name : {"FilesToCopy", "CopiedFiles", "DiskNumber", "BytesLeft", "Percent"}) {
    EXPECT_EQ(Control<QLineEdit>(name)->text(), "0") << name;
  }
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(Enumerations().empty());
  EXPECT_EQ(Control<QLineEdit>("FileMask")->text(), "*.*");
  EXPECT_FALSE(Control<QCheckBox>("EraseFiles")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("SplitFiles")->isChecked());
}

TEST_F(MainFormTest, Start_SourceAtTheWorkingDirectoryDestinationOnTheDiskette) {
  MainForm& form = Form();
  EXPECT_EQ(Control<QComboBox>("SourceDrive")->currentText().toStdString(),
            "c: [" + roots_["c:"] + "]");
  EXPECT_EQ(Control<QComboBox>("DestDrive")->currentText().toStdString(),
            "a: [" + roots_["a:"] + "]");
  EXPECT_EQ(Control<QComboBox>("SourceDrive")->count(), 2);
  EXPECT_EQ(Control<QComboBox>("DestDrive")->count(), 2);
  EXPECT_EQ(form.SourceDirPath(), "c:\\work");
  EXPECT_EQ(Control<QTreeView>("SourceDir")->currentIndex().data().toString(), "work");
}

TEST_F(MainFormTest, Start_NoDisketteDrive_DestinationOnTheWorkingDirectorysDrive) {
  platform_.drives = {{"c: [" + roots_["c:"] + "]"}, {"d: [" + roots_["a:"] + "]"}};
  const std::string drive = "c: [" + roots_["c:"] + "]";
  EXPECT_EQ(Control<QComboBox>("DestDrive")->currentText().toStdString(), drive);
}

TEST_F(MainFormTest, Start_WorkingDirectoryOpenedShowingItsSubdirectories) {
  // Enough directories before it that it would stand at the bottom of the
  // view, its subdirectories hidden below, if it were merely kept in view.
  const QDir top(QString::fromStdString(roots_["c:"]));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(top.mkdir(QString("a%1").arg(i)));
  Shown();
  auto* tree = Control<QTreeView>("SourceDir");
  ASSERT_EQ(tree->currentIndex().data().toString(), "work");
  EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));
  // The tree reads the directories in the background and sorts them a
  // moment later, which moves the items; hidden ones are not shown.
  const auto work = [tree] { return tree->currentIndex(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return tree->model()->rowCount(work()) == 1 &&
               tree->model()->rowCount(work().parent()) == 41;
      },
      30000));
  const auto sub = [&] { return tree->model()->index(0, 0, work()); };
  EXPECT_EQ(sub().data().toString(), "sub");
  EXPECT_TRUE(tree->isExpanded(work()));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return tree->viewport()->rect().contains(tree->visualRect(sub())); }, 5000));
  EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(work())));
  EXPECT_TRUE(Enumerations().empty());
}

TEST_F(MainFormTest, Start_WorkingDirectoryStaysInViewWhileTheTreeLoads) {
  // Enough directories before it to push it below the tree's first page.
  const QDir top(QString::fromStdString(roots_["c:"]));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(top.mkdir(QString("a%1").arg(i)));
  Shown();
  auto* tree = Control<QTreeView>("SourceDir");
  // Persistent: the tree inserts and sorts rows while the test waits, which
  // leaves a plain index pointing at nothing.
  const QPersistentModelIndex work = tree->currentIndex();
  ASSERT_EQ(work.data().toString(), "work");
  const QPersistentModelIndex drive = work.parent();
  // The directory is read in the background and sorted a moment later; it is
  // loaded when all 41 directories are there and "work" sorts after the
  // others. A loaded machine can take a while.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return tree->model()->rowCount(drive) == 41 && work.row() == 40; }, 60000))
      << tree->model()->rowCount(drive) << " rows, work at " << work.row();
  EXPECT_EQ(tree->currentIndex(), QModelIndex(work));
  // The view lays out what changed when it next gets to it.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return tree->viewport()->rect().contains(tree->visualRect(work)); }, 5000));
}

// A folder six levels down, as deep as a project's folders lie, with names
// far wider than what is left of the narrow box at that depth.
class DeepFolderTest : public MainFormTest {
 protected:
  static constexpr const char* kDeep = "c:\\one\\two\\three\\four\\five\\six";
  const std::vector<std::string> kSubfolders = {"configuration-files", "packaging", "resources"};

  void SetUp() override {
    MainFormTest::SetUp();
    const QDir deep(QString::fromStdString(roots_["c:"]) + "/one/two/three/four/five/six");
    for (const std::string& name : kSubfolders) {
      ASSERT_TRUE(deep.mkpath(QString::fromStdString(name)));
    }
    QDir::setCurrent(deep.path());
  }

  // The window as it opens there, once the tree has read the folder.
  QTreeView* OpenedInTheDeepFolder() {
    Shown();
    auto* tree = Control<QTreeView>("SourceDir");
    EXPECT_EQ(Form().SourceDirPath(), kDeep);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return tree->model()->rowCount(tree->currentIndex()) ==
                 static_cast<int>(kSubfolders.size());
        },
        30000));
    return tree;
  }

  QModelIndex Subfolder(QTreeView* tree, std::size_t row) {
    return tree->model()->index(static_cast<int>(row), 0, tree->currentIndex());
  }
};

TEST_F(DeepFolderTest, Start_TheFolderAndTheFoldersInItShowWhole) {
  QTreeView* tree = OpenedInTheDeepFolder();
  const QPersistentModelIndex six = tree->currentIndex();
  ASSERT_EQ(six.data().toString(), "six");
  std::vector<QPersistentModelIndex> inside;
  for (std::size_t row = 0; row < kSubfolders.size(); ++row) {
    inside.emplace_back(Subfolder(tree, row));
    EXPECT_EQ(inside.back().data().toString().toStdString(), kSubfolders[row]);
  }
  // The tree sorts what it read a moment later, and the view lays it out
  // when it next gets to it; the checks below say what is wrong if that
  // never comes.
  static_cast<void>(QTest::qWaitFor([&] {
    return ShowsWhole(*tree, six) &&
           std::all_of(inside.begin(), inside.end(), [&](const auto& index) {
             return static_cast<bool>(ShowsWhole(*tree, index));
           });
  }));
  EXPECT_TRUE(ShowsWhole(*tree, six));
  for (const QPersistentModelIndex& index : inside) EXPECT_TRUE(ShowsWhole(*tree, index));
  // The box scrolls sideways to show them.
  EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
}

TEST_F(DeepFolderTest, ArrowKeys_EachFolderReachedShowsWhole) {
  QTreeView* tree = OpenedInTheDeepFolder();
  tree->setFocus();
  for (const std::string& name : kSubfolders) {
    QTest::keyClick(tree, Qt::Key_Down);
    ASSERT_EQ(tree->currentIndex().data().toString().toStdString(), name);
    EXPECT_TRUE(ShowsWhole(*tree, tree->currentIndex()));
  }
  // And back up the tree, to names that lie further left.
  for (const char* name : {"packaging", "configuration-files", "six", "five"}) {
    QTest::keyClick(tree, Qt::Key_Up);
    ASSERT_EQ(tree->currentIndex().data().toString(), name);
    EXPECT_TRUE(ShowsWhole(*tree, tree->currentIndex()));
  }
}

TEST_F(DeepFolderTest, PointingAtAFolder_ShowsItsWholePath) {
  QTreeView* tree = OpenedInTheDeepFolder();
  EXPECT_EQ(ToolTipOf(*tree, tree->currentIndex()), kDeep);
  for (std::size_t row = 0; row < kSubfolders.size(); ++row) {
    EXPECT_EQ(ToolTipOf(*tree, Subfolder(tree, row)), std::string(kDeep) + "\\" + kSubfolders[row]);
  }
  QModelIndex drive = tree->currentIndex();
  while (drive.parent() != tree->rootIndex()) drive = drive.parent();
  EXPECT_EQ(ToolTipOf(*tree, drive), "c:\\");
}

TEST_F(MainFormTest, Typing_ChangesOnlyTheEditableFields) {
  Shown();
  const std::pair<const char*, const char*> kAfterTyping[] = {
      {"FilesToCopy", "0"}, {"CopiedFiles", "0"}, {"DiskNumber", "0"},
      {"BytesLeft", "0"},   {"Percent", "012"},
  };
  for (const auto& [name, shown] : kAfterTyping) {
    auto* field = Control<QLineEdit>(name);
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, "12");
    EXPECT_EQ(field->text(), shown) << name;
  }
}

TEST_F(MainFormTest, GreyFields_ShowTheWindowsGrey) {
  Shown();
  const QColor grey(192, 192, 192);
  auto colourInside = [](QWidget* widget) {
    // Right of the text, inside the frame.
    return widget->grab().toImage().pixelColor(widget->width() - 6, widget->height() / 2);
  };
  for (const char* name : {"FilesToCopy", "CopiedFiles", "DiskNumber", "BytesLeft", "Percent"}) {
    EXPECT_EQ(colourInside(Control(name)), grey) << name;
  }
  EXPECT_NE(colourInside(Control("FileMask")), grey);
  EXPECT_EQ(Form().grab().toImage().pixelColor(4, 4), grey);
}

TEST_F(MainFormTest, CounterFields_LookExactlyLikeAnyLineEditWithTheirNumber) {
  // The counter fields draw their frames once and copy them for every number
  // a run shows; on screen they must not differ from a plain line edit by a
  // single pixel, in any state they take.
  Shown();
  for (const char* name : {"CopiedFiles", "BytesLeft", "Percent"}) {
    auto* field = Control<QLineEdit>(name);
    QLineEdit plain(&Form());
    plain.setGeometry(field->geometry());
    plain.setPalette(field->palette());
    plain.setReadOnly(field->isReadOnly());
    const auto look = [this](QWidget* shown, QWidget* hidden) {
      hidden->hide();
      shown->show();
      return Form().grab(shown->geometry()).toImage();
    };
    for (const bool enabled : {true, false}) {
      field->setEnabled(enabled);
      plain.setEnabled(enabled);
      for (const char* text : {"0", "1,457,664", "99", ""}) {
        field->setText(text);
        plain.setText(text);
        const QImage once = look(field, &plain);
        const QImage again = look(field, &plain);  // drawn from what was kept
        const QImage expected = look(&plain, field);
        EXPECT_EQ(once, expected) << name << " \"" << text << "\" enabled " << enabled;
        EXPECT_EQ(again, expected) << name << " \"" << text << "\" enabled " << enabled;
      }
    }
    field->setEnabled(true);
    field->show();
  }
}

TEST_F(MainFormTest, BytesLeft_TakesLongerTextsFromTheProgram) {
  Form().SetText(Field::BytesLeft, "1,457,664,000");
  EXPECT_EQ(Form().Text(Field::BytesLeft), "1,457,664,000");
}

TEST_F(MainFormTest, AltH_AndF1_OpenTheHelpContents) {
  Shown();
  platform_.helpCalls.clear();
  QTest::keyClick(&Form(), Qt::Key_H, Qt::AltModifier);
  // An access key presses its button the way a click would, a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return platform_.helpCalls.size() == 1; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  ASSERT_EQ(platform_.helpCalls.size(), 2u);
  for (const auto& call : platform_.helpCalls) EXPECT_EQ(call.command, help::kContents);
}

TEST_F(MainFormTest, AltO_StartsTheCopyRunWithTheDiskettePrompt) {
  Shown();
  platform_.onMessage = [](const MessageCall& box) {
    return box.style == 36 ? mb::kIdNo : mb::kIdOk;
  };
  QTest::keyClick(&Form(), Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.messages.empty(); }));
  EXPECT_EQ(platform_.messages.front().text, "Place a diskette in Drive a: [" + roots_["a:"] + "]");
  EXPECT_EQ(platform_.messages.back().title, "Note:");
}

TEST_F(MainFormTest, EnterAndEscape_PressNoButton) {
  Shown();
  platform_.helpCalls.clear();
  for (const char* name : {"FileMask", "SourceDrive", "EraseFiles", "SplitFiles"}) {
    Control(name)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  }
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(platform_.helpCalls.empty());
  EXPECT_TRUE(Form().isVisible());
}

// Three ways out, each unloading the window: the help engine hears that the
// program no longer needs help, and the program is told to end.
enum class Exit { CloseButton, AltC, WindowManager };

const char* NameOf(Exit exit) {
  switch (exit) {
    case Exit::CloseButton:
      return "CloseButton";
    case Exit::AltC:
      return "AltC";
    case Exit::WindowManager:
      return "WindowManager";
  }
  return "?";
}
void PrintTo(Exit exit, std::ostream* out) { *out << NameOf(exit); }

class MainFormExitTest : public MainFormTest, public ::testing::WithParamInterface<Exit> {};

TEST_P(MainFormExitTest, Exit_UnloadsTheWindowAndQuitsHelp) {
  MainForm& form = Shown();
  QSignalSpy unloaded(&form, &MainForm::unloaded);
  platform_.helpCalls.clear();
  switch (GetParam()) {
    case Exit::CloseButton:
      QTest::mouseClick(Control<QPushButton>("TheAction"), Qt::LeftButton);
      break;
    case Exit::AltC:
      QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
      // The access key presses the button a moment later.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
      break;
    case Exit::WindowManager:
      EXPECT_TRUE(form.close());
      break;
  }
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(unloaded.count(), 1);
  ASSERT_EQ(platform_.helpCalls.size(), 1u);
  EXPECT_EQ(platform_.helpCalls[0].command, help::kQuit);
  EXPECT_EQ(platform_.helpCalls[0].data.text, std::string(4, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Ways, MainFormExitTest,
                         ::testing::Values(Exit::CloseButton, Exit::AltC, Exit::WindowManager),
                         [](const ::testing::TestParamInfo<Exit>& info) {
                           return NameOf(info.param);
                         });

TEST_F(MainFormTest, MaskEdit_RescansOnEveryKeystroke) {
  platform_.AddFile("c:\\work", "b.txt", 10);
  platform_.AddFile("c:\\work", "c.doc", 10);
  platform_.AddFile("c:\\work", "A.TXT", 10);
  Shown();
  auto* mask = Control<QLineEdit>("FileMask");
  mask->setFocus();
  mask->selectAll();
  QTest::keyClicks(mask, "*.t");
  EXPECT_EQ(Enumerations(),
            (std::vector<std::string>{"c:\\work\\*", "c:\\work\\*.", "c:\\work\\*.t"}));
  QTest::keyClicks(mask, "xt");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "A.TXT", "b.txt"}));
  EXPECT_EQ(Control<QLineEdit>("FilesToCopy")->text(), "2");
}

// Checking and unchecking "Split Larger Files?" scans the source again:
// files larger than a diskette come into the list and the count, and go.
TEST_F(MainFormTest, SplitFilesToggled_RescansWithAndWithoutTheLargeFiles) {
  platform_.AddFile("c:\\work", "small.txt", 1000);
  platform_.AddFile("c:\\work", "EXACT.BIN", 1'440'000);
  platform_.AddFile("c:\\work", "game.zip", 2'000'000);
  Shown();
  Form().SetSourceDirPath("c:\\work\\sub");
  Form().SetSourceDirPath("c:\\work");
  ASSERT_EQ(Listed(), (std::vector<std::string>{"", "EXACT.BIN", "small.txt"}));
  auto* split = Control<QCheckBox>("SplitFiles");
  struct Step {
    bool checked;
    std::vector<std::string> listed;
    const char* total;
  };
  const Step kSteps[] = {
      {true, {"", "EXACT.BIN", "game.zip", "small.txt"}, "3"},
      {false, {"", "EXACT.BIN", "small.txt"}, "2"},
      {true, {"", "EXACT.BIN", "game.zip", "small.txt"}, "3"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.checked ? "checked" : "unchecked");
    platform_.journal.clear();
    // As the user does it: with the mouse, or Space on the focused box.
    if (step.checked) {
      QTest::mouseClick(split, Qt::LeftButton);
    } else {
      split->setFocus();
      QTest::keyClick(split, Qt::Key_Space);
    }
    EXPECT_EQ(split->isChecked(), step.checked);
    EXPECT_EQ(Enumerations(), std::vector<std::string>{"c:\\work\\*.*"});
    EXPECT_EQ(Listed(), step.listed);
    EXPECT_EQ(Control<QLineEdit>("FilesToCopy")->text().toStdString(), step.total);
  }
}

// Toggled while a run is under way, the box leaves the run's files alone:
// the source is scanned again once the run is over.
TEST_F(MainFormTest, SplitFilesToggledDuringARun_ScanWaitsForTheRunsEnd) {
  platform_.AddFile("c:\\work", "small.txt", 1000);
  platform_.AddFile("c:\\work", "game.zip", 2'000'000);
  Shown();
  Form().SetSourceDirPath("c:\\work\\sub");
  Form().SetSourceDirPath("c:\\work");
  ASSERT_EQ(Listed(), (std::vector<std::string>{"", "small.txt"}));
  platform_.journal.clear();
  std::vector<std::string> scannedDuringTheRun;
  platform_.onMessage = [&](const MessageCall& box) {
    if (box.title == "NOTE:" && scannedDuringTheRun.empty()) {
      Control<QCheckBox>("SplitFiles")->setChecked(true);
      scannedDuringTheRun = Enumerations();
      scannedDuringTheRun.push_back(Control<QLineEdit>("FilesToCopy")->text().toStdString());
    }
    return mb::kIdCancel;
  };
  QTest::keyClick(&Form(), Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.messages.empty(); }));
  EXPECT_EQ(scannedDuringTheRun, std::vector<std::string>{"1"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return Listed().size() == 3; }));
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"c:\\work\\*.*"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "game.zip", "small.txt"}));
  EXPECT_EQ(Control<QLineEdit>("FilesToCopy")->text(), "2");
}

// A gathering reads drives and holds its own window open: while a run
// holds the drives, the Gather button waits for its end.
TEST_F(MainFormTest, GatherButton_OffWhileARunHoldsTheDrivesOnAfterIt) {
  platform_.AddFile("c:\\work", "small.txt", 1000);
  Shown();
  Form().SetSourceDirPath("c:\\work\\sub");
  Form().SetSourceDirPath("c:\\work");
  std::vector<bool> enabledAtBoxes;
  platform_.onMessage = [&](const MessageCall&) {
    enabledAtBoxes.push_back(Control<QPushButton>("GatherButton")->isEnabled());
    return mb::kIdCancel;
  };
  QTest::keyClick(&Form(), Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.messages.empty(); }));
  EXPECT_EQ(enabledAtBoxes, std::vector<bool>(enabledAtBoxes.size(), false));
  EXPECT_FALSE(enabledAtBoxes.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Control<QPushButton>("GatherButton")->isEnabled(); }));
}

TEST_F(MainFormTest, ValidFiles_SortedIgnoringCaseAcrossBatches) {
  Form().AddValidFiles({"b.txt", "C.txt", "a.txt"});
  Form().AddValidFiles({"B.doc", "", "B.TXT"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "a.txt", "B.doc", "b.txt", "B.TXT", "C.txt"}));
  EXPECT_EQ(Form().ValidFilesCount(), 6);
  Form().ClearValidFiles();
  EXPECT_EQ(Form().ValidFilesCount(), 0);
}

// Names of plain ASCII are sorted by a quicker comparison than accented
// ones: together they must stand as Qt's comparison without regard to case
// puts them (punctuation between the cases of letters, names equal but for
// case in the order they came).
TEST_F(MainFormTest, ValidFiles_PlainAndAccentedNamesStandAsQtComparesThem) {
  const std::vector<std::string> names = {"z.txt",    "_x",  "[y",    "Z.TXT",
                                          "~a",       "a b", "ab",    "\xC3\x89t\xC3\xA9.txt",
                                          "et.txt",   "A",   "f.txt", "\xC3\xA9T\xC3\x89.TXT",
                                          "\xC3\x9C", "u",   "v",     "a",
                                          "AB",       "@",   "`",     "a.TXT",
                                          "A.txt"};
  std::vector<std::string> expected = names;
  expected.emplace_back();
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  std::vector<std::string> given = names;
  given.emplace_back();
  Form().AddValidFiles(given);
  EXPECT_EQ(Listed(), expected);
}

TEST_F(MainFormTest, ValidFiles_TakesAHundredThousandNamesAtOnce) {
  std::vector<std::string> names;
  for (int i = 100000; i > 0; --i) {
    // Appended: GCC 12 warns falsely (-Wrestrict) about a literal plus a string.
    names.emplace_back(1, i % 2 ? 'F' : 'f');
    names.back() += std::to_string(i);
  }
  QElapsedTimer clock;
  clock.start();
  Form().AddValidFiles(names);
  EXPECT_LT(clock.elapsed(), 5000);
  const std::vector<std::string> listed = Listed();
  ASSERT_EQ(listed.size(), names.size());
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  }));
}

struct LongNameCase {
  const char* where;
  int row;    // where the long name stands among short ones
  int count;  // names in all
};

std::ostream& operator<<(std::ostream& out, const LongNameCase& c) { return out << c.where; }

class ValidFilesLongNameTest : public MainFormTest,
                               public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(ValidFilesLongNameTest, ScrollsSidewaysToShowItWholeAndShowsItWhenPointedAt) {
  // The list is sorted: the names are numbered in the order they stand.
  const auto numbered = [](int row) {
    const std::string number = std::to_string(10000 + row);
    return "f" + number;
  };
  const std::string kLong = numbered(GetParam().row) +
                            " minutes of the annual general meeting of the diskette society.txt";
  std::vector<std::string> names;
  for (int row = 0; row < GetParam().count; ++row) {
    names.push_back(row == GetParam().row ? kLong : numbered(row) + ".txt");
  }
  Form().AddValidFiles(names);
  Shown();
  auto* list = Control<QListView>("ValidFiles");
  const QModelIndex index = list->model()->index(GetParam().row, 0);
  ASSERT_EQ(index.data().toString().toStdString(), kLong);
  // The user scrolls down to it, and then sideways as far as the list goes.
  list->scrollTo(index);
  QScrollBar* sideways = list->horizontalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible(); }));
  // Its cell holds the whole name; from one end of the scroll bar to the
  // other, its start and then its end come into view.
  const int width = list->fontMetrics().horizontalAdvance(QString::fromStdString(kLong));
  EXPECT_GE(list->visualRect(index).width(), width);
  sideways->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_GE(list->visualRect(index).left(), 0);
  sideways->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_LE(list->visualRect(index).left() + width, list->viewport()->width());
  EXPECT_EQ(ToolTipOf(*list, index), kLong);
  // Filled again with short names only, it has nothing to scroll sideways.
  Form().ClearValidFiles();
  Form().AddValidFiles({"a.txt", "b.txt"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sideways->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Rows, ValidFilesLongNameTest,
                         ::testing::Values(LongNameCase{"InView", 1, 3},
                                           LongNameCase{"FarDownTheList", 250, 400}));

TEST_F(MainFormTest, SourceDirSetByCode_ScansOnceAndOnlyOnChange) {
  platform_.AddFile("c:\\work\\sub", "x.txt", 5);
  Shown();
  Form().SetSourceDirPath("c:\\work\\sub");
  Form().SetSourceDirPath("c:\\work\\sub");
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"c:\\work\\sub\\*.*"});
  EXPECT_EQ(Form().SourceDirPath(), "c:\\work\\sub");
  EXPECT_EQ(Control<QTreeView>("SourceDir")->currentIndex().data().toString(), "sub");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "x.txt"}));
  EXPECT_EQ(Control<QLineEdit>("FilesToCopy")->text(), "1");
}

TEST_F(MainFormTest, SourceDirClicked_ScansTheDirectoryOnce) {
  Shown();
  auto* tree = Control<QTreeView>("SourceDir");
  tree->expand(tree->currentIndex());  // as the user opens it
  // The tree reads the directory in the background.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return tree->model()->rowCount(tree->currentIndex()) > 0; }, 30000));
  const QModelIndex sub = tree->model()->index(0, 0, tree->currentIndex());
  // Hidden directories are not shown.
  EXPECT_EQ(tree->model()->rowCount(tree->currentIndex()), 1);
  EXPECT_EQ(sub.data().toString(), "sub");
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(sub).center());
  EXPECT_EQ(Form().SourceDirPath(), "c:\\work\\sub");
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"c:\\work\\sub\\*.*"});
}

TEST_F(MainFormTest, SourceDriveChange_MovesTheTreeToTheDriveRootAndScansOnce) {
  platform_.AddFile("a:", "disk.txt", 5);
  Shown();
  auto* drive = Control<QComboBox>("SourceDrive");
  drive->setCurrentIndex(drive->findText(QString::fromStdString("a: [" + roots_["a:"] + "]")));
  EXPECT_EQ(Form().SourceDirPath(), "a:\\");
  EXPECT_EQ(Control<QTreeView>("SourceDir")->currentIndex().data().toString(), "a:\\");
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"a:\\*.*"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "disk.txt"}));
}

TEST_F(MainFormTest, UnreadableDrive_PutsTheSourceDriveBack) {
  platform_.driveDirectories.erase("a:");
  Shown();
  auto* drive = Control<QComboBox>("SourceDrive");
  drive->setCurrentIndex(drive->findText(QString::fromStdString("a: [" + roots_["a:"] + "]")));
  EXPECT_EQ(drive->currentText().toStdString(), "c: [" + roots_["c:"] + "]");
  EXPECT_EQ(Form().SourceDirPath(), "c:\\work");
  EXPECT_TRUE(Enumerations().empty());
}

std::vector<std::string> Items(QComboBox* selector) {
  std::vector<std::string> items;
  for (int i = 0; i < selector->count(); ++i) items.push_back(selector->itemText(i).toStdString());
  return items;
}

TEST_F(MainFormTest, DisketteMountedLater_AppearsInBothAndBecomesTheDestination) {
  const std::string c = "c: [" + roots_["c:"] + "]";
  const std::string a = "a: [" + roots_["a:"] + "]";
  platform_.drives = {{c}};
  Shown();
  auto* source = Control<QComboBox>("SourceDrive");
  auto* dest = Control<QComboBox>("DestDrive");
  ASSERT_EQ(dest->currentText().toStdString(), c);

  platform_.drives = {{a}, {c}};
  Form().DrivesChanged();
  EXPECT_EQ(Items(source), (std::vector<std::string>{a, c}));
  EXPECT_EQ(Items(dest), (std::vector<std::string>{a, c}));
  EXPECT_EQ(source->currentText().toStdString(), c);
  EXPECT_EQ(dest->currentText().toStdString(), a);
  EXPECT_EQ(Form().SourceDirPath(), "c:\\work");
  EXPECT_TRUE(Enumerations().empty());
}

TEST_F(MainFormTest, DisketteMountedLater_DestinationTheUserPickedStaysPut) {
  const std::string c = "c: [" + roots_["c:"] + "]";
  const std::string d = "d: [/srv]";
  platform_.drives = {{c}, {d}};
  Shown();
  auto* dest = Control<QComboBox>("DestDrive");
  dest->setFocus();
  QTest::keyClick(dest, Qt::Key_Down);  // the user picks d:
  ASSERT_EQ(dest->currentText().toStdString(), d);

  platform_.drives = {{"a: [" + roots_["a:"] + "]"}, {c}, {d}};
  Form().DrivesChanged();
  EXPECT_EQ(dest->count(), 3);
  EXPECT_EQ(dest->currentText().toStdString(), d);
}

TEST_F(MainFormTest, SelectedDisketteEjected_KeepsItsLetterShownWithoutDiskette) {
  const std::string c = "c: [" + roots_["c:"] + "]";
  Shown();
  auto* dest = Control<QComboBox>("DestDrive");
  ASSERT_EQ(dest->currentIndex(), 0);

  platform_.drives = {{"a: [no diskette]"}, {c}};
  Form().DrivesChanged();
  EXPECT_EQ(dest->currentText().toStdString(), "a: [no diskette]");
  EXPECT_EQ(Items(Control<QComboBox>("SourceDrive")),
            (std::vector<std::string>{"a: [no diskette]", c}));
  EXPECT_EQ(Control<QComboBox>("SourceDrive")->currentText().toStdString(), c);
  EXPECT_TRUE(Enumerations().empty());
}

TEST_F(MainFormTest, DestinationText_IsAskedAtTheMomentOfThePrompt) {
  Shown();
  // The diskette went away an instant ago; the selector has not caught up.
  platform_.drives = {{"a: [no diskette]"}, {"c: [" + roots_["c:"] + "]"}};
  EXPECT_EQ(Form().DestDriveText(), "a: [no diskette]");
  platform_.onMessage = [](const MessageCall&) { return mb::kIdCancel; };
  QTest::keyClick(&Form(), Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.messages.empty(); }));
  EXPECT_EQ(platform_.messages.front().text, "Place a diskette in Drive a: [no diskette]");
}

// The source drive is a:; each row changes the drive list, and the source is
// scanned again only when the volume under a: changed.
struct ListChange {
  const char* situation;
  std::vector<std::string> drives;  // "A" and "C" stand for the test's roots
  bool scanned;
};

TEST_F(MainFormTest, DriveListChanges_RescanOnlyWhenTheSourceVolumeChanged) {
  const std::string a = "a: [" + roots_["a:"] + "]";
  const std::string c = "c: [" + roots_["c:"] + "]";
  platform_.AddFile("a:", "disk.txt", 5);
  Shown();
  auto* source = Control<QComboBox>("SourceDrive");
  source->setCurrentIndex(source->findText(QString::fromStdString(a)));
  ASSERT_EQ(Form().SourceDirPath(), "a:\\");
  const ListChange rows[] = {
      {"the same drives again", {a, c}, false},
      {"another drive comes", {a, c, "d: [/srv]"}, false},
      {"another drive goes", {a, c, "d: [no medium]"}, false},
      {"the source diskette is ejected", {"a: [no diskette]", c, "d: [no medium]"}, true},
      {"it comes back", {a, c, "d: [no medium]"}, true},
  };
  for (const ListChange& row : rows) {
    SCOPED_TRACE(row.situation);
    platform_.journal.clear();
    platform_.drives.clear();
    for (const std::string& text : row.drives) platform_.drives.push_back({text});
    Form().DrivesChanged();
    EXPECT_EQ(Enumerations(),
              row.scanned ? std::vector<std::string>{"a:\\*.*"} : std::vector<std::string>{});
    EXPECT_EQ(source->currentText().toStdString(), row.drives.front());
    EXPECT_EQ(Form().SourceDirPath(), "a:\\");
  }
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "disk.txt"}));
}

TEST_F(MainFormTest, DrivesChangeDuringARun_RunKeepsItsDestinationAndTheScanWaits) {
  roots_["d:"] = roots_["a:"];
  const std::string c = "c: [" + roots_["c:"] + "]";
  const std::string d = "d: [" + roots_["d:"] + "]";
  platform_.drives = {{c}, {d}};
  platform_.driveDirectories["d:"] = "d:\\";
  platform_.AddFile("d:", "stick.txt", 5);
  Shown();
  auto* source = Control<QComboBox>("SourceDrive");
  auto* dest = Control<QComboBox>("DestDrive");
  source->setCurrentIndex(source->findText(QString::fromStdString(d)));
  ASSERT_EQ(Enumerations(), std::vector<std::string>{"d:\\*.*"});
  platform_.journal.clear();

  // At the first prompt a diskette drive appears and the source stick goes.
  std::vector<std::string> seenDuringTheRun;
  platform_.onMessage = [&](const MessageCall&) {
    platform_.drives = {{"a: [/media/floppy]"}, {c}, {"d: [no medium]"}};
    Form().DrivesChanged();
    seenDuringTheRun = {dest->currentText().toStdString(), source->currentText().toStdString()};
    seenDuringTheRun.insert(seenDuringTheRun.end(), Enumerations().begin(), Enumerations().end());
    return mb::kIdCancel;
  };
  QTest::keyClick(&Form(), Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.messages.empty(); }));
  EXPECT_EQ(seenDuringTheRun, (std::vector<std::string>{c, "d: [no medium]"}));
  // Once the run is over: the destination moves to the diskette drive, and
  // the source, whose volume went away, is looked at again.
  EXPECT_EQ(dest->currentText().toStdString(), "a: [/media/floppy]");
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"d:\\*.*"});
}

// While the first diskette prompt is up, the user moves the source folder
// away in a file manager. The tree follows (its current item moves to the
// neighbouring folder), but the run keeps the files it was given: it copies
// and deletes nothing of the neighbour, and the window catches up once the
// run is over.
TEST_F(MainFormTest, SourceFolderMovedAwayDuringARun_RunKeepsItsFilesAndTheWindowCatchesUpAfter) {
  const QDir top(QString::fromStdString(roots_["c:"]));
  ASSERT_TRUE(top.mkpath("work/sub2"));
  platform_.AddFile("c:\\work\\sub", "mine.txt", 10);
  platform_.AddFile("c:\\work\\sub2", "other.txt", 10);
  platform_.disks["a:"] = {1'457'664, true};
  Shown();
  auto* tree = Control<QTreeView>("SourceDir");
  // The tree reads the directories in the background.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return tree->model()->rowCount(tree->currentIndex()) == 2; }, 30000));
  Form().SetSourceDirPath("c:\\work\\sub");
  ASSERT_EQ(tree->currentIndex().data().toString(), "sub");
  Control<QCheckBox>("EraseFiles")->setChecked(true);
  platform_.journal.clear();

  std::string treeDuringTheRun;
  std::vector<std::string> windowDuringTheRun;
  platform_.onMessage = [&](const MessageCall& box) {
    if (box.title == "NOTE:" && treeDuringTheRun.empty()) {
      EXPECT_TRUE(QDir().rename(top.filePath("work/sub"), QDir(temp_.path()).filePath("moved")));
      platform_.Remove("c:\\work\\sub\\mine.txt");  // the file went with its folder
      // The box's own event loop lets the tree see the change.
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return tree->currentIndex().data().toString() != "sub"; }, 30000));
      treeDuringTheRun = tree->currentIndex().data().toString().toStdString();
      windowDuringTheRun = Listed();
      windowDuringTheRun.push_back(Control<QLineEdit>("FilesToCopy")->text().toStdString());
      windowDuringTheRun.push_back(Form().Logic().Table().SourcePrefix);
    }
    if (box.text.starts_with("Could not copy")) return mb::kIdIgnore;  // Skip
    return box.title == "WARNING!" ? mb::kIdNo : mb::kIdOk;
  };
  QTest::mouseClick(Control<QPushButton>("StartIt"), Qt::LeftButton);

  ASSERT_EQ(treeDuringTheRun, "sub2");
  EXPECT_EQ(windowDuringTheRun, (std::vector<std::string>{"", "mine.txt", "1", "c:\\work\\sub\\"}));
  for (const std::string& entry : platform_.journal) {
    EXPECT_EQ(entry.find("sub2\\other.txt"), std::string::npos)
        << "the run reached the neighbouring folder: " << entry;
  }
  EXPECT_TRUE(platform_.Exists("c:\\work\\sub2\\other.txt"));
  // The source that went is a copy error for that file.
  EXPECT_TRUE(
      std::any_of(platform_.messages.begin(), platform_.messages.end(), [](const MessageCall& box) {
        return box.text.starts_with("Could not copy c:\\work\\sub\\mine.txt");
      }));
  // Once the run is over the window shows where the tree is, scanned once.
  EXPECT_EQ(Form().SourceDirPath(), "c:\\work\\sub2");
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"c:\\work\\sub2\\*.*"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "other.txt"}));
}

// A 720 KB diskette in drive a: and a listed file larger than it: the box
// that says so leaves it out on Yes; the run finishes, the other sources go
// as Erase Source Files? asks, and the window offers the set's contents.
TEST_F(MainFormTest, FileLargerThanA720KDiskette_YesLeavesItOutAndTheRunFinishes) {
  platform_.disks["a:"] = {737'280, true};
  for (const char* name : {"one.syx", "two.syx", "three.syx"})
    platform_.AddFile("c:\\work", name, 100'000);
  platform_.AddFile("c:\\work", "big.dat", 1'000'000);
  Shown();
  Form().SetSourceDirPath("c:\\work\\sub");
  Form().SetSourceDirPath("c:\\work");
  ASSERT_EQ(Control<QLineEdit>("FilesToCopy")->text(), "4");
  Control<QCheckBox>("EraseFiles")->setChecked(true);

  std::vector<std::string> asked;
  platform_.onMessage = [&](const MessageCall& box) {
    asked.push_back(box.title);
    if (box.text.find("cannot fit even on an empty 720 KB diskette") != std::string::npos) {
      EXPECT_EQ(box.style, mb::kYesNoCancel + mb::kExclamation);
      return mb::kIdYes;
    }
    return mb::kIdOk;
  };
  QTest::mouseClick(Control<QPushButton>("StartIt"), Qt::LeftButton);

  EXPECT_EQ(asked, (std::vector<std::string>{"NOTE:", "VANTREL 1.0", "Note:"}))
      << "one prompt, no erase offer, the box, the summary";
  ASSERT_FALSE(platform_.messages.empty());
  EXPECT_TRUE(
      platform_.messages.back().text.starts_with("Vantrel 1.0 - Finished with files left out!"))
      << platform_.messages.back().text;
  EXPECT_EQ(platform_.Names("c:\\work"), (std::vector<std::string>{"big.dat"}));
  EXPECT_EQ(platform_.Names("a:"), (std::vector<std::string>{"one.syx", "two.syx", "three.syx"}));
  EXPECT_TRUE(Control<QPushButton>("ContentsButton")->isVisible());
  EXPECT_EQ(Control<QLineEdit>("FilesToCopy")->text(), "0");
}

TEST_F(MainFormTest, SourceDirectoryGone_RescannedFromTheDrivesDirectory) {
  platform_.AddFile("c:\\work", "w.txt", 5);
  Shown();
  Form().SetSourceDirPath("c:\\work\\sub");
  ASSERT_EQ(Form().SourceDirPath(), "c:\\work\\sub");
  ASSERT_TRUE(QDir(QString::fromStdString(roots_["c:"] + "/work/sub")).removeRecursively());
  platform_.journal.clear();
  Form().DrivesChanged();
  EXPECT_EQ(Form().SourceDirPath(), "c:\\work");
  EXPECT_EQ(Enumerations(), std::vector<std::string>{"c:\\work\\*.*"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"", "w.txt"}));
}

TEST_F(MainFormTest, Icon_ShownAtThirtyTwoPixelsAndInTheTitleBarSizes) {
  const QPixmap picture = Control<QLabel>("Image1")->pixmap();
  EXPECT_EQ(picture.size(), QSize(32, 32));
  const QList<QSize> sizes = Form().windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  // Some of the picture is see-through, and what is drawn uses the 16 VGA colours.
  const QImage image = picture.toImage();
  int clear = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.alpha() == 0) {
        ++clear;
        continue;
      }
      for (int channel : {colour.red(), colour.green(), colour.blue()}) {
        EXPECT_TRUE(channel == 0 || channel == 128 || channel == 192 || channel == 255)
            << x << "," << y;
      }
    }
  }
  EXPECT_GT(clear, 0);
}

SetFile OneFile() {
  SetFile file;
  file.name = "a.txt";
  file.shortName = "A.TXT";
  file.size = 5;
  file.crc32 = 7u;
  return file;
}

TEST_F(MainFormTest, ContentsButton_ShownWhileASetIsOfferedAndOpensItsWindowByKeyboard) {
  MainForm& form = Shown();
  auto* contents = Control<QPushButton>("ContentsButton");
  EXPECT_FALSE(contents->isVisible()) << "no set: the window is as laid out";

  auto set = std::make_shared<DisketteSet>();
  set->name = "work";
  set->diskettes.push_back({1, "DSKA0000.IMG", "", std::nullopt, 1'000, {OneFile()}});
  form.OfferSetContents(set);
  ASSERT_TRUE(contents->isVisible());
  // Between Close and Help, inside the client area, over no other control
  // (Split Larger Files? below Erase Source Files? among them).
  const QRect place = contents->geometry();
  EXPECT_TRUE(form.rect().contains(place));
  for (QWidget* other : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != contents && other->isVisible()) {
      EXPECT_FALSE(place.intersects(other->geometry())) << other->objectName().toStdString();
    }
  }
  // Last in the tab order: Tab from Split Larger Files? reaches it.
  Control("SplitFiles")->setFocus();
  QTest::keyClick(&form, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), contents);

  bool opened = false;
  bool over = false;
  QTimer::singleShot(50, [&] {
    QWidget* window = QApplication::activeModalWidget();
    opened = window != nullptr && window->objectName() == "SetContentsWindow";
    over = opened && window->frameGeometry().contains(form.frameGeometry().center());
    if (window) QTest::keyClick(window, Qt::Key_Escape);
  });
  QTest::keyClick(contents, Qt::Key_Space);
  EXPECT_TRUE(opened) << "the button, reached by Tab, opens the contents of the last run's set";
  EXPECT_TRUE(over) << "the contents window opens over the main window";

  form.OfferSetContents(nullptr);
  EXPECT_FALSE(contents->isVisible()) << "a new run takes the offer back";
}

// The way back from a set: a button of its own in the free place between Ok
// and Close, always there, over no other control, last in the tab order,
// opening the gather window.
TEST_F(MainFormTest, GatherButton_InTheFreePlaceLastInTheTabOrderOpensItsWindow) {
  MainForm& form = Shown();
  auto* gather = Control<QPushButton>("GatherButton");
  EXPECT_EQ(gather->geometry(), QRect(368, 52, 121, 25));
  EXPECT_EQ(gather->text(), "&Gather...");
  EXPECT_TRUE(gather->isVisible() && gather->isEnabled());
  for (QWidget* other : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != gather && other->isVisible()) {
      EXPECT_FALSE(gather->geometry().intersects(other->geometry()))
          << other->objectName().toStdString();
    }
  }
  Control("SplitFiles")->setFocus();
  QTest::keyClick(&form, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), gather);

  bool opened = false;
  QTimer::singleShot(50, [&] {
    QWidget* window = QApplication::activeModalWidget();
    opened = window != nullptr && window->objectName() == "GatherWindow";
    if (window) QTest::keyClick(window, Qt::Key_Escape);
  });
  QTest::keyClick(gather, Qt::Key_Space);
  EXPECT_TRUE(opened);
}

// The set's name as typed: the title and heading follow it, Enter in the
// field leaves the window open, and the set keeps the name when its window
// opens again.
TEST_F(MainFormTest, ContentsWindow_SetNameFollowsEnterKeepsItOpenAndItStaysWithTheSet) {
  MainForm& form = Shown();
  auto set = std::make_shared<DisketteSet>();
  set->name = "work";
  set->made = 42;
  set->diskettes.push_back({1, "DSKA0000.IMG", "WORK 1", 0x12345678u, 1'000, {OneFile()}});
  form.OfferSetContents(set);

  std::string title, heading;
  bool openAfterEnter = false;
  QTimer::singleShot(50, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) return;
    auto* name = window->findChild<QLineEdit*>("SetName");
    name->selectAll();
    QTest::keyClicks(name, "Holiday 94");
    QTest::keyClick(name, Qt::Key_Return);
    openAfterEnter = window->isVisible();
    title = window->windowTitle().toStdString();
    heading = window->findChild<QTextBrowser*>("ContentsList")->toPlainText().toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
  });
  QTest::keyClick(Control<QPushButton>("ContentsButton"), Qt::Key_Space);
  EXPECT_TRUE(openAfterEnter) << "Enter in the name field does not close the window";
  EXPECT_EQ(title, "Contents of Holiday 94");
  EXPECT_TRUE(heading.starts_with("Contents of Holiday 94")) << heading;
  EXPECT_NE(heading.find("label WORK 1, serial 1234-5678"), std::string::npos) << heading;

  std::string nameAgain;
  QTimer::singleShot(50, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) return;
    nameAgain = window->findChild<QLineEdit*>("SetName")->text().toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
  });
  QTest::keyClick(Control<QPushButton>("ContentsButton"), Qt::Key_Space);
  EXPECT_EQ(nameAgain, "Holiday 94") << "the name stays with the set";
}

}  // namespace
}  // namespace vantrel
