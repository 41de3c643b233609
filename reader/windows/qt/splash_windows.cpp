/*
 * Paints and runs three dialogs: a splash that doubles as a modal About box, the list of library
 * licences opened from it, and a credits window. The splash keeps its text, mode, fade and result
 * in a model. Its close timer ends in Finish(0), while a click outside the links goes to the model
 * and starts the fade timer, whose last tick hands the model's result to Finish. Run as the About
 * box, that result is what exec() returns; otherwise the window just closes. A splash shown at
 * start-up also filters the application's events and closes when a dialog shows.
 */
#include "reader/windows/qt/splash_windows.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTextBrowser>
#include <QToolTip>
#include <QVBoxLayout>

#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/windows/qt/window_util.h"

namespace {

constexpr int kPngSplash = 502, kPngCredits = 435;
// The maker's site (not part of this build: an example host).
constexpr char16_t kSiteBase[] = u"https://www.lectavo.example";
constexpr int kCornerSize = 25;
// The splash's text and link, and the credits' columns and thanks line.
const QRect kTextRect(12, 330, 388, 18);
// The link rectangles serve both the painting and the mouse tests, so a link moved here stays
// clickable where it is drawn.
const QRect kLinkRect(111, 295, 187, 15);
// The tagline under the product's name (in the interface's language) and,
// in the About box, the link to the libraries' credits and licences.
const QRect kTaglineRect(1, 189, 406, 22);
const QRect kLicencesLinkRect(81, 272, 247, 15);
constexpr int kStrTagline = 863, kStrLicences = 864, kStrLicencesIntro = 865, kStrCopyright = 866,
              kStrLicence = 867, kStrLicenceText = 868;
// The credits: eight entries of a name and its tool tip (1501 to 1516), then the thanks.
constexpr int kStrCreditFirst = 1501, kStrCreditThanks = 1517;
// Each column is 180 pixels wide, from 15 to 195 and from 220 to 400, and has 175 pixels of height
// before the thanks line.
constexpr int kCreditsLeft = 15, kCreditsRight = 220, kCreditsTop = 140, kThanksTop = 315;

// Cuts the window to a rounded rectangle by a mask. It reads the window's present size, so the
// size must be fixed first: 408 x 378 gives a shape from 3,3 to 406,376 with corners of radius
// 12.5.
void Round(QWidget* w) {
  QPainterPath path;
  path.addRoundedRect(QRectF(3, 3, w->width() - 5, w->height() - 5), kCornerSize / 2.0, kCornerSize / 2.0);
  w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace

std::u16string MakerPageAddress() {
  return plat::FormatU16(u"%s/index.php?lang=%s", kSiteBase, GetUiLanguageCode().c_str());
}

// ---- The splash ----------------------------------------------------------------------

CSplashDlg::~CSplashDlg() { Unwatch(); }

CSplashDlg::CSplashDlg(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("splash"));
  picture_.Load(kPngSplash);
  font_ = QFont(QStringLiteral("DejaVu Sans"));
  // 8 points at 96 dots per inch.
  font_.setPixelSize(11);
  setFixedSize(kSplashWidth, kSplashHeight);
  Round(this);
  // Without tracking, move events come only while a button is held, and the hand cursor would not
  // show over the links.
  setMouseTracking(true);
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, [this] { Finish(0); });
  connect(&fadeTimer_, &QTimer::timeout, this, [this] {
    // Tick says when the fade is over; the result is read only then, and the timer is stopped
    // before the window ends.
    const bool ended = model_.Fade().Tick();
    setWindowOpacity(model_.Fade().Opacity());
    if (ended) {
      fadeTimer_.stop();
      Finish(model_.Result());
    }
  });
  // The close timer runs from construction on, not from the first show; a later SetTimeout starts
  // it afresh or stops it.
  SetTimeout(kSplashDefaultMs);
}

void CSplashDlg::SetText(const std::u16string& text) {
  model_.SetText(text);
  update();
}

void CSplashDlg::SetTimeout(int ms) {
  model_.SetTimeout(ms);
  // Only -1 means no timeout; 0 closes the window as soon as the event loop runs.
  if (ms != -1)
    closeTimer_.start(ms);
  else
    closeTimer_.stop();
}

void CSplashDlg::EnableButtons(bool on) { model_.EnableButtons(on); }

QRect CSplashDlg::LinkRect() const { return kLinkRect; }

QRect CSplashDlg::LicencesLinkRect() const { return kLicencesLinkRect; }

void CSplashDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The About box (mode 1) does not watch, or its own licences dialog would close it. The flag
  // keeps one removal to one installation when the window is shown again.
  if (model_.Mode() == 0 && !watching_) {
    qApp->installEventFilter(this);
    watching_ = true;
  }
}

