// The help engine, headless: which windows the user sees and which topic each
// shows after a request, and the message when the help file cannot be used.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpContentWidget>
#include <QHelpEngineCore>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <set>
#include <string>
#include <vector>

#include "help/HelpAccess.h"
#include "platform/qt/QtHelpEngine.h"

namespace vantrel {
namespace {

// The help file as the program's logic names it, and where it really is.
const std::string kDosHelpFile = "c:\\opt\\vantrel\\VANTREL.HLP";
// The macro must be defined when this file is compiled. It is the native path that Translate
// returns for kDosHelpFile, so every successful request opens this file.
const std::string kBuiltHelpFile = VANTREL_TEST_HELP_FILE;
// The owner passed with each request. The Quit test relies on windows being grouped by this value,
// so a second owner's window survives.
constexpr std::uint32_t kOwner = 0x1234;

// Delivers pending deleteLater deletions first, so windows the engine closed and deleted are gone
// from topLevelWidgets. Then it processes the remaining events so shows and hides take effect
// before anything is counted.
void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The help windows on screen, by object name.
std::vector<QWidget*> VisibleHelpWindows() {
  // Settling first means a window closed by the last request is not counted. The prefix filter
  // keeps other top-level widgets out. The order follows topLevelWidgets, so tests compare counts
  // or look windows up by name rather than by position.
  Settle();
  std::vector<QWidget*> shown;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->objectName().startsWith(QLatin1String("help")))
      shown.push_back(widget);
  return shown;
}

// The match is exact and case-sensitive. It returns nullptr when no such window is visible, which
// callers assert against before using the result.
QWidget* VisibleWindow(const QString& name) {
  for (QWidget* window : VisibleHelpWindows())
    if (window->objectName() == name) return window;
  return nullptr;
}

// Searches all descendants for the browser named helpTopic. A window without one yields "(no
// topic)", so an EXPECT_EQ fails with a readable value instead of dereferencing null.
std::string TopicTitle(QWidget* window) {
  auto* topic = window->findChild<QTextBrowser*>(QStringLiteral("helpTopic"));
  return topic ? topic->documentTitle().toStdString() : std::string("(no topic)");
}

// Gives every test a fresh engine whose path translation and message reporting are routed back
// into the fixture, so tests can redirect the help file and inspect every message.
class HelpEngineTest : public ::testing::Test {
 protected:
  // The lambdas capture only this. Translate reads helpFile at call time, so a test may change
  // helpFile after construction. helpFile and messages are declared before engine, so they are
  // initialised before it and destroyed after it.
  HelpEngineTest()
      : engine([this](const std::string& dos) { return Translate(dos); },
               [this](const std::string& text) { messages.push_back(text); }) {}
  // Flushes deferred deletions and events a test left behind before the members, engine included,
  // are destroyed.
  ~HelpEngineTest() override { Settle(); }

  // Only the exact string kDosHelpFile translates; any other path, such as "q:\\VANTREL.HLP",
  // gives nullopt. The NamedWindow cases pass a path ending in ">HlpWnd03" and still expect
  // success, so they hold only if the engine removes the window part before translating.
  std::optional<std::string> Translate(const std::string& dos) {
    if (dos == kDosHelpFile) return helpFile;
    return std::nullopt;
  }

  // Failure cases overwrite this before their request, either with a missing path or with the
  // temporary junk file.
  std::string helpFile = kBuiltHelpFile;
  // Collects every message text the engine reports. Successful requests expect it to stay empty,
  // and each failure expects exactly one entry.
  std::vector<std::string> messages;
  QtHelpEngine engine;
};

// One successful request and its expected result. fileSuffix is appended to the DOS path; for
// example, ">HlpWnd03" must produce the window named "helpWindow:HlpWnd03".
struct ShowCase {
  const char* name;
  std::uint32_t command;
  HelpData data;
  std::string fileSuffix;
  QString window;     // object name of the window that shows the topic
  std::string topic;  // the title of the topic shown
};

// Lets gtest print a case by its name instead of dumping its fields in a failure report.
void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class HelpEngineShows : public HelpEngineTest, public ::testing::WithParamInterface<ShowCase> {};

// Each case starts from a fresh fixture, so exactly one visible help window must result from a
// single request.
TEST_P(HelpEngineShows, RequestShowsTopicInItsWindow) {
  const ShowCase& c = GetParam();
  engine.Request(kOwner, kDosHelpFile + c.fileSuffix, c.command, c.data);
  const auto shown = VisibleHelpWindows();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->objectName(), c.window);
  EXPECT_EQ(TopicTitle(shown.front()), c.topic);
  EXPECT_TRUE(messages.empty());
}

