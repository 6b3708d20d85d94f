/*
 * Serves help requests by opening each help file in a QHelpEngine of its own, over a fresh
 * collection in a temporary directory. Topics appear in one of three window kinds: a main window
 * with contents, index and search; a named secondary window; or a popup beside the pointer.
 * Request splits the file text at '>' into path and window name, then maps the command to a jump
 * or parses macros into jumps. Show translates the DOS path, checks the file, and reuses or
 * creates the window kept in windows_ under owner, native path, kind and lowercased name. Topics
 * are found by keyword identifiers such as "contents" or "context-30", and Quit closes every
 * window of one owner.
 */
#include "platform/qt/QtHelpEngine.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace vantrel {

// Where a request shows its topic: whose window, which help file (as the
// request names it), and which window.
struct QtHelpEngine::Target {
  // Part of the window key, so Quit closes only the windows opened for this owner.
  std::uint32_t owner = 0;
  std::string dosPath;
  std::string windowName;  // after ">" in the file text; empty for the main window
  // Named when a window name follows '>', Popup for a context popup, Main otherwise.
  Kind kind = Kind::Main;
};

// Which topic a request asks for.
struct QtHelpEngine::Jump {
  enum class To { Contents, Context, UsingHelp };
  To to = To::Contents;
  // Read only when to is Context, where it becomes part of the identifier.
  std::int32_t context = 0;
};

namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The keyword identifier under which the help file lists a topic.
QString IdentifierOf(const QtHelpEngine::Jump& jump) {
  switch (jump.to) {
    case QtHelpEngine::Jump::To::Contents:
      return QStringLiteral("contents");
    case QtHelpEngine::Jump::To::UsingHelp:
      return QStringLiteral("using-help");
    case QtHelpEngine::Jump::To::Context:
      // Context 30 gives the identifier "context-30".
      return QStringLiteral("context-%1").arg(jump.context);
  }
  // Not reached for the three enumerators; gives an empty identifier.
  return {};
}

// "VANTREL Help" for c:\opt\vantrel\VANTREL.HLP.
QString HelpTitle(const std::string& dosPath) {
  // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole text is the
  // name. "c:\opt\vantrel\VANTREL.HLP" gives "VANTREL.HLP", whose complete base name is "VANTREL".
  const std::string name = dosPath.substr(dosPath.find_last_of("\\/:") + 1);
  return QFileInfo(FromStd(name)).completeBaseName() + QStringLiteral(" Help");
}

// Shows the topics of one help file; pages are read from the file itself.
class TopicBrowser : public QTextBrowser {
 public:
  TopicBrowser(QHelpEngineCore& help, QWidget* parent) : QTextBrowser(parent), help_(help) {
    setObjectName(QStringLiteral("helpTopic"));
    // Links to outside sources go to the desktop's URL handler instead of replacing the topic.
    setOpenExternalLinks(true);
  }

  QVariant loadResource(int type, const QUrl& name) override {
    // Pages, images and stylesheets with the qthelp scheme come out of the help file through the
    // engine; any other scheme loads as QTextBrowser loads it.
    if (name.scheme() == QLatin1String("qthelp")) return help_.fileData(name);
    return QTextBrowser::loadResource(type, name);
  }

 private:
  QHelpEngineCore& help_;
};

// A window that shows topics of one help file and owns the engine that
// reads it.
class HelpView {
 public:
  virtual ~HelpView() = default;
  // Lets Show look topics up in the window's own engine whatever the window's kind.
  virtual QHelpEngine& Help() = 0;
  virtual void ShowTopic(const QUrl& url) = 0;
};

// The main help window: contents, index and search beside the topic.
class MainHelpWindow : public QWidget, public HelpView {
 public:
  MainHelpWindow(std::unique_ptr<QHelpEngine> help, const QString& title) : help_(help.release()) {
    // The window now owns the engine through Qt's parent chain, so both go together when the
    // window is deleted.
    help_->setParent(this);
    setObjectName(QStringLiteral("helpWindow"));
    // Closing deletes the window, and the QPointer in windows_ turns null, so the next request for
    // this key builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(780, 540);

    browser_ = new TopicBrowser(*help_, this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("helpTabs"));
    tabs->addTab(help_->contentWidget(), tr("&Contents"));
    tabs->addTab(MakeIndexTab(), tr("&Index"));
    tabs->addTab(MakeSearchTab(), tr("&Search"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs);
    splitter->addWidget(browser_);
    // The topic pane takes any extra width; the panes start at 240 and 540 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 540});

    auto* tools = new QToolBar(this);
    QAction* contents = tools->addAction(tr("Contents"));
    QAction* back = tools->addAction(tr("Back"));
    QAction* forward = tools->addAction(tr("Forward"));
    // Both start disabled and then follow the browser's history through the signals connected
    // below.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QAction::triggered, this, [this] {
      // Looks up the same identifier a Contents jump uses.
      const auto links = help_->documentsForIdentifier(QStringLiteral("contents"));
      if (!links.isEmpty()) ShowTopic(links.first().url);
    });
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(splitter);

