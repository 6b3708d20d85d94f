// The desktop's message boxes as the user sees them (title, text, icon,
// buttons) and the answer each button gives back; help requests reaching the
// help engine.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "platform/qt/DesktopPlatform.h"
#include "platform/qt/HelpEngine.h"

namespace vantrel {
namespace {

// Sentinel caption that no button carries; BoxAnswerer presses Return for it instead of clicking,
// so the box's default button gives the answer.
const QString kEnter = "<Enter>";

// Snapshot of a modal box taken just before it is answered, because the box is gone once
// MessageBox returns.
struct SeenBox {
  QString title;
  QString text;
  QString description;  // what assistive technology reads out
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // captions without their access-key marks, sorted
  // Compared with the widget handed to SetMainWindow, to check which window the box is shown over.
  QWidget* parent = nullptr;
};

// Waits for the next modal box, writes down what it shows and presses the
// button with the given caption, Escape when the caption is empty, or Enter
// when it is kEnter.
class BoxAnswerer {
 public:
  // The timer runs from the event loop that the modal box spins, so the answerer must exist before
  // MessageBox is called; it polls every 10 ms until a QMessageBox is the active modal widget.
  explicit BoxAnswerer(QString caption) : caption_(std::move(caption)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { TryAnswer(); });
    timer_.start(10);
  }
  bool answered() const { return answered_; }
  const SeenBox& seen() const { return seen_; }

 private:
  void TryAnswer() {
    // Until the box is shown, the active modal widget is null or something else; returning keeps
    // the timer polling.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Stopped before anything is pressed, so one answerer reads and answers one box and no later
    // tick acts on another.
    timer_.stop();
    seen_.title = box->windowTitle();
    seen_.text = box->text();
    // The description is read only when an accessible interface exists; otherwise it stays empty
    // and the description checks fail.
    if (QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box)) {
      seen_.description = reader->text(QAccessible::Description);
    }
    seen_.icon = box->icon();
    seen_.parent = box->parentWidget();
    QAbstractButton* press = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      // The ampersand that marks the access key is removed, so "&Yes" is recorded and matched as
      // "Yes".
      const QString caption = button->text().remove('&');
      seen_.buttons.append(caption);
      if (caption == caption_) press = button;
    }
    // Sorted so a test's expected list does not depend on the order the box lays its buttons out
    // in.
    seen_.buttons.sort();
    answered_ = true;
    if (caption_.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (caption_ == kEnter) {
      QTest::keyClick(box, Qt::Key_Return);
    } else if (press) {
      press->click();
    } else {
      // An unknown caption fails the test and closes the box with done(0), so MessageBox returns
      // instead of waiting forever.
      ADD_FAILURE() << "no button " << caption_.toStdString();
      box->done(0);
    }
  }

  QString caption_;
  QTimer timer_;
  bool answered_ = false;
  SeenBox seen_;
};

// One row: the style given to MessageBox, the caption to press, then the icon, sorted captions and
// answer the box must show and return.
struct BoxCase {
  int style;
  QString press;  // empty: Escape
  QMessageBox::Icon icon;
  QStringList buttons;
  int answer;
};

// gtest prints a failing row with this, e.g. "style 36, Escape".
void PrintTo(const BoxCase& box, std::ostream* out) {
  *out << "style " << box.style << ", "
       << (box.press.isEmpty() ? std::string("Escape") : box.press.toStdString());
}

class DesktopMessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DesktopMessageBoxTest, Style_ShowsItsButtonsAndIconAndGivesThePressedOne) {
  const BoxCase& box = GetParam();
  testing::FakePlatform below;  // a box or help request reaching it fails the test
  // The desktop layer stands over the fake and is expected to show boxes itself.
  DesktopPlatform platform(below);
  BoxAnswerer answerer(box.press);
  // Blocks in the box's modal loop until the answerer presses something; the title and text are
  // passed through for the checks below.
  const int answer = platform.MessageBox("Some text", box.style, "NOTE:");
  ASSERT_TRUE(answerer.answered());
  EXPECT_EQ(answerer.seen().title, "NOTE:");
  EXPECT_EQ(answerer.seen().text, "Some text");
  EXPECT_EQ(answerer.seen().description, "Some text");
  EXPECT_EQ(answerer.seen().icon, box.icon);
  EXPECT_EQ(answerer.seen().buttons, box.buttons);
  EXPECT_EQ(answer, box.answer);
}

