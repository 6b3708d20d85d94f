#include "platform/qt/DesktopPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/qt/HelpEngine.h"

namespace vantrel {

namespace {

struct Choice {
  QMessageBox::StandardButton button;
  int id;
  const char* caption;  // nullptr: Qt's own caption
};

std::vector<Choice> ChoicesOf(int buttons) {
  switch (buttons) {
    case mb::kOkCancel:
      return {{QMessageBox::Ok, mb::kIdOk, nullptr}, {QMessageBox::Cancel, mb::kIdCancel, nullptr}};
    case mb::kAbortRetryIgnore:
      // Worded for what the program does with the answer.
      return {{QMessageBox::Abort, mb::kIdAbort, "Stop"},
              {QMessageBox::Retry, mb::kIdRetry, "Retry"},
              {QMessageBox::Ignore, mb::kIdIgnore, "Skip"}};
    case mb::kYesNoCancel:
      return {{QMessageBox::Yes, mb::kIdYes, nullptr},
              {QMessageBox::No, mb::kIdNo, nullptr},
              {QMessageBox::Cancel, mb::kIdCancel, nullptr}};
    case mb::kYesNo:
      return {{QMessageBox::Yes, mb::kIdYes, nullptr}, {QMessageBox::No, mb::kIdNo, nullptr}};
    case mb::kRetryCancel:
      return {{QMessageBox::Retry, mb::kIdRetry, nullptr},
              {QMessageBox::Cancel, mb::kIdCancel, nullptr}};
    default:
      return {{QMessageBox::Ok, mb::kIdOk, nullptr}};
  }
}

QMessageBox::Icon IconOf(int icon) {
  switch (icon) {
    case mb::kStop:
      return QMessageBox::Critical;
    case mb::kQuestion:
      return QMessageBox::Question;
    case mb::kExclamation:
      return QMessageBox::Warning;
    case mb::kInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The answer when the box is closed without a button: Cancel where there is
// one, else the only button of an OK box, else the last button.
int DismissedId(const std::vector<Choice>& choices) {
  for (const Choice& choice : choices)
    if (choice.id == mb::kIdCancel) return choice.id;
  return choices.back().id;
}

}  // namespace

int DesktopPlatform::MessageBox(const std::string& text, int style, const std::string& title) {
  return Show(text, style, title, {});
}

int DesktopPlatform::MessageBoxWithMore(const std::string& text, int style,
                                        const std::string& title, const std::string& moreCaption) {
  return Show(text, (style & ~0x0F) | mb::kOkOnly, title, moreCaption);
}

int DesktopPlatform::Show(const std::string& text, int style, const std::string& title,
                          const std::string& moreCaption) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');

  QMessageBox box(IconOf(style & 0x70), QString::fromStdString(title), shown, QMessageBox::NoButton,
                  mainWindow_);
  box.setTextFormat(Qt::PlainText);
  // A screen reader reads the whole text as the box's description, as newer
  // Qt gives by itself.
  box.setAccessibleDescription(shown);
  const std::vector<Choice> choices = ChoicesOf(style & 0x0F);
  std::vector<std::pair<QPushButton*, int>> ids;
  for (const Choice& choice : choices) {
    QPushButton* button = box.addButton(choice.button);
    if (choice.caption) button->setText(choice.caption);
    ids.emplace_back(button, choice.id);
    // No answers Escape as well, so that neither key says Yes by accident.
    if (choice.id == mb::kIdNo && (style & 0x0F) == mb::kYesNo) box.setEscapeButton(button);
  }
  // The default button, counted from the first as Windows counts it.
  const std::size_t defaultIndex = static_cast<std::size_t>((style & 0xF00) >> 8);
  if (defaultIndex < ids.size()) box.setDefaultButton(ids[defaultIndex].first);
  if (!moreCaption.empty()) {
    // After the others; the default stays where it is.
    QPushButton* more = box.addButton(QString::fromStdString(moreCaption), QMessageBox::ActionRole);
    more->setObjectName("MoreButton");
    more->setAutoDefault(false);
    ids.emplace_back(more, mb::kIdMore);
  }
  box.exec();
  for (const auto& [button, id] : ids)
    if (box.clickedButton() == button) return id;
  return DismissedId(choices);
}

namespace {

// A busy pointer over the program for as long as it lives.
class BusyPointer {
 public:
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

MediumOutcome DesktopPlatform::ReleaseMedium(const std::string& root) {
  const BusyPointer busy;
  return Below().ReleaseMedium(root);
}

MediumOutcome DesktopPlatform::LoadMedium(const std::string& root) {
  const BusyPointer busy;
  return Below().LoadMedium(root);
}

MediumOutcome DesktopPlatform::FormatMedium(const std::string& root, const std::string& label) {
  const BusyPointer busy;
  return Below().FormatMedium(root, label);
}

void DesktopPlatform::WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
                              const HelpData& data) {
  if (helpEngine_) helpEngine_->Request(owner, file, command, data);
}

}  // namespace vantrel
