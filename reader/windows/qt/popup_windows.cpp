/*
 * Shows each frame of the popup stack as a small top-most window. Show measures the markup with a
 * throwaway content widget and gives the stack the size; the stack's frame-created callback then
 * makes the CPopupWnd, which builds its own content widget. From there the frame model leads: it
 * calls onChanged, Follow copies its position, visibility and timers to the window, and timer
 * ticks and mouse events go back to the model. The frame can go before its window, so every use of
 * it in the window is guarded by a null check.
 */
#include "reader/windows/qt/popup_windows.h"
#include "reader/core/reader_ids.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextLayout>

#include "platform/text.h"
#include "platform/waveout.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/menu_qt.h"
#include "reader/sources/plugin_manager.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::WM_COMMAND;
constexpr int kPngPopupClose = 582, kPngReplay = 511;
constexpr int kReplayId = 1046;
constexpr int kStrOptions = 946;
// Caption and border: active and inactive colours, the caption's least height.
const QColor kCaptionActive(76, 76, 76), kCaptionInactive(19, 20, 21);
constexpr int kCaptionMin = 16, kPopupBorder = 1;

// The lines a text takes when wrapped to `width`, and where the first
// `maxLines` of them end.
int CountLines(const QString& text, const QFont& font, int width, int maxLines, int* end) {
  // The layout is unbounded in height, so the count returned may exceed maxLines; that is how the
  // caller learns that text was left out.
  QTextLayout layout(text, font);
  QTextOption option;
  // As the painting's Qt::TextWordWrap wraps.
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  *end = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line has no text length until its width is set, so the width comes first. `*end` stops
    // moving after line maxLines: with maxLines 2 and a text of 3 lines it marks the end of the
    // second, and 3 is returned.
    line.setLineWidth(width);
    ++lines;
    if (lines <= maxLines) *end = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return lines;
}

// The lines a text takes when wrapped to `width` (at most `maxLines`), and
// the text cut to them.
int WrapLines(const QString& text, const QFont& font, int width, int maxLines, QString* shown) {
  // Empty text takes no lines at all. Layout relies on this: an empty body gets height 0 and the
  // options link moves up, while an empty title still keeps the height of one line.
  if (text.isEmpty()) {
    if (shown) shown->clear();
    return 0;
  }
  int end = 0;
  const int lines = CountLines(text, font, width, maxLines, &end);
  if (shown) {
    *shown = text.left(end);
    if (lines > maxLines) {
      // The dots go on the last line: words come off its end until the cut
      // text with the dots fits the lines (the dots alone would otherwise
      // wrap onto a line of their own, which the box has no room for).
      QString cut = shown->trimmed();
      for (;;) {
        *shown = cut + QStringLiteral("...");
        int unused = 0;
        // Ends in all cases: each pass makes `cut` at least one character shorter, and an empty
        // `cut` leaves the dots alone whatever the width.
        if (cut.isEmpty() || CountLines(*shown, font, width, maxLines, &unused) <= maxLines) break;
        // Whole words go while there is a blank to cut at; a single long word loses one character
        // at a time. "one two three" becomes "one two", then "one", then "on".
        const qsizetype blank = cut.lastIndexOf(QLatin1Char(' '));
        cut = (blank > 0 ? cut.left(blank) : cut.left(cut.size() - 1)).trimmed();
      }
    }
  }
  return std::min(lines, maxLines);
}

}  // namespace

// With no primary screen the default PopupScreen comes back unchanged. One panel at most is
// reported, looked for at the bottom, then right, top and left.
PopupScreen CurrentPopupScreen() {
  PopupScreen s;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return s;
  const QRect g = screen->geometry(), a = screen->availableGeometry();
  s.cx = g.width();
  s.cy = g.height();
  // The desktop's panels are what the available area leaves out.
  if (a != g) {
    s.hasTaskbar = true;
    // QRect's bottom and right are inclusive, hence the + 1 for the first panel row. On a
    // 1920x1080 screen at 0,0 with 1040 rows available, a.bottom() is 1039 and g.bottom() 1079, so
    // the panel starts at 1040 and is 40 high.
    if (a.bottom() < g.bottom())
      s.taskbar = FaceRect{g.left(), a.bottom() + 1, g.width(), g.bottom() - a.bottom()};
    else if (a.right() < g.right())
      s.taskbar = FaceRect{a.right() + 1, g.top(), g.right() - a.right(), g.height()};
    else if (a.top() > g.top())
      s.taskbar = FaceRect{g.left(), g.top(), g.width(), a.top() - g.top()};
    else
      s.taskbar = FaceRect{g.left(), g.top(), a.left() - g.left(), g.height()};
  }
  return s;
}

