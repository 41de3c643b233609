// Gallery shots of the buttons, sliders and labels: the compact window's dark
// bar (tool buttons, PNG buttons, picture sliders, transparent labels over the
// stripe texture), image-strip buttons in every state, styled image buttons
// and hyperlinks on a gradient dialog, and the detent slider.
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "reader/controls/drawing.h"
#include "reader/controls/gallery/gallery.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/hyperlink.h"
#include "reader/controls/image_buttons.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/transp_text.h"

using namespace ctl;

namespace gallery {

namespace {

// Loads each picture once and keeps it until the program ends. The slots are never erased, so
// controls can hold addresses such as &Png(511) after the shot function has returned. The slot is
// filled before Load runs, so an id is loaded only on its first request.
const QImage& Png(int id) {
  static std::map<int, std::unique_ptr<CPngResource>> cache;
  auto& slot = cache[id];
  if (!slot) {
    slot = std::make_unique<CPngResource>();
    slot->Load(id, "PNG");
  }
  return slot->image();
}

// Puts a widget in its hot state without the real cursor. sendEvent delivers at once, so the event
// can live on the stack and the state is set before the next line runs.
void Enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(w, &e);
}

// The hover used for the strip buttons, which get a move at a point inside the cell instead of an
// enter event. No mouse button is held, so it can't read as a drag.
void MoveMouse(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The compact window's background: the shine stretched across the top, the
// stripe texture over everything, a white and a black frame line.
class DarkBar : public QWidget {
 public:
  explicit DarkBar(QWidget* parent = nullptr) : QWidget(parent) { stripe_.SetRect(Rect(0, 0, 8, 8)); }
  // Rebuilds the pattern only when the widget's size differs from the cached picture's. A new
  // DarkBar holds a null image of size 0 x 0, so the first call after resize() paints it. Both
  // paintEvent and the shots take their brush from here, so bar and children share one picture.
  QBrush Background() {
    if (pattern_.size() != size()) {
      pattern_ = QImage(size(), QImage::Format_RGB32);
      pattern_.fill(Qt::black);
      QPainter p(&pattern_);
      const QImage& shine = Png(499);
      p.drawImage(QRect(0, 0, width(), shine.height()), shine);
      p.fillRect(pattern_.rect(), stripe_.Brush());
      // A 2-pixel pen straddles its line, so the rectangle starts at 1 to cover pixels 0 and 1,
      // and the black one at 3 to cover 2 and 3. At width 470 the white right edge lies on 469 and
      // fills pixels 468 and 469.
      p.setPen(QPen(Qt::white, 2));
      p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
      p.setPen(QPen(Qt::black, 2));
      p.drawRect(QRectF(3, 3, width() - 6, height() - 6));
      brush_ = QBrush(pattern_);
    }
    return brush_;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Background());
  }

 private:
  CStripeBrush stripe_;
  QImage pattern_;
  QBrush brush_;
};

// The compact window: tool buttons in their states, the small PNG buttons,
// the position and volume sliders, labels.
QImage CompactShot() {
  DarkBar bar;
  bar.setAttribute(Qt::WA_DontShowOnScreen);
  bar.resize(470, 74);
  // The bar must have its final size first, because the pattern is painted at the size it has now.
  const QBrush brush = bar.Background();
  // Left edges of the cells in picture 511, 27 pixels apart. The step from 81 to 135 leaves out
  // 108, which is the checked picture of the button at 81.
  const int icons[] = {0, 27, 54, 81, 135, 162, 189};
  std::vector<CToolButton*> tools;
  int x = 8;
  for (int icon : icons) {
    auto* b = new CToolButton(&bar);
    b->m_pImage = &Png(511);
    b->m_nIconX = icon;
    b->m_nIconWidth = b->m_nIconHeight = 23;
    b->m_bShowCaption = false;
    if (icon == 81) {
      b->m_nCheckedIconX = 108;
      b->m_bAutoToggleOff = true;
      b->SetCheckable(true, false);
    }
    b->move(x, 8);
    // The width is read below to place the next button, so the button must be fitted before x
    // moves on.
    b->SizeToContent();
    SendParentBkgnd(&brush, &bar, b);
    x += b->width() + 1;
    tools.push_back(b);
  }
  // States: hot (previous), pressed (rewind), checked (read: pause icon),
  // disabled (next paragraph).
  Enter(tools[1]);
  // The indexes follow the order of icons[]: 2 is the cell at 54, 3 the one at 81, the only button
  // made checkable, and 6 the one at 189. Reordering the icons moves these states to other
  // buttons.
  tools[2]->setDown(true);
  tools[3]->SetCheck(true, true);
  tools[6]->setEnabled(false);
  // The small buttons at the right: pin (toggle), minimize, main, close.
  const struct {
    int column, width;
    bool toggle, hover;
  } small[] = {{93, 15, true, false}, {0, 21, false, false}, {45, 21, false, true}, {67, 21, false, false}};
  int sx = 400;
  for (const auto& s : small) {
    auto* b = new CPngButton(&bar);
    b->m_pPng = &Png(212);
    b->SetFrameLayout(s.width, 22, 15, 14, 3);
    b->SetColumn(s.column);
    b->SizeToCell(true);
    b->m_bToggle = s.toggle;
    // The toggle button is also shown checked, so one flag in the table sets both.
    b->m_bChecked = s.toggle;
    b->move(sx, 10);
    SendParentBkgnd(&brush, &bar, b);
    if (s.hover) MoveMouse(b, QPoint(7, 7));
    // The step is fixed and ignores the width column, so the four buttons start at 400, 416, 432
    // and 448.
    sx += 16;
  }
  // Sliders: reading position with the filled row, and volume.
  auto slider = [&](int left, int width, int value, bool filled) {
    auto* s = new CPngClodSliderCtrl(&bar);
    s->m_pPng = &Png(213);
    s->setGeometry(left, 44, width, 20);
    s->SetRange(0, 100);
    s->SetChannelSource(2, 5, 1, 5, 2, 5);
    s->SetThumbSource(17, 2, 9, 9);
    s->m_nMargin = 4;
    if (filled) s->m_nFilledY = 8;
    SendParentBkgnd(&brush, &bar, s);
    // Set after the range, so that 42 and 75 are positions between 0 and 100.
    s->SetValue(value);
    return s;
  };
  // Covers x 10 to 260, so the percent label can start at 262.
  slider(10, 250, 42, true);
  auto* percent = new CTranspStaticText(&bar);
  percent->setGeometry(262, 47, 40, 14);
  percent->PrepareGraphics();
  // A literal, not read from the slider; it has to be changed together with the 42 above.
  percent->SetText(QStringLiteral("42 %"));
  percent->SetTextColor(RGB(255, 255, 255));
  percent->SetAlignment(2);
  SendParentBkgnd(&brush, &bar, percent);
  auto* speaker = new CTranspStaticText(&bar);
  speaker->m_pImage = &Png(214);
  speaker->move(318, 46);
  speaker->PrepareGraphics();
  speaker->SizeToCell(true);
  SendParentBkgnd(&brush, &bar, speaker);
  slider(338, 120, 75, false);
  auto* name = new CTranspStaticText(&bar);
  // Ends at y 44, exactly where the volume slider below it begins.
  name->setGeometry(400, 30, 64, 14);
  name->PrepareGraphics();
  name->SetText(QStringLiteral("notes.txt"));
  name->SetTextColor(RGB(255, 255, 255));
  name->SetAlignment(0);
  SendParentBkgnd(&brush, &bar, name);
  return GrabShown(bar);
}

// One image-strip button per state and mode, labelled.
QImage StripButtonsShot(bool keyed) {
  CGradDialog d(100, nullptr);
  d.setAttribute(Qt::WA_DontShowOnScreen);
  d.MakeChild();
  d.resize(560, 150);
  d.EnsureInitialized();
  // A colour-keyed strip: the tab-close cells over magenta.
  static QImage keyedStrip = [] {
    // Colour-keyed strips have hard edges: every pixel is a colour or the key.
    const QImage src = Png(510).convertToFormat(QImage::Format_ARGB32);
    QImage img(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
      for (int x = 0; x < src.width(); ++x) {
        const QRgb px = src.pixel(x, y);
        // Alpha 109 becomes the magenta key, while alpha 110 keeps its red, green and blue and is
        // made fully opaque. No blended shade of magenta can arise that a key test would miss.
        img.setPixel(x, y, qAlpha(px) < 110 ? qRgb(255, 0, 255) : (px | 0xFF000000));
      }
    return img;
  }();
  struct Pose {
    const char* label;
    bool hover, down, enabled, toggle, checked;
  } poses[] = {
      {"normal", false, false, true, false, false},  {"hot", true, false, true, false, false},
      {"pressed", true, true, true, false, false},   {"disabled", false, false, false, false, false},
      {"toggle on", false, false, true, true, true}, {"toggle on, hot", true, false, true, true, true}};
  int x = 12;
  for (const Pose& pose : poses) {
    // CPngButton derives from CBmpButton, so b is a CBmpButton pointer in both cases. The downcast
    // below is valid because it runs only when keyed is false and a CPngButton was made.
    auto* b = keyed ? new CBmpButton(&d) : new CPngButton(&d);
    if (keyed)
      b->m_pImage = &keyedStrip;
    else
      static_cast<CPngButton*>(b)->m_pPng = &Png(510);
    b->SetFrameLayout(14, 14, 14, 14, 3);
    b->SetColumn(0);
    b->SizeToCell(true);
    b->move(x + 30, 40);
    b->m_bToggle = pose.toggle;
    b->m_bChecked = pose.checked;
    b->setEnabled(pose.enabled);
    d.SendParentBkgndTo(b);
    // The point is the middle of a 14 x 14 cell. Hover comes before setDown, so the pressed pose
    // is hot and down together.
    if (pose.hover) MoveMouse(b, QPoint(7, 7));
    if (pose.down) b->setDown(true);
    auto* label = new QLabel(QString::fromUtf8(pose.label), &d);
    label->setGeometry(x - 4, 64, 90, 16);
    label->setAlignment(Qt::AlignHCenter);
    // Six poses from x 12 put the last label at 458 to 548, inside the dialog's 560; a seventh
    // would need a wider dialog.
    x += 90;
  }
  // Without a picture: a plain push button with its text.
  auto* plain = new CPngButton(&d);
  plain->setText(QStringLiteral("No picture"));
  plain->setGeometry(12, 100, 110, 26);
  return GrabShown(d);
}

QImage StyledButtonsShot() {
  CGradDialog d(100, nullptr);
  d.setAttribute(Qt::WA_DontShowOnScreen);
  d.SetWindowStyle(WS_CAPTION | WS_SYSMENU);
  d.setWindowTitle(QStringLiteral("Options"));
  d.resize(520, 250);
  d.EnsureInitialized();
  // This dialog has a caption, so the children are placed from the client rectangle and not from
  // the widget's corner.
  const Rect c = d.ClientRect();
  // Styled image buttons with the help icon of the menu strip.
  const QImage help = Png(248).copy(27 * 16, 0, 16, 16);
  struct Pose {
    const char* text;
    bool hover, down, enabled, def;
  } poses[] = {{"Help", false, false, true, false}, {"Help", true, false, true, false},
               {"Help", true, true, true, false},   {"Help", false, false, false, false},
               {"OK", false, false, true, true},    {"", false, false, true, false}};
  int x = c.left + 12;
  for (const Pose& pose : poses) {
    auto* b = new CImageButtonWithStyle(&d);
    b->SetIcon(QIcon(QPixmap::fromImage(help)));
    b->setText(QString::fromUtf8(pose.text));
    // The pose with empty text keeps the default alignment and gets a width of 28 instead of 76,
    // to show a picture alone.
    if (*pose.text) b->SetButtonStyle(BS_LEFT);
    b->setEnabled(pose.enabled);
    b->SetDefault(pose.def);
    const int w = *pose.text ? 76 : 28;
    b->setGeometry(x, c.top + 14, w, 28);
    if (pose.hover) Enter(b);
    if (pose.down) b->setDown(true);
    x += w + 8;
  }
  // Hyperlinks: plain, under the mouse, always underlined, disabled, fitted.
  auto link = [&](const char* text, int y, int flags, bool hover, bool enabled, int width, int lines) {
    auto* h = new CHyperlinkStatic(&d);
    h->setText(QString::fromUtf8(text));
    h->setGeometry(c.left + 14, y, width, 18);
    if (lines > 1) h->SetFit(true, lines);
    h->setEnabled(enabled);
    // Called once text, place, fit and enabled state are set; the hover follows it.
    h->Init(flags);
    if (hover) Enter(h);
    return h;
  };
  link("Visit the add-ons page", c.top + 60, 0, false, true, 220, 1);
  link("Visit the add-ons page (mouse over it)", c.top + 82, 0, true, true, 300, 1);
  link("Always underlined", c.top + 104, kLinkAlwaysUnderlined, false, true, 220, 1);
  link("A disabled link", c.top + 126, 0, false, false, 220, 1);
  link(
      "A link whose text needs three lines in its narrow place is fitted to two lines and ends in an "
      "ellipsis",
      c.top + 150, 0, false, true, 240, 2);
  d.show();
  Settle();
  // The dialog is never put on the screen, so activation is sent by hand to have it drawn as the
  // active window. The second Settle comes before the grab so that repaints caused by it can run.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&d, &activate);
  Settle();
  const QImage image = d.grab().toImage();
  d.hide();
  return OnBackdrop(image);
}

// Tool buttons with captions on a dark bar (the buttons bar's look).
QImage CaptionedToolsShot() {
  DarkBar bar;
  bar.setAttribute(Qt::WA_DontShowOnScreen);
  bar.resize(330, 66);
  const QBrush brush = bar.Background();
  const struct {
    int icon;
    const char* text;
  } buttons[] = {{81, "Read"}, {135, "Stop"}, {27, "Back"}, {189, "Forward"}, {0, "Menu"}};
  int x = 8;
  int i = 0;
  for (const auto& spec : buttons) {
    auto* b = new CToolButton(&bar);
    b->m_pImage = &Png(511);
    b->m_nIconX = spec.icon;
    b->m_nIconWidth = b->m_nIconHeight = 23;
    b->setText(QString::fromUtf8(spec.text));
    b->m_clrHighlightText = RGB(255, 230, 140);
    b->move(x, 6);
    b->SizeToContent();
    // Short captions are widened to 56 pixels and longer ones keep their fitted width. With five
    // buttons at 56 and gaps of 4, the row runs from 8 to 304 in a bar of 330.
    b->resize(std::max(b->width(), 56), b->height());
    SendParentBkgnd(&brush, &bar, b);
    // Counts along the table: 1 is "Stop", shown hot, and 2 is "Back", shown pressed.
    if (i == 1) Enter(b);
    if (i == 2) b->setDown(true);
    x += b->width() + 4;
    ++i;
  }
  return GrabShown(bar);
}

// Sliders in the application's style: the settings slider with its detent
// (-10 .. 10) at 0 and at 4, and a plain one.
QImage SystemSlidersShot() {
  CGradDialog d(100, nullptr);
  d.setAttribute(Qt::WA_DontShowOnScreen);
  d.MakeChild();
  d.resize(460, 120);
  d.EnsureInitialized();
  auto add = [&](int y, int value, bool detent, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), &d);
    label->setGeometry(12, y, 150, 20);
    auto* s = new CClodSliderCtrl(&d);
    s->setGeometry(170, y, 216, 24);
    s->m_bDetent = detent;
    s->SetRange(detent ? -10 : 0, detent ? 10 : 100);
    // Runs after SetRange, so the detent is worked out with -10 to 10 in place, where 0 is the
    // middle.
    if (detent) s->UpdateDetent();
    s->SetValue(value);
    // Read after SetValue, so the label shows the slider's own text for this value. It is a copy
    // made once and doesn't follow later changes.
    auto* shown = new QLabel(s->OnToolTipNeedText(), &d);
    shown->setGeometry(394, y, 50, 20);
    return s;
  };
  add(12, 0, true, "Speed (detent), 0:");
  add(46, 4, true, "Speed (detent), 4:");
  add(80, 65, false, "Volume, 65:");
  return GrabShown(d);
}

}  // namespace

