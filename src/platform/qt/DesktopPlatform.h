#pragma once

// The desktop's layer of the platform, the top one: modal message boxes over
// the main window and help requests handed to the program's help engine;
// every other call goes to the layer below.

#include <string>

#include "platform/PlatformLayer.h"

class QWidget;

namespace vantrel {

class HelpEngine;

class DesktopPlatform : public PlatformLayer {
 public:
  explicit DesktopPlatform(Platform& below) : PlatformLayer(below) {}

  // style: the buttons (mb::kOkOnly ... mb::kRetryCancel) plus the icon
  // (mb::kStop, kQuestion, kExclamation, kInformation). A carriage return in
  // the text breaks the line. Gives the button pressed as mb::kId...
  int MessageBox(const std::string& text, int style, const std::string& title) override;
  int MessageBoxWithMore(const std::string& text, int style, const std::string& title,
                         const std::string& moreCaption) override;

  // The layers below may wait for a drive (a diskette is noticed only every
  // few seconds) or format a diskette: the pointer shows that the program
  // is busy meanwhile.
  MediumOutcome ReleaseMedium(const std::string& root) override;
  MediumOutcome LoadMedium(const std::string& root) override;
  MediumOutcome FormatMedium(const std::string& root, const std::string& label) override;

  // Hands the request to the help engine; nothing happens while none is set.
  void WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override;

  // The window message boxes belong to; none by default.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  void SetHelpEngine(HelpEngine* engine) { helpEngine_ = engine; }

 private:
  // A box with the buttons of style, and one more of this caption unless empty.
  int Show(const std::string& text, int style, const std::string& title,
           const std::string& moreCaption);

  QWidget* mainWindow_ = nullptr;
  HelpEngine* helpEngine_ = nullptr;
};

}  // namespace vantrel
