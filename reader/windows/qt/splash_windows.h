// The splash (shown while the reader starts and as the About box) and the
// credits window: rounded windows of 408 x 378 over their pictures that
// fade out when they close. The window's opacity fades where the desktop
// can show it; elsewhere the window simply ends after the fade's ticks.
#pragma once

#include <QDialog>
#include <QTimer>
#include <vector>

#include "reader/controls/png_resource.h"
#include "reader/windows/splash_model.h"

class QLabel;

class CSplashDlg : public QDialog {
 public:
  ~CSplashDlg() override;
  explicit CSplashDlg(QWidget* parent = nullptr);
  CSplashModel& Model() { return model_; }
  void SetText(const std::u16string& text);
  // Starts the close timer unless -1.
  void SetTimeout(int ms);
  void EnableButtons(bool on);
  // Shows the About box modally: 0, or 20 for the credits.
  int RunAbout();
  // The web link's place, in window coordinates.
  QRect LinkRect() const;
  // The About box's link to the credits and licences of the libraries.
  QRect LicencesLinkRect() const;

 protected:
  // At start-up the splash gives way to any dialog the user opens: it closes
  // when one shows, so it never covers one nor takes its clicks.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void OpenSite();
  void ShowLicences();
  void Finish(int result);
  void Unwatch();

  CSplashModel model_;
  CPngResource picture_;
  QTimer closeTimer_, fadeTimer_;
  QFont font_;
  bool modal_ = false;
  bool watching_ = false;
};

// The libraries the suite is built on, with who holds their copyright, their
// licence and where a Debian system keeps the licence's text.
class CLicencesDlg : public QDialog {
 public:
  explicit CLicencesDlg(QWidget* parent = nullptr);
  // The list as shown (for the tests).
  QString ListText() const;

 private:
  class QTextBrowser* list_;
};

// One entry of the credits: the name shown and its tool tip.
struct CreditEntry {
  std::u16string text;
  std::u16string tip;
};

class CGloryDlg : public QDialog {
 public:
  explicit CGloryDlg(QWidget* parent = nullptr);
  // The entries' rectangles (both columns), for the tool tips.
  const std::vector<QRect>& EntryRects() const { return rects_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  CPngResource background_;
  QFont big_, small_;
  std::vector<QRect> rects_;
  std::vector<CreditEntry> entries_;
  QTimer fadeTimer_;
  CFadeModel fade_;
};

// The maker's site and its page for the interface language.
std::u16string MakerPageAddress();