    QHelpContentWidget* toc = help_->contentWidget();
    connect(toc, &QHelpContentWidget::linkActivated, this, &MainHelpWindow::ShowTopic);
    // The contents model is built after setupData returns. Once it exists, the tree is expanded
    // and the topic already on show, possibly set before the tree existed, is selected.
    connect(help_->contentModel(), &QHelpContentModel::contentsCreated, this, [this, toc] {
      toc->expandAll();
      MarkInContents(browser_->source());
    });
    connect(browser_, &QTextBrowser::sourceChanged, this, &MainHelpWindow::MarkInContents);
  }

  QHelpEngine& Help() override { return *help_; }
  void ShowTopic(const QUrl& url) override { browser_->setSource(url); }

 private:
  QWidget* MakeIndexTab() {
    auto* page = new QWidget(this);
    auto* filter = new QLineEdit(page);
    filter->setPlaceholderText(tr("Type a word to look for"));
    QHelpIndexWidget* index = help_->indexWidget();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(filter);
    layout->addWidget(index);
    // Typing narrows the index list; Enter opens the current entry.
    connect(filter, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(filter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { ShowTopic(link.url); });
    // A keyword with several topics shows the first.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
              if (!links.isEmpty()) ShowTopic(links.first().url);
            });
    return page;
  }

  QWidget* MakeSearchTab() {
    auto* page = new QWidget(this);
    QHelpSearchEngine* search = help_->searchEngine();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(search->queryWidget());
    layout->addWidget(search->resultWidget(), 1);
    connect(search->queryWidget(), &QHelpSearchQueryWidget::search, search,
            [search] { search->search(search->queryWidget()->searchInput()); });
    connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this,
            &MainHelpWindow::ShowTopic);
    // Builds the full-text index in the background so the Search tab has something to search.
    search->scheduleIndexDocumentation();
    return page;
  }

  void MarkInContents(const QUrl& url) {
    QHelpContentWidget* toc = help_->contentWidget();
    // A topic that the contents do not list gives an invalid index, and the selection stays where
    // it was.
    const QModelIndex index = toc->indexOf(url);
    if (index.isValid()) toc->setCurrentIndex(index);
  }

  QHelpEngine* help_;
  TopicBrowser* browser_ = nullptr;
};

// A secondary window named by the request: the topic alone.
class NamedHelpWindow : public QWidget, public HelpView {
 public:
  NamedHelpWindow(std::unique_ptr<QHelpEngine> help, const QString& title, const QString& name)
      : help_(help.release()) {
    help_->setParent(this);
    setObjectName(QStringLiteral("helpWindow:") + name);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 400);
    browser_ = new TopicBrowser(*help_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // The title follows the topic, as "VANTREL Help - Topic", or the file's title alone when the
    // page has none.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this, title] {
      const QString topic = browser_->documentTitle();
      setWindowTitle(topic.isEmpty() ? title : title + QStringLiteral(" - ") + topic);
    });
  }

  QHelpEngine& Help() override { return *help_; }
  void ShowTopic(const QUrl& url) override { browser_->setSource(url); }

 private:
  QHelpEngine* help_;
  TopicBrowser* browser_ = nullptr;
};

// A small frameless window beside the mouse pointer; any click closes it.
class HelpPopup : public QFrame, public HelpView {
 public:
  explicit HelpPopup(std::unique_ptr<QHelpEngine> help)
      : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint), help_(help.release()) {
    help_->setParent(this);
    setObjectName(QStringLiteral("helpPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    browser_ = new TopicBrowser(*help_, this);
    browser_->setFrameStyle(QFrame::NoFrame);
    browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The browser's viewport receives the mouse presses, so the filter goes there to catch clicks
    // inside the popup.
    browser_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(browser_);
  }

  QHelpEngine& Help() override { return *help_; }

  void ShowTopic(const QUrl& url) override {
    browser_->setSource(url);
    constexpr int kWidth = 380;
    // Laying the text out at the popup's width gives its height. A 150-pixel document makes a
    // 158-pixel popup, never taller than 420, with a scroll bar beyond that.
    browser_->document()->setTextWidth(kWidth - 4);
    const int height = std::min(static_cast<int>(browser_->document()->size().height()) + 8, 420);
    resize(kWidth, height);
    QPoint at = QCursor::pos() + QPoint(8, 8);
    if (const QScreen* screen = QApplication::screenAt(QCursor::pos())) {
      const QRect area = screen->availableGeometry();
      // Keeps the popup on the pointer's screen: with a right edge at 1919, x is at most 1539.
      at.setX(std::max(area.left(), std::min(at.x(), area.right() - kWidth)));
      at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - height)));
    }
    move(at);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      close();
      // The press goes no further to the browser.
      return true;
    }
    return QFrame::eventFilter(watched, event);
  }

 private:
  QHelpEngine* help_;
  TopicBrowser* browser_ = nullptr;
};

