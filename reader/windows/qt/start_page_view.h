// The start page in its reading tab: a QTextBrowser over the page the start
// page model builds from the pack's template ("html/start.html", else the
// built-in one). Clicks arrive as "action:" links and go to the model; a
// click that changes the page builds it again.
//
// The page's tips are the program folder's own followed by those of the
// process's tips provider: the page gives the provider the address of the
// settings ("home" "tipsUrl"), registers a window of its own to hear that
// new tips were downloaded, and lets it load; the provider ends with the
// page.
#pragma once

#include <QTextBrowser>
#include <memory>

#include "platform/messages.h"

#include "reader/windows/reader_windows.h"
#include "reader/windows/start_page.h"

class CReadingPanelModel;

// The page template used when the language pack brings none.
extern const char16_t kStartPageTemplate[];

class CStartPageView : public QTextBrowser {
 public:
  CStartPageView(CReadingPanelModel* panel, const ReaderWindowsContext& context, QWidget* parent = nullptr);
  ~CStartPageView() override;
  CStartPageModel& Model() { return model_; }
  // The page again; `reloadTips` reads the tips again first.
  void Refresh(bool reloadTips);
  // A click on a link of the page (its address).
  void OnLink(const QUrl& url);
  // The tips provider downloaded new tips: they replace the provider's old
  // ones when they are good, and the tip shown stays inside the new list.
  void OnTipsDownloaded();
  // The pictures of the "do not show" check box, drawn by the style.
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  CReadingPanelModel* panel_;
  ReaderWindowsContext context_;
  CStartPageModel model_;
  std::u16string template_;
  // Hears the tips provider (on this thread; the download's thread waits
  // while the new tips are read).
  std::unique_ptr<plat::MsgWindow> tipsWindow_;
};