// ---- The host ------------------------------------------------------------------------

bool CReaderPopupHost::PostToPlugin(int plugin, int event) {
  // `plugins` is a function asked at each call and may be unset or return null; the post then
  // counts as failed.
  CPluginManager* plugins = context_.plugins ? context_.plugins() : nullptr;
  return plugins && plugins->PostToPlugin(plugin, event, 0);
}

// Returns the icon's bytes, or an empty string without a plug-in manager; the content widget then
// falls back to the reader's own icon.
std::string CReaderPopupHost::PluginIcon(int plugin, int resource) {
  CPluginManager* plugins = context_.plugins ? context_.plugins() : nullptr;
  return plugins ? plugins->LoadPluginIcon(plugin, resource) : std::string();
}

void CReaderPopupHost::OpenUrl(const std::u16string& url) {
  OpenWithDesktopSoon(plat::U16ToUtf8(url), "popups");
}

std::shared_ptr<CVTTSThread> CReaderPopupHost::SpeechThread() {
  return context_.speech ? context_.speech->Get() : nullptr;
}

// ---- The content --------------------------------------------------------------------

CPredefinedPopupDlg::CPredefinedPopupDlg(CPopupContentModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // Without tracking, moves arrive only while a button is held, and the hand cursor over links
  // would not appear.
  setMouseTracking(true);
  titleFont_ = QFont(QStringLiteral("DejaVu Sans"));
  titleFont_.setPixelSize(12);
  textFont_ = titleFont_;
  titleFont_.setBold(true);
  linkFont_ = textFont_;
  linkFont_.setUnderline(true);
  const PopupMarkup& m = model->Markup();
  // The icon: the plug-in's, or the reader's own.
  if (m.owner > 0 && model->Host()) {
    // A negative resource number means the markup named none, and icon 0 is asked for. Bytes that
    // do not decode leave icon_ null, which leads to the fallback below.
    const std::string bytes = model->Host()->PluginIcon(m.owner, m.iconResource < 0 ? 0 : m.iconResource);
    icon_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
  }
  if (icon_.isNull()) {
    CPngResource program;
    if (LoadIconResource(kIconProgram, &program)) icon_ = program.image();
  }
  // The proportions are kept, so a 64x32 picture becomes 32x16 and is drawn from the top left of
  // the icon's square.
  if (!icon_.isNull()) icon_ = icon_.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (m.replayButton) {
    replayPng_.Load(kPngReplay);
    replay_ = new CToolButton(this);
    // This id comes back in the low word of the button's WM_COMMAND, where event() looks for it.
    ctl::SetCtlId(replay_, kReplayId);
    // The button holds a pointer into replayPng_, so that member must stay in place as long as the
    // button draws.
    replay_->m_pImage = &replayPng_.image();
    replay_->m_nIconX = 81;
    replay_->m_nCheckedIconX = 108;
    replay_->m_nIconWidth = replay_->m_nIconHeight = 23;
    replay_->m_bShowCaption = false;
    replay_->m_bShowFocus = false;
    replay_->m_clrText = ctl::RGB(0, 0, 0);
    // Must come before Layout, which takes the button's width off the title's.
    replay_->SizeToContent();
  }
  Layout();
}