// Null for a widget that is not a HelpView; every window Show creates is one.
HelpView* ViewOf(QWidget* window) { return dynamic_cast<HelpView*>(window); }

// Opens the help file in an engine of its own over a fresh collection.
// Gives nothing and the reason when the file is no help file.
std::unique_ptr<QHelpEngine> OpenHelp(const QString& file, const QString& collection,
                                      QString* reason) {
  auto help = std::make_unique<QHelpEngine>(collection);
  // A read-only engine could not create or write the new collection file.
  help->setReadOnly(false);
  // The fresh collection must be set up before registering. Registering fails for a file that is
  // not a Qt compressed help file, and the engine's error text becomes the reason.
  if (!help->setupData() || !help->registerDocumentation(file)) {
    *reason = help->error();
    return nullptr;
  }
  help->setupData();  // reads the newly registered file's contents and index
  return help;
}

// Parses "JumpContents();JC(`VANTREL.HLP`, 30)" into the jumps it asks
// for. Names are taken without regard to case; a jump to a context takes
// its number from the last argument. Other macros are left out.
std::vector<QtHelpEngine::Jump> ParseMacros(const std::string& text) {
  using Jump = QtHelpEngine::Jump;
  // A macro is a name followed by parentheses that run to the end of the piece; anything else
  // between semicolons is skipped.
  static const QRegularExpression call(QStringLiteral(R"(^\s*([A-Za-z_]\w*)\s*\((.*)\)\s*$)"));
  std::vector<Jump> jumps;
  // An empty text gives one empty piece, which does not match, so no jumps.
  for (const QString& macro : FromStd(text).split(QLatin1Char(';'))) {
    const QRegularExpressionMatch match = call.match(macro);
    if (!match.hasMatch()) continue;
    const QString name = match.captured(1).toLower();
    const QStringList args = match.captured(2).split(QLatin1Char(','));
    if (name == QLatin1String("jumpcontents") || name == QLatin1String("contents")) {
      jumps.push_back({Jump::To::Contents, 0});
    } else if (name == QLatin1String("helpon") || name == QLatin1String("jumphelpon")) {
      jumps.push_back({Jump::To::UsingHelp, 0});
    } else if (name == QLatin1String("jumpcontext") || name == QLatin1String("jc")) {
      bool ok = false;
      const QString number =
          args.last().trimmed().remove(QRegularExpression(QStringLiteral("[`'\"]")));
      // Base 0 follows C's prefixes, so "0x1E" also gives 30; text that is not a number adds no
      // jump.
      const int context = number.toInt(&ok, 0);
      if (ok) jumps.push_back({Jump::To::Context, context});
    }
  }
  return jumps;
}

void ShowMessageBox(const std::string& text) {
  // The default sink when none is given: a warning box over whichever window is active.
  QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Help"), FromStd(text));
}

}  // namespace

QtHelpEngine::QtHelpEngine(PathTranslator translator, MessageSink message)
    : translator_(std::move(translator)),
      message_(message ? std::move(message) : MessageSink(ShowMessageBox)) {}

QtHelpEngine::~QtHelpEngine() {
  // Help windows have no parent, so the engine deletes those still open; for those already closed
  // the QPointer is null and deleting it does nothing.
  for (auto& [key, window] : windows_) delete window.data();
}