// Builds a HelpData carrying a context number and no macro text.
HelpData Number(std::uint32_t n) { return HelpData{n, std::nullopt}; }
// Builds a HelpData carrying macro text, with the number left at 0.
HelpData Macro(std::string text) { return HelpData{0, std::move(text)}; }

// The titles of the topics reached through context numbers 40 and 70, shared by several cases
// below.
const char kValidFiles[] = "Valid Files, and why large files are left out";
const char kPrompts[] = "The diskette prompt and the erase offer";

// The cases pin down mappings in the built file: 64000 shows the same topic as help on help, and
// 70 opened as a popup uses the helpPopup window. A macro name in lower case ("jumpcontext") is
// accepted, and a JC(40) after another macro on the same line still opens topic 40. The last
// argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Requests, HelpEngineShows,
    ::testing::Values(
        ShowCase{"Contents", help::kContents, Number(0), "", "helpWindow", "VANTREL Help"},
        ShowCase{"Context", help::kContext, Number(40), "", "helpWindow", kValidFiles},
        ShowCase{"GatheringTopic", help::kContext, Number(help::kGatheringTopic), "", "helpWindow",
                 "Gathering and checking a set"},
        ShowCase{"Context64000", help::kContext, Number(64000), "", "helpWindow", "Using help"},
        ShowCase{"HelpOnHelp", help::kHelpOnHelp, Number(0), "", "helpWindow", "Using help"},
        ShowCase{"Popup", help::kContextPopup, Number(70), "", "helpPopup", kPrompts},
        ShowCase{"NamedWindow", help::kContext, Number(40), ">HlpWnd03", "helpWindow:HlpWnd03",
                 kValidFiles},
        ShowCase{"MacroJumpContents", help::kCommand, Macro("JumpContents()"), "", "helpWindow",
                 "VANTREL Help"},
        ShowCase{"MacroJumpContext", help::kCommand, Macro("jumpcontext(`VANTREL.HLP`, 70)"), "",
                 "helpWindow", kPrompts},
        ShowCase{"MacroJC", help::kCommand, Macro("Beep(); JC(40)"), "", "helpWindow",
                 kValidFiles}),
    [](const auto& info) { return std::string(info.param.name); });

// A contents request must show the table of contents beside the topic. The model must have one
// root, "VANTREL Help", whose first child is "What VANTREL does".
TEST_F(HelpEngineTest, Contents_TableOfContentsBesideTopic) {
  engine.Request(kOwner, kDosHelpFile, help::kContents, {});
  QWidget* window = VisibleWindow(QStringLiteral("helpWindow"));
  ASSERT_NE(window, nullptr);
  auto* toc = window->findChild<QHelpContentWidget*>();
  ASSERT_NE(toc, nullptr);
  EXPECT_TRUE(toc->isVisible());
  // The contents are read in the background; wait for the first entries.
  QElapsedTimer waited;
  waited.start();
  // The 5000 ms limit keeps a broken load from hanging the test. If the limit runs out, the ASSERT
  // below fails with a row count of 0.
  while (toc->model()->rowCount() == 0 && waited.elapsed() < 5000)
    QCoreApplication::processEvents();
  ASSERT_EQ(toc->model()->rowCount(), 1);
  const QModelIndex root = toc->model()->index(0, 0);
  EXPECT_EQ(root.data().toString(), QStringLiteral("VANTREL Help"));
  EXPECT_EQ(toc->model()->index(0, 0, root).data().toString(), QStringLiteral("What VANTREL does"));
}