// Runs once, from the constructor, and fixes the rectangles, the cut texts and the widget's size.
// Painting and hit tests use these stored results, so markup changed later would not be laid out
// again.
void CPredefinedPopupDlg::Layout() {
  const PopupMarkup& m = model_->Markup();
  const QRect icon(4, 4, 32, 32);
  // Without a replay button titleRight is 39 + 222 = 261 and the title is 222 wide from x 39. A
  // button takes its own width and a gap of 3 off that.
  int titleRight = 4 + 32 + 3 + (kPopupContentWidth - 40 - (replay_ ? replay_->width() + 3 : 0));
  const int titleWidth = titleRight - (icon.right() + 1 + 3);
  const int titleLines = WrapLines(QString::fromStdU16String(m.title.text), titleFont_, titleWidth,
                                   kPopupTitleLines, &titleText_);
  const int titleHeight = std::max(1, titleLines) * QFontMetrics(titleFont_).lineSpacing();
  // The title is centred on the icon's middle: a height of 30 starts at 4 + 16 - 15 - 1 = 4, level
  // with the icon's top.
  title_ = QRect(icon.right() + 1 + 3, 4 + 16 - titleHeight / 2 - 1, titleWidth, titleHeight);
  if (replay_) replay_->move(title_.right() + 1 + 3, 4);
  contentLines_ = WrapLines(QString::fromStdU16String(m.content.text), textFont_, kPopupContentWidth,
                            kPopupContentLines, &bodyText_);
  // The body starts below whichever reaches lower, the icon or a tall title.
  const int top = std::max(icon.bottom(), title_.bottom()) + 1 + 3;
  text_ = QRect(4, top, kPopupContentWidth, contentLines_ * QFontMetrics(textFont_).lineSpacing());
  const QString options = UiText(kStrOptions, u"Options");
  const QFontMetrics lm(linkFont_);
  const int width = 4 + kPopupContentWidth + 4;
  // The link ends at the body's right edge, so its left side depends on the width of the
  // translated word.
  options_ = QRect(width - 4 - lm.horizontalAdvance(options), text_.bottom() + 1 + 4,
                   lm.horizontalAdvance(options), lm.height());
  resize(width, options_.bottom() + 1 + 4);
  // The gradient spans the whole widget, so it is set only after resize has given the final size,
  // and the button gets the brush after that.
  brush_.SetGradient(ctl::Rect(0, 0, this->width(), height()), ctl::RGB(235, 235, 235),
                     ctl::RGB(199, 199, 199));
  if (replay_) ctl::SendParentBkgnd(&brush_.Brush(), this, replay_);
}

void CPredefinedPopupDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), brush_.Brush());
  if (!icon_.isNull()) p.drawImage(4, 4, icon_);
  const PopupMarkup& m = model_->Markup();
  QFont title = titleFont_;
  // Underlining does not change the width of the text, so the lines measured with the plain font
  // still hold.
  title.setUnderline(m.title.IsLink());
  p.setFont(title);
  p.setPen(m.title.IsLink() ? QColor(0, 60, 160) : QColor(20, 20, 20));
  p.drawText(title_, Qt::TextWordWrap | Qt::AlignVCenter, titleText_);
  QFont text = textFont_;
  text.setUnderline(m.content.IsLink());
  p.setFont(text);
  p.setPen(m.content.IsLink() ? QColor(0, 60, 160) : QColor(30, 30, 30));
  p.drawText(text_, Qt::TextWordWrap, bodyText_);
  p.setFont(linkFont_);
  p.setPen(QColor(0, 60, 160));
  p.drawText(options_, Qt::AlignLeft, UiText(kStrOptions, u"Options"));
}

void CPredefinedPopupDlg::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const PopupMarkup& m = model_->Markup();
  // Must name the same areas as mousePressEvent, except that title and text count here only when
  // they are links; a press on them is always passed to the model.
  const bool link = (title_.contains(at) && m.title.IsLink()) || (text_.contains(at) && m.content.IsLink()) ||
                    options_.contains(at);
  setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CPredefinedPopupDlg::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  if (title_.contains(at))
    model_->OnClick(CPopupContentModel::kTitle);
  else if (text_.contains(at))
    model_->OnClick(CPopupContentModel::kContent);
  else if (options_.contains(at))
    model_->OnOptions();
}

// The replay button's click arrives as a toolkit message, not as a Qt signal. Other messages and
// events go on to QWidget.
bool CPredefinedPopupDlg::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == WM_COMMAND && ctl::LoWord(m->wParam) == unsigned(kReplayId)) {
      model_->OnReplay();
      m->handled = true;
      return true;
    }
  }
  return QWidget::event(e);
}

// ---- The frame ------------------------------------------------------------------------

CPopupWnd::CPopupWnd(CPopupFrameModel* frame, plat::HWND owner)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      frame_(frame),
      owner_(owner) {
  setObjectName(QStringLiteral("popup"));
  // Together with the no-focus window flag this keeps the keyboard in the window the user is
  // working in when a popup appears.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Lectavo popup"));
  setMouseTracking(true);
  closePng_.Load(kPngPopupClose);
  close_.SetStrip(0, 15, 15, 15, 15, -1);
  captionFont_ = QFont(QStringLiteral("DejaVu Sans"));
  captionFont_.setPixelSize(12);
  captionFont_.setBold(true);
  content_ = new CPredefinedPopupDlg(&frame->Content(), this);
  const int caption = std::max(kCaptionMin, QFontMetrics(captionFont_).height() + 2);
  // The content's y is also the caption's height: paintEvent and mousePressEvent read it back from
  // there.
  content_->move(kPopupBorder, caption);
  resize(FrameSize());
  close_.MoveTo(width() - 1 - 15, (caption - 15) / 2 + 1);
  slide_.setInterval(int(kPopupSlideMs));
  countdown_.setInterval(int(kPopupCountdownMs));
  // The frame keeps the callbacks below and may call them when the window is already deleted; the
  // QPointer is null by then.
  QPointer<CPopupWnd> self(this);
  connect(&slide_, &QTimer::timeout, this, [this] {
    if (frame_) frame_->OnSlideTick();
  });
  connect(&countdown_, &QTimer::timeout, this, [this] {
    if (frame_) frame_->OnCountdownTick();
  });
  frame->onChanged = [self] {
    if (self) self->Follow();
  };
  frame->onOptionsMenu = [self] {
    if (self) self->ShowOptions();
  };
  frame->Content().OnShown(content_->ContentLines());
}