void CSplashDlg::hideEvent(QHideEvent* e) {
  Unwatch();
  QDialog::hideEvent(e);
}

// Called on hiding, on destruction and from the filter itself; the flag makes a repeated call do
// nothing.
void CSplashDlg::Unwatch() {
  if (!watching_) return;
  qApp->removeEventFilter(this);
  watching_ = false;
}

bool CSplashDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
    const auto* w = static_cast<QWidget*>(watched);
    // Only windows of their own count, and of these only dialogs and modal ones: a menu or a tool
    // tip that is not modal leaves the splash open. The event itself is passed on in either case.
    if (w->isWindow() && (w->windowType() == Qt::Dialog || w->isModal())) {
      // Closed once the dialog's show is done (the splash deletes itself).
      Unwatch();
      // With this as the context object, the call is dropped if the splash is destroyed before it
      // comes.
      QTimer::singleShot(0, this, [this] { Finish(0); });
    }
  }
  return QDialog::eventFilter(watched, e);
}

int CSplashDlg::RunAbout() {
  modal_ = true;
  // The mode must be set before exec() shows the window, because showEvent reads it. The timeout
  // of -1 stops the timer that the constructor started.
  model_.SetMode(1);
  SetTimeout(-1);
  return exec();
}

// done() makes the exec() in RunAbout return the result; a splash that is not modal has nobody
// waiting for it, so the result is dropped.
void CSplashDlg::Finish(int result) {
  closeTimer_.stop();
  if (modal_)
    done(result);
  else
    close();
}

void CSplashDlg::OpenSite() { OpenWithDesktopSoon(plat::U16ToUtf8(MakerPageAddress()), "about"); }

void CSplashDlg::ShowLicences() {
  CLicencesDlg licences(this);
  licences.exec();
}

void CSplashDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (picture_.IsLoaded())
    p.drawImage(1, 1, picture_.image());
  else
    p.fillRect(rect(), QColor(20, 28, 46));
  p.setFont(font_);
  p.setPen(Qt::white);
  p.drawText(kTextRect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdU16String(model_.Text()));
  QFont tagline = font_;
  tagline.setPixelSize(14);
  p.setFont(tagline);
  p.setPen(QColor(200, 214, 240));
  p.drawText(kTaglineRect, Qt::AlignCenter, UiText(kStrTagline, u"reads your texts aloud"));
  QFont link = font_;
  link.setUnderline(true);
  p.setFont(link);
  p.setPen(QColor(150, 196, 255));
  p.drawText(kLinkRect, Qt::AlignCenter, QStringLiteral("www.lectavo.example"));
  if (model_.Mode() == 1)
    p.drawText(kLicencesLinkRect, Qt::AlignCenter, UiText(kStrLicences, u"Credits and licences"));
}

void CSplashDlg::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // The same test as in mousePressEvent: the hand shows just where a left click opens something.
  const bool link = kLinkRect.contains(at) || (model_.Mode() == 1 && kLicencesLinkRect.contains(at));
  setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CSplashDlg::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  // The links come before the fade, so they work in mid-fade too. The site link ends the window at
  // once with 0; the licences link leaves the About box open under its dialog.
  if (kLinkRect.contains(at)) {
    OpenSite();
    Finish(0);
    return;
  }
  if (model_.Mode() == 1 && kLicencesLinkRect.contains(at)) {
    ShowLicences();
    return;
  }
  // A second click during the fade is ignored, so the result chosen by the first one stands.
  if (model_.Fade().Running()) return;
  model_.OnClick(at.x(), at.y(), e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  fadeTimer_.start(kSplashFadeMs);
}

// ---- The libraries' credits and licences ------------------------------------------------

