#pragma once

// The program's help engine on Linux: takes the requests that HelpAccess
// makes (contents, a context number, a popup, help on help, a macro, quit)
// and shows the help file in Qt help windows. The help file is a Qt
// compressed help file under the name VANTREL.HLP; its topics carry their
// context numbers as keyword identifiers ("context-64000"), the contents page
// the identifier "contents" and the help on help the identifier "using-help".
//
// Windows are kept per owner: one main window with the table of contents,
// index and search beside the topic, one window for each name given after
// ">" in the file text, and one popup. Quit closes all of an owner's windows.
// A help file that cannot be found or read gives one message per request.
// Finding the file on disk is left to the translator handed in, which turns
// the DOS-style path of a request into a native path.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/qt/HelpEngine.h"

class QTemporaryDir;

namespace vantrel {

class QtHelpEngine : public HelpEngine {
 public:
  using PathTranslator = std::function<std::optional<std::string>(const std::string& dosPath)>;
  // Shows a message to the user; by default a modal warning box.
  using MessageSink = std::function<void(const std::string& text)>;

  explicit QtHelpEngine(PathTranslator translator, MessageSink message = {});
  ~QtHelpEngine() override;
  QtHelpEngine(const QtHelpEngine&) = delete;
  QtHelpEngine& operator=(const QtHelpEngine&) = delete;

  void Request(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override;

  // Which topic a request asks for, and where it is shown.
  struct Jump;
  struct Target;

 private:
  enum class Kind { Main, Named, Popup };
  // Owner, native help file, kind of window, window name in lower case.
  using WindowKey = std::tuple<std::uint32_t, std::string, Kind, std::string>;

  void Show(const Target& target, const Jump& jump);
  void RunMacros(const Target& target, const std::string& macros);
  void Quit(std::uint32_t owner);
  std::string NewCollectionPath();

  PathTranslator translator_;
  MessageSink message_;
  std::unique_ptr<QTemporaryDir> collections_;
  int collectionCount_ = 0;
  std::map<WindowKey, QPointer<QWidget>> windows_;
};

}  // namespace vantrel