// The same sum as in CPopupWindows::Show. Follow moves the window but never resizes it, so if the
// two differ the stack places popups by a wrong size.
QSize CPopupWnd::FrameSize() const {
  const int caption = std::max(kCaptionMin, QFontMetrics(captionFont_).height() + 2);
  return QSize(content_->width() + 2 * kPopupBorder, content_->height() + caption + kPopupBorder);
}

void CPopupWnd::Detach() {
  slide_.stop();
  countdown_.stop();
  frame_ = nullptr;
}

void CPopupWnd::Follow() {
  // Guards against a nested call, should moving or showing the window bring about another change
  // of the frame.
  if (following_ || !frame_) return;
  following_ = true;
  const FaceRect& r = frame_->Window();
  if (pos() != QPoint(r.left, r.top)) move(r.left, r.top);
  if (frame_->IsVisible() && !isVisible()) show();
  // Started only when the state differs: starting a running QTimer begins its interval anew, so
  // frequent changes would keep putting off the tick.
  if (frame_->SlideTimerRunning() != slide_.isActive())
    frame_->SlideTimerRunning() ? slide_.start() : slide_.stop();
  if (frame_->CountdownTimerRunning() != countdown_.isActive())
    frame_->CountdownTimerRunning() ? countdown_.start() : countdown_.stop();
  update();
  following_ = false;
  if (frame_->TakeCloseRequest()) {
    // Carried out once the current message is done (the frame goes with it).
    QPointer<CPopupWnd> self(this);
    // Both are checked again when the queued call runs, since by then the window may be deleted or
    // detached from its frame.
    QTimer::singleShot(0, [self] {
      if (self && self->frame_) self->frame_->OnClose();
    });
  }
}

void CPopupWnd::ShowOptions() {
  if (!frame_) return;
  // Loaded anew at each opening, so the ticks always show the frame's present settings.
  CNewMenu menu;
  if (!menu.LoadMenuById(kContextMenuId)) return;
  auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(kSubMenuPopup));
  if (!sub) return;
  ctl::CheckMenuItem(sub->m_hMenu, kCmdPopupsOnOff, frame_->ArePopupsDisabled() ? ctl::MF_CHECKED : 0);
  ctl::CheckMenuItem(sub->m_hMenu, kCmdPopupReadingOnOff,
                     frame_->IsPopupReadingMuted() ? ctl::MF_CHECKED : 0);
  const QPoint at = content_->mapToGlobal(content_->OptionsRect().bottomLeft());
  QPointer<CPopupWnd> self(this);
  // Copied before the menu opens: the menu runs its own event loop, in which this window may be
  // deleted, so members must not be touched afterwards without checking `self`.
  const plat::HWND owner = owner_;
  // With TPM_RETURNCMD the chosen command is returned, not sent; 0 means the menu was dismissed.
  const unsigned id = ctl::TrackPopupMenu(sub, ctl::TPM_RETURNCMD, at.x(), at.y(), this);
  // Posted: a command may close this popup.
  if (id && owner) plat::PostMessage(owner, WM_COMMAND, id, 0);
  if (self) update();
}

void CPopupWnd::paintEvent(QPaintEvent*) {
  if (!frame_) return;
  QPainter p(this);
  const QColor c = frame_->IsActive() ? kCaptionActive : kCaptionInactive;
  // Fills the whole window; the content widget covers its own part, which leaves the caption and
  // the one-pixel border in this colour.
  p.fillRect(rect(), c);
  const int caption = content_->y();
  p.setFont(captionFont_);
  p.setPen(Qt::white);
  const QRect text(5, 0, close_.GetRect().left - 2 - 5, caption);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(captionFont_)
                 .elidedText(QString::fromStdU16String(frame_->Title()), Qt::ElideRight, text.width()));
  close_.Draw(p, closePng_.image());
}