// The third request spells the window name in lower case yet opens no third window. The named
// window then shows topic 70 while the main window keeps the contents topic, so requests for a
// named window leave the main window alone.
TEST_F(HelpEngineTest, NamedWindow_SeparateFromMainAndReused) {
  engine.Request(kOwner, kDosHelpFile, help::kContents, {});
  engine.Request(kOwner, kDosHelpFile + ">HlpWnd03", help::kContext, Number(40));
  engine.Request(kOwner, kDosHelpFile + ">hlpwnd03", help::kContext, Number(70));
  EXPECT_EQ(VisibleHelpWindows().size(), 2u);
  EXPECT_EQ(TopicTitle(VisibleWindow(QStringLiteral("helpWindow"))), "VANTREL Help");
  QWidget* named = VisibleWindow(QStringLiteral("helpWindow:HlpWnd03"));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(TopicTitle(named), kPrompts);
}

// Four windows result: kOwner's main window, two named windows and a separate main window for
// kOther. After kOwner quits, only kOther's window showing topic 40 may remain, and no message may
// be reported.
TEST_F(HelpEngineTest, Quit_ClosesEveryWindowOfThatOwnerOnly) {
  constexpr std::uint32_t kOther = 0x5678;
  engine.Request(kOwner, kDosHelpFile, help::kContents, {});
  engine.Request(kOwner, kDosHelpFile + ">HlpWnd02", help::kContext, Number(90));
  engine.Request(kOwner, kDosHelpFile + ">HlpWnd03", help::kContext, Number(100));
  engine.Request(kOther, kDosHelpFile, help::kContext, Number(40));
  ASSERT_EQ(VisibleHelpWindows().size(), 4u);

  engine.Request(kOwner, kDosHelpFile, help::kQuit, HelpData{0, std::string(4, '\0')});
  const auto shown = VisibleHelpWindows();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(TopicTitle(shown.front()), kValidFiles);
  EXPECT_TRUE(messages.empty());
}

// A left press at (10, 10) on the browser's viewport, with its matching global position, is sent
// synchronously. VisibleHelpWindows then settles, so a popup that closes or deletes itself on the
// press is no longer counted.
TEST_F(HelpEngineTest, Popup_ClosesOnClick) {
  engine.Request(kOwner, kDosHelpFile, help::kContextPopup, Number(70));
  QWidget* popup = VisibleWindow(QStringLiteral("helpPopup"));
  ASSERT_NE(popup, nullptr);
  QWidget* page = popup->findChild<QTextBrowser*>()->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(page, &press);
  EXPECT_TRUE(VisibleHelpWindows().empty());
}

// A line whose macros include none the engine acts on must open no window and report nothing.
TEST_F(HelpEngineTest, UnknownMacro_DoesNothing) {
  engine.Request(kOwner, kDosHelpFile, help::kCommand, Macro("Beep(); SetContents(`x.hlp`, 3)"));
  EXPECT_TRUE(VisibleHelpWindows().empty());
  EXPECT_TRUE(messages.empty());
}

// The value "junk" in helpFile selects the temporary file of garbage written by the test. saying
// only has to occur somewhere in the message.
struct FailureCase {
  const char* name;
  std::string helpFile;  // "" when the request's path has no native counterpart
  std::string dosFile;
  std::uint32_t command;
  std::uint32_t context;
  std::string saying;  // a part of the message
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The temporary directory is new for each case and is removed when the fixture is destroyed.
class HelpEngineFails : public HelpEngineTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  QTemporaryDir dir;
};

// Each failing request must open no window and report exactly one message containing the expected
// words. On a mismatch the full message is streamed into the failure output.
TEST_P(HelpEngineFails, OneMessageAndNoWindow) {
  const FailureCase& c = GetParam();
  const QString junk = dir.filePath(QStringLiteral("JUNK.HLP"));
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is no help file");
  file.close();
  // Set before the request because Translate reads helpFile at call time.
  helpFile = c.helpFile == "junk" ? junk.toStdString() : c.helpFile;

  engine.Request(kOwner, c.dosFile, c.command, Number(c.context));
  EXPECT_TRUE(VisibleHelpWindows().empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages.front().find(c.saying), std::string::npos) << messages.front();
}