// Lists name, description and function for each shot; nothing is painted until the caller runs the
// function. The two strip entries share StripButtonsShot and wrap it in lambdas to choose the kind
// of picture.
std::vector<Shot> ButtonShots() {
  return {
      {QStringLiteral("compact-bar"),
       QStringLiteral(
           "Compact window bar: tool buttons (hot, pressed, checked, disabled), PNG buttons, picture "
           "sliders with the filled row, transparent labels"),
       CompactShot},
      {QStringLiteral("tool-buttons-captions"),
       QStringLiteral("Tool buttons with captions: normal, hot, pressed"), CaptionedToolsShot},
      {QStringLiteral("png-buttons"), QStringLiteral("PNG image-strip buttons in every state"),
       [] { return StripButtonsShot(false); }},
      {QStringLiteral("bmp-buttons"), QStringLiteral("Colour-keyed image-strip buttons in every state"),
       [] { return StripButtonsShot(true); }},
      {QStringLiteral("styled-buttons-links"),
       QStringLiteral("Image buttons with style (normal, hot, pressed, disabled, default) and hyperlinks"),
       StyledButtonsShot},
      {QStringLiteral("sliders-system"),
       QStringLiteral("Sliders without pictures: the detent slider and a plain one"), SystemSlidersShot},
  };
}

}  // namespace gallery