void CPopupWnd::mousePressEvent(QMouseEvent* e) {
  if (!frame_) return;
  const QPoint at = e->position().toPoint();
  close_.OnButtonDown(at.x(), at.y());
  // A press on the close button must not also start a drag, though the button lies in the caption.
  if (close_.IsPressed()) {
    update();
    return;
  }
  if (e->button() == Qt::LeftButton && at.y() < content_->y()) {
    frame_->OnCaptionPressed();
    dragging_ = true;
    // The pointer's offset within the window. Pressed at 500,300 with the window at 480,290 it is
    // 20,10; a move to 530,310 then puts the window at 510,300.
    dragFrom_ = e->globalPosition().toPoint() - pos();
  }
}

void CPopupWnd::mouseMoveEvent(QMouseEvent* e) {
  if (!frame_) return;
  const QPoint at = e->position().toPoint();
  close_.OnMouseMove(at.x(), at.y());
  if (dragging_ && (e->buttons() & Qt::LeftButton)) {
    // Dragged away: the popup leaves the stack's turns and stays put.
    if (frame_->InStack() || frame_->IsActive()) frame_->OnUserDrag();
    move(e->globalPosition().toPoint() - dragFrom_);
  }
  update();
}

void CPopupWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (!frame_) return;
  const QPoint at = e->position().toPoint();
  dragging_ = false;
  if (close_.OnButtonUp(at.x(), at.y())) {
    close_.ResetState();
    frame_->OnCloseButton(e->modifiers() & Qt::ShiftModifier);
  }
  // Still valid if the close button has just destroyed the frame, because the window itself is
  // deleted later from the event loop.
  update();
}

void CPopupWnd::leaveEvent(QEvent*) {
  close_.ResetState();
  update();
}

void CPopupWnd::moveEvent(QMoveEvent*) {}

// ---- The windows of the stack ---------------------------------------------------------

CPopupWindows::CPopupWindows(CPopupStack& stack, const ReaderWindowsContext& context)
    : stack_(stack), context_(context), host_(context) {
  // The function itself is handed over, not its result, so the stack can read the screen afresh
  // whenever it needs it.
  stack_.SetScreen(CurrentPopupScreen);
  stack_.SetFrameCreated(
      [this](CPopupFrameModel& frame) { windows_[&frame] = new CPopupWnd(&frame, context_.dialog); });
  // The windows have no parent, so this callback is what frees them. The frame's callbacks are
  // cleared first, as their QPointer stays set until the deferred delete.
  stack_.SetFrameDestroyed([this](CPopupFrameModel& frame) {
    const auto it = windows_.find(&frame);
    if (it == windows_.end()) return;
    frame.onChanged = nullptr;
    frame.onOptionsMenu = nullptr;
    // The window outlives its frame until its deferred delete: its timers
    // and queued calls must not reach the frame any more.
    it->second->Detach();
    // Hidden at once, so the popup does not stay on the screen until the delete is carried out.
    it->second->hide();
    it->second->deleteLater();
    windows_.erase(it);
  });
  stack_.SetSoundPlayer([](const std::string& file) { plat::PlaySoundAsync(file); });
}

CPopupWindows::~CPopupWindows() {
  // Must run while the callbacks are still set, since they detach and free the windows. They are
  // cleared afterwards because they capture `this` and the stack lives on.
  stack_.DestroyAll();
  stack_.SetFrameCreated(nullptr);
  stack_.SetFrameDestroyed(nullptr);
}

CPopupWnd* CPopupWindows::WindowOf(const CPopupFrameModel* frame) const {
  const auto it = windows_.find(frame);
  return it == windows_.end() ? nullptr : it->second;
}

// Returns 1 when the stack took the popup, and 0 when popups are disabled, the markup does not
// load or the stack's own Show returns anything but 0.
int CPopupWindows::Show(const std::u16string& markup, bool fromReader) {
  if (stack_.IsDisabled()) return 0;
  auto content = std::make_unique<CPopupContentModel>();
  if (!content->LoadMarkup(&host_, markup, fromReader)) return 0;
  // The frame's size comes from a content laid out for measuring.
  CPredefinedPopupDlg measure(content.get(), nullptr);
  // Must match captionFont_ in CPopupWnd, whose height decides how far down the content sits.
  const QFont caption = [] {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    return f;
  }();
  const int captionHeight = std::max(kCaptionMin, QFontMetrics(caption).height() + 2);
  // The content is 4 + 262 + 4 = 270 wide, which makes the frame 272 with its two borders.
  const int width = measure.width() + 2 * kPopupBorder,
            height = measure.height() + captionHeight + kPopupBorder;
  return stack_.Show(std::move(content), width, height) == 0 ? 1 : 0;
}