// MissingFile translates but finds no file, so the message names the native path. NoSuchDrive
// fails translation, so the message names the DOS path. NotAHelpFile points at the garbage file.
// NoSuchTopic asks the real file for context number 4242.
INSTANTIATE_TEST_SUITE_P(
    Failures, HelpEngineFails,
    ::testing::Values(FailureCase{"MissingFile", "/nonexistent/VANTREL.HLP", kDosHelpFile,
                                  help::kContents, 0, "/nonexistent/VANTREL.HLP was not found"},
                      FailureCase{"NoSuchDrive", kBuiltHelpFile, "q:\\VANTREL.HLP", help::kContext,
                                  40, "q:\\VANTREL.HLP was not found"},
                      FailureCase{"NotAHelpFile", "junk", kDosHelpFile, help::kContents, 0,
                                  "cannot be read"},
                      FailureCase{"NoSuchTopic", kBuiltHelpFile, kDosHelpFile, help::kContext, 4242,
                                  "no topic for context number 4242"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every topic of the help file can be found from its home page by
// following links, and the topics a user opens first point on to the set's
// contents and name the window's controls.
TEST(HelpFileLinks, EveryTopicReachableFromTheHomePageAndTheWindowsControlsNamed) {
  // The help file is copied into a private directory and registered in a new collection file
  // there, so the test uses nothing shared.
  QTemporaryDir home;
  const QString copy = home.filePath("vantrel.qch");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(kBuiltHelpFile), copy));
  QHelpEngineCore engine(home.filePath("links.qhc"));
  // A read-only QHelpEngineCore does not create its collection file, and setupData needs that file
  // to exist.
  engine.setReadOnly(false);
  ASSERT_TRUE(engine.setupData());
  ASSERT_TRUE(engine.registerDocumentation(copy)) << engine.error().toStdString();
  const QString space = QHelpEngineCore::namespaceName(copy);
  // Lists every HTML file in the help file's namespace; the empty filter name applies no filter
  // attributes.
  const QList<QUrl> files = engine.files(space, QString(), QStringLiteral("html"));
  ASSERT_FALSE(files.isEmpty());
  QUrl base;
  for (const QUrl& file : files)
    if (file.fileName() == "index.html") base = file;
  ASSERT_TRUE(base.isValid());
  // Names are resolved against the URL of index.html, so a relative link found in a page can be
  // read back as written.
  const auto text = [&](const QString& name) {
    return QString::fromUtf8(engine.fileData(base.resolved(QUrl(name))));
  };

  // A depth-first walk over links. reached.insert succeeds only for a name seen for the first
  // time, so each page is read once and cycles end.
  std::set<QString> reached = {"index.html"};
  std::vector<QString> open = {"index.html"};
  // The capture stops at ".html" and may not contain '#', ':' or a quote.
  // href="gathering.html#top" yields "gathering.html", while "#top" and absolute links with a
  // scheme are never followed.
  const QRegularExpression link(R"(href="([^"#:]+\.html))");
  while (!open.empty()) {
    const QString topic = open.back();
    open.pop_back();
    for (auto found = link.globalMatch(text(topic)); found.hasNext();) {
      const QString target = found.next().captured(1);
      if (reached.insert(target).second) open.push_back(target);
    }
  }
  // Every file in the help file must have been reached, compared by its bare file name.
  for (const QUrl& file : files)
    EXPECT_TRUE(reached.count(file.fileName()))
        << file.fileName().toStdString() << " is linked from no topic reached from the home page";

  // Beyond reachability, the first pages a user opens must link to the set's contents and
  // gathering topics and name the window's buttons.
  const QString index = text("index.html");
  for (const char* topic : {"large-files.html", "set-contents.html", "gathering.html"})
    EXPECT_TRUE(index.contains(topic)) << "the home page links " << topic;
  const QString window = text("window.html");
  EXPECT_TRUE(window.contains("Split Larger Files?") && window.contains("Contents..."));
  EXPECT_TRUE(window.contains("set-contents.html"));
  EXPECT_TRUE(window.contains("Gather...") && window.contains("gathering.html"));
  const QString large = text("large-files.html");
  EXPECT_TRUE(large.contains("Gather...") && large.contains("gathering.html"))
      << "the large-files topic points to the way back";
  const QString summary = text("summary.html");
  EXPECT_TRUE(summary.contains("Contents...") && summary.contains("set-contents.html"));
}

}  // namespace
}  // namespace vantrel

// Runs every test inside the lifetime of one QApplication, because the help windows are widgets.
int main(int argc, char** argv) {
  // Help windows need a display; tests use Qt's offscreen one unless told.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Created after the platform choice, because the platform is fixed when QApplication is
  // constructed, and before any test creates a widget.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