void QtHelpEngine::Request(std::uint32_t owner, const std::string& file, std::uint32_t command,
                           const HelpData& data) {
  // Quit needs neither file nor data.
  if (command == help::kQuit) {
    Quit(owner);
    return;
  }
  Target target;
  target.owner = owner;
  // "VANTREL.HLP>glossary" gives the path "VANTREL.HLP" and a Named window "glossary"; without
  // '>', substr(0, npos) keeps the whole text.
  const auto split = file.find('>');
  target.dosPath = file.substr(0, split);
  if (split != std::string::npos) {
    target.windowName = file.substr(split + 1);
    target.kind = Kind::Named;
  }
  const auto context = static_cast<std::int32_t>(data.number);
  switch (command) {
    case help::kContents:
      Show(target, {Jump::To::Contents, 0});
      break;
    case help::kContext:
      Show(target, {Jump::To::Context, context});
      break;
    case help::kHelpOnHelp:
      Show(target, {Jump::To::UsingHelp, 0});
      break;
    case help::kContextPopup:
      // A popup ignores any window name, so all popups of one file and owner share one key.
      target.kind = Kind::Popup;
      target.windowName.clear();
      Show(target, {Jump::To::Context, context});
      break;
    case help::kCommand:
      // A command without text parses to no jumps.
      RunMacros(target, data.text.value_or(std::string()));
      break;
    default:
      break;  // other engine commands have no meaning here
  }
}

void QtHelpEngine::RunMacros(const Target& target, const std::string& macros) {
  for (const Jump& jump : ParseMacros(macros)) Show(target, jump);
}

void QtHelpEngine::Show(const Target& target, const Jump& jump) {
  const std::optional<std::string> native = translator_(target.dosPath);
  const QFileInfo info(native ? FromStd(*native) : QString());
  // A path with no native counterpart is reported in its DOS form; a missing file is reported by
  // its native path.
  if (!native || !info.exists()) {
    message_("The help file " + (native ? *native : target.dosPath) +
             " was not found.\n\nHelp cannot be shown.");
    return;
  }
  // Something that exists but is a directory or unreadable gets its own message.
  if (!info.isFile() || !info.isReadable()) {
    message_("The help file " + *native + " cannot be read.\n\nHelp cannot be shown.");
    return;
  }

  // The window name is lowercased, so names that differ only in case share a window.
  const WindowKey key{target.owner, *native, target.kind,
                      FromStd(target.windowName).toLower().toStdString()};
  // operator[] adds a null entry for a new key, and a closed window also reads as null, so both
  // cases build a new window.
  QPointer<QWidget>& window = windows_[key];
  // The new window stays here until a topic is found; if the lookup fails, returning deletes it,
  // and no empty window is left on screen.
  std::unique_ptr<QWidget> created;
  if (!window) {
    QString reason;
    auto help = OpenHelp(info.absoluteFilePath(), FromStd(NewCollectionPath()), &reason);
    if (!help) {
      message_("The help file " + *native + " cannot be read: " + reason.toStdString() +
               "\n\nHelp cannot be shown.");
      return;
    }
    const QString title = HelpTitle(target.dosPath);
    switch (target.kind) {
      case Kind::Main:
        created = std::make_unique<MainHelpWindow>(std::move(help), title);
        break;
      case Kind::Named:
        created =
            std::make_unique<NamedHelpWindow>(std::move(help), title, FromStd(target.windowName));
        break;
      case Kind::Popup:
        created = std::make_unique<HelpPopup>(std::move(help));
        break;
    }
  }
  // The kept window or the one just built; either way, one whose engine can look up the jump.
  QWidget* shown = window ? window.data() : created.get();
  HelpView* view = ViewOf(shown);
  const QList<QHelpLink> links = view->Help().documentsForIdentifier(IdentifierOf(jump));
  if (links.isEmpty()) {
    message_(jump.to == Jump::To::Context
                 ? "The help file has no topic for context number " + std::to_string(jump.context) +
                       "."
                 : "The help file has no " +
                       std::string(jump.to == Jump::To::Contents ? "contents" : "help on help") +
                       " topic.");
    return;
  }
  view->ShowTopic(links.first().url);
  // Only now does windows_ hold the window. The QPointer does not own it: it lives until it is
  // closed or until this engine is destroyed.
  if (created) window = created.release();
  window->show();
  // An existing window may be behind others or minimised-over, so it is raised and given focus,
  // not only shown.
  window->raise();
  window->activateWindow();
}

void QtHelpEngine::Quit(std::uint32_t owner) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    // The first element of the key is the owner.
    if (std::get<0>(it->first) == owner) {
      // Closing deletes the window through WA_DeleteOnClose; the entry is erased whether or not
      // the window was still open.
      if (it->second) it->second->close();
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string QtHelpEngine::NewCollectionPath() {
  // One temporary directory serves the engine's whole life, created on first use and removed with
  // its collections when the QTemporaryDir is destroyed.
  if (!collections_) collections_ = std::make_unique<QTemporaryDir>();
  // The counter gives each opened file its own collection: help-1.qhc, help-2.qhc and so on.
  return collections_->filePath(QStringLiteral("help-%1.qhc").arg(++collectionCount_))
      .toStdString();
}

}  // namespace vantrel
