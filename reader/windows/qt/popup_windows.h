// Popups on the screen: each frame of the popup stack (reader/windows)
// gets a small top-most window with a dark caption, a close button and the
// popup's content (icon, title, text, replay button, options link) on a
// grey gradient. The window follows its frame's rectangle; the slide and
// countdown timers run while the frame says so; a slide into place uses
// the window's position, so it works on every desktop.
#pragma once

#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tool_button.h"
#include "reader/windows/popup_stack.h"
#include "reader/windows/reader_windows.h"

class CPluginManager;
class CPopupWnd;

inline constexpr int kPopupContentWidth = 262;

// The content: lays itself out from its markup and tells how many lines
// its text has.
class CPredefinedPopupDlg : public QWidget {
 public:
  CPredefinedPopupDlg(CPopupContentModel* model, QWidget* parent);
  int ContentLines() const { return contentLines_; }
  QRect TitleRect() const { return title_; }
  QRect TextRect() const { return text_; }
  QRect OptionsRect() const { return options_; }
  // The title and the text as laid out (what the window shows).
  const QString& TitleText() const { return titleText_; }
  const QString& BodyText() const { return bodyText_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void Layout();

  CPopupContentModel* model_;
  QImage icon_;
  CPngResource replayPng_;
  CToolButton* replay_ = nullptr;
  QFont titleFont_, textFont_, linkFont_;
  QRect title_, text_, options_;
  QString titleText_, bodyText_;
  int contentLines_ = 0;
  ctl::CGradientBrush brush_;
};

class CPopupWnd : public QWidget {
 public:
  CPopupWnd(CPopupFrameModel* frame, plat::HWND owner);
  CPopupFrameModel* Frame() const { return frame_; }
  CPredefinedPopupDlg* Content() const { return content_; }
  // The window's size for its content.
  QSize FrameSize() const;
  void Follow();
  // The frame is gone: stops the timers and forgets it (the window itself is
  // deleted later by the toolkit's loop).
  void Detach();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  void ShowOptions();

  CPopupFrameModel* frame_;
  plat::HWND owner_;
  CPredefinedPopupDlg* content_;
  CPngResource closePng_;
  ctl::CCaptionButton close_{102};
  QTimer slide_, countdown_;
  QFont captionFont_;
  bool following_ = false;
  bool dragging_ = false;
  QPoint dragFrom_;
};

// The host of popup contents in the running reader: plug-ins by the plug-in
// manager, addresses by the desktop, speech by the main dialog's thread.
class CReaderPopupHost : public IPopupHost {
 public:
  explicit CReaderPopupHost(const ReaderWindowsContext& context) : context_(context) {}
  bool PostToPlugin(int plugin, int event) override;
  std::string PluginIcon(int plugin, int resource) override;
  void OpenUrl(const std::u16string& url) override;
  std::shared_ptr<CVTTSThread> SpeechThread() override;
  CDictionarySet* Dictionary() override { return context_.dictionary; }
  const std::vector<std::u16string>* Abbreviations() override { return context_.abbreviations; }
  XmlConfig* Config() override { return context_.config; }

 private:
  const ReaderWindowsContext& context_;
};

// The windows of the popup stack's frames.
class CPopupWindows {
 public:
  CPopupWindows(CPopupStack& stack, const ReaderWindowsContext& context);
  ~CPopupWindows();
  int Show(const std::u16string& markup, bool fromReader = false);
  CPopupWnd* WindowOf(const CPopupFrameModel* frame) const;
  CReaderPopupHost& Host() { return host_; }

 private:
  CPopupStack& stack_;
  const ReaderWindowsContext& context_;
  CReaderPopupHost host_;
  std::map<const CPopupFrameModel*, CPopupWnd*> windows_;
};

// The screen as popups see it: the primary screen and its panels.
PopupScreen CurrentPopupScreen();