CLicencesDlg::CLicencesDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("licences"));
  setWindowTitle(QStringLiteral("Lectavo - ") + UiText(kStrLicences, u"Credits and licences"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QTextBrowser(this);
  list_->setOpenLinks(false);
  QString html =
      QStringLiteral("<p>") +
      UiText(kStrLicencesIntro, u"Lectavo is built on these libraries. Thank you to their authors.")
          .toHtmlEscaped() +
      QStringLiteral("</p>");
  const QString copyright = UiText(kStrCopyright, u"Copyright:").toHtmlEscaped();
  const QString licence = UiText(kStrLicence, u"Licence:").toHtmlEscaped();
  const QString text = UiText(kStrLicenceText, u"Licence text:").toHtmlEscaped();
  for (const LibraryCredit& c : LibraryCredits()) {
    QString holder = QString::fromUtf8(c.holder);
    if (c.andOthers) holder += QStringLiteral(" et al.");
    // Each text is escaped, as an & or < in a name would be read as markup. One arg() call fills
    // all seven places at once, so a %1 inside a name is not replaced again.
    html += QStringLiteral("<p><b>%1</b><br/>%2 %3<br/>%4 %5<br/>%6 <tt>%7</tt></p>")
                .arg(QString::fromUtf8(c.name).toHtmlEscaped(), copyright, holder.toHtmlEscaped(), licence,
                     QString::fromUtf8(c.licence).toHtmlEscaped(), text,
                     QString::fromStdString(LicenceTextPath(c)).toHtmlEscaped());
  }
  list_->setHtml(html);
  layout->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so it reports through rejected and not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  const QFontMetrics m(font());
  // Sized by the font, about 70 letters wide and 30 lines high, so that it grows with larger text.
  resize(m.horizontalAdvance(QLatin1Char('x')) * 70, m.height() * 30);
}

QString CLicencesDlg::ListText() const { return list_->toPlainText(); }

// ---- The credits ---------------------------------------------------------------------

CGloryDlg::CGloryDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
  setObjectName(QStringLiteral("credits"));
  background_.Load(kPngCredits);
  setFixedSize(kSplashWidth, kSplashHeight);
  Round(this);
  big_ = QFont(QStringLiteral("DejaVu Sans Mono"));
  big_.setPixelSize(13);
  small_ = big_;
  small_.setPixelSize(11);
  // Each entry's name and tool tip are two strings of the pack, in a row.
  const char16_t* const english[][2] = {
      {u"Speech engine", u"Unit selection over the recorded Polish voice"},
      {u"Front ends", u"Polish and English text to sounds"},
      {u"Converters", u"Word, RTF and OpenDocument texts"},
      {u"Reading view", u"The highlighted word follows the voice"},
      {u"Plug-ins", u"Mail, clock, news and messenger"},
      {u"Remote control", u"Other programs make Lectavo speak"},
      {u"Control center", u"Updates of the whole family"},
      {u"Pictures", u"Drawn for Lectavo"},
  };
  int id = kStrCreditFirst;
  // The table's order must follow the string ids: the first entry takes 1501 and 1502, the eighth
  // 1515 and 1516, and the thanks line comes next at 1517.
  for (const auto& entry : english) {
    entries_.push_back({UiString(id, entry[0]), UiString(id + 1, entry[1])});
    id += 2;
  }
  // Measured with the font and the wrapping that paintEvent uses; with another font the text would
  // no longer fit its rectangle.
  const QFontMetrics m(big_);
  int y1 = kCreditsTop, y2 = kCreditsTop;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // The first four entries fill the left column and the rest the right one, each column with its
    // own running height.
    const bool second = i >= 4;
    QRect r = m.boundingRect(QRect(second ? kCreditsRight : kCreditsLeft, second ? y2 : y1, 180, 100),
                             Qt::TextWordWrap, QString::fromStdU16String(entries_[i].text));
    // The rectangle grows by 4 pixels below the text. A text 16 pixels high at 140 then ends at
    // 159, and the next entry starts at 165.
    r.adjust(0, 0, 0, 4);
    rects_.push_back(r);
    (second ? y2 : y1) = r.bottom() + 6;
  }
  connect(&fadeTimer_, &QTimer::timeout, this, [this] {
    const bool ended = fade_.Tick();
    setWindowOpacity(fade_.Opacity());
    if (ended) {
      fadeTimer_.stop();
      done(0);
    }
  });
}

bool CGloryDlg::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // rects_ and entries_ share their index. Between the entries the tip is hidden, and the event
    // still counts as handled.
    for (size_t i = 0; i < rects_.size(); ++i)
      if (rects_[i].contains(help->pos())) {
        QToolTip::showText(help->globalPos(), QString::fromStdU16String(entries_[i].tip), this);
        return true;
      }
    QToolTip::hideText();
    return true;
  }
  return QDialog::event(e);
}

void CGloryDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (background_.IsLoaded())
    p.drawImage(0, 0, background_.image());
  else
    p.fillRect(rect(), QColor(18, 26, 44));
  p.setFont(big_);
  p.setPen(Qt::white);
  for (size_t i = 0; i < rects_.size(); ++i)
    p.drawText(rects_[i], Qt::TextWordWrap, QString::fromStdU16String(entries_[i].text));
  p.setFont(small_);
  p.drawText(QRect(0, kThanksTop, width(), 40), Qt::AlignHCenter | Qt::TextWordWrap,
             UiText(kStrCreditThanks, u"Thanks to everyone who reads with Lectavo."));
}

void CGloryDlg::mousePressEvent(QMouseEvent* e) {
  // A click while the fade runs must not start the timer again, as that would delay the next tick.
  if (e->button() == Qt::LeftButton && !fadeTimer_.isActive()) fadeTimer_.start(kSplashFadeMs);
}