// Empty captions check what Escape gives: style 16, with only OK, answers kIdOk, and style 36
// answers kIdNo. Captions and answers differ where Stop answers kIdAbort and Skip answers
// kIdIgnore.
INSTANTIATE_TEST_SUITE_P(
    Styles, DesktopMessageBoxTest,
    ::testing::Values(
        BoxCase{16, "OK", QMessageBox::Critical, {"OK"}, mb::kIdOk},
        BoxCase{16, "", QMessageBox::Critical, {"OK"}, mb::kIdOk},
        BoxCase{36, "Yes", QMessageBox::Question, {"No", "Yes"}, mb::kIdYes},
        BoxCase{36, "No", QMessageBox::Question, {"No", "Yes"}, mb::kIdNo},
        BoxCase{36, "", QMessageBox::Question, {"No", "Yes"}, mb::kIdNo},
        BoxCase{36, kEnter, QMessageBox::Question, {"No", "Yes"}, mb::kIdYes},
        // The second button as the default: Enter and Escape both answer No.
        BoxCase{36 + 256, kEnter, QMessageBox::Question, {"No", "Yes"}, mb::kIdNo},
        BoxCase{36 + 256, "", QMessageBox::Question, {"No", "Yes"}, mb::kIdNo},
        BoxCase{36 + 256, "Yes", QMessageBox::Question, {"No", "Yes"}, mb::kIdYes},
        BoxCase{1 + 48 + 256, kEnter, QMessageBox::Warning, {"Cancel", "OK"}, mb::kIdCancel},
        BoxCase{64, "OK", QMessageBox::Information, {"OK"}, mb::kIdOk},
        BoxCase{1 + 48, "Cancel", QMessageBox::Warning, {"Cancel", "OK"}, mb::kIdCancel},
        BoxCase{1 + 48, "", QMessageBox::Warning, {"Cancel", "OK"}, mb::kIdCancel},
        BoxCase{2 + 16, "Stop", QMessageBox::Critical, {"Retry", "Skip", "Stop"}, mb::kIdAbort},
        BoxCase{2 + 16, "Retry", QMessageBox::Critical, {"Retry", "Skip", "Stop"}, mb::kIdRetry},
        BoxCase{2 + 16, "Skip", QMessageBox::Critical, {"Retry", "Skip", "Stop"}, mb::kIdIgnore},
        BoxCase{4, "No", QMessageBox::NoIcon, {"No", "Yes"}, mb::kIdNo}),
    [](const ::testing::TestParamInfo<BoxCase>& info) {
      // Builds names such as Style292_Enter for 36 + 256, so no two rows may share both style and
      // pressed caption, and captions must stay usable in a test name.
      return "Style" + std::to_string(info.param.style) + "_" +
             (info.param.press.isEmpty()   ? std::string("Escape")
              : info.param.press == kEnter ? std::string("Enter")
                                           : info.param.press.toStdString());
    });

TEST(DesktopPlatformTest, MessageBox_CarriageReturnBreaksTheLineOverTheMainWindow) {
  testing::FakePlatform below;  // a box or help request reaching it fails the test
  DesktopPlatform platform(below);
  QWidget window;
  platform.SetMainWindow(&window);
  BoxAnswerer answerer("OK");
  // Each carriage return, the trailing one included, shows as a newline: "Complete!\r \r" becomes
  // "Complete!\n \n".
  platform.MessageBox("Vantrel 1.0 - Complete!\r \rSummary:\r", 64, "Note:");
  ASSERT_TRUE(answerer.answered());
  EXPECT_EQ(answerer.seen().text, "Vantrel 1.0 - Complete!\n \nSummary:\n");
  EXPECT_EQ(answerer.seen().description, answerer.seen().text);
  EXPECT_EQ(answerer.seen().title, "Note:");
  EXPECT_EQ(answerer.seen().parent, &window);
}

// The defaulted == compares all four fields, so HelpData must be comparable as well.
struct HelpRequest {
  std::uint32_t owner;
  std::string file;
  std::uint32_t command;
  HelpData data;
  bool operator==(const HelpRequest&) const = default;
};

// Keeps every request in arrival order instead of opening help, so the test sees exactly what
// reached the engine.
class RecordingEngine : public HelpEngine {
 public:
  void Request(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override {
    requests.push_back({owner, file, command, data});
  }
  std::vector<HelpRequest> requests;
};

TEST(DesktopPlatformTest, WinHelp_ReachesTheHelpEngineOnceOneIsSet) {
  testing::FakePlatform below;  // a box or help request reaching it fails the test
  DesktopPlatform platform(below);
  RecordingEngine engine;
  // Sent while no engine is set: the count of one below and the empty helpCalls show it was
  // neither queued nor passed down.
  platform.WinHelp(7, "c:\\VANTREL.HLP", help::kContents, {});
  platform.SetHelpEngine(&engine);
  // The file, including the part after '>', must arrive unchanged.
  platform.WinHelp(7, "c:\\VANTREL.HLP>HlpWnd02", help::kContext, {42, std::nullopt});
  ASSERT_EQ(engine.requests.size(), 1u);
  EXPECT_TRUE(below.helpCalls.empty()) << "the desktop answers help itself";
  EXPECT_EQ(engine.requests[0],
            (HelpRequest{7, "c:\\VANTREL.HLP>HlpWnd02", help::kContext, {42, std::nullopt}}));
}

}  // namespace
}  // namespace vantrel
