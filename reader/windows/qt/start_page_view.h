// The start page in its reading tab: a QTextBrowser over the page the start
// page model builds from the pack's template ("html/start.html", else the
// built-in one). Clicks arrive as "action:" links and go to the model; a
// click that changes the page builds it again.
#pragma once

#include <QTextBrowser>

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
  // The page again; `reloadTips` reads the tips again first (new ones came).
  void Refresh(bool reloadTips);
  // A click on a link of the page (its address).
  void OnLink(const QUrl& url);

 private:
  CReadingPanelModel* panel_;
  ReaderWindowsContext context_;
  CStartPageModel model_;
  std::u16string template_;
};
