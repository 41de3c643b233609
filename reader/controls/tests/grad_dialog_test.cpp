// The gradient dialog: caption buttons by window style, their clicks and
// notification 5347, hit testing, the caption text, the background pattern
// and the parent-background protocol; its look on the message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "platform/message_box.h"
#include "platform/testing/scratch.h"
#include "platform/ui/ui_thread.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

namespace {

// A dialog of a given style, shown offscreen at a fixed size.
struct ShownGradDialog {
  CGradDialog d{100, nullptr};
  MessageLog* log;
  ShownGradDialog(DWORD style, DWORD exStyle = 0) {
    test::StagedPack();
    d.SetWindowStyle(style, exStyle);
    d.resize(300, 200);
    d.setWindowTitle(QStringLiteral("Settings"));
    log = new MessageLog(&d);
    d.show();
    test::Drain();
  }
  QPoint Centre(int id) {
    const Rect r = d.CaptionButton(id).GetRect();
    return QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
  }
};

constexpr DWORD kDialog = WS_CAPTION | WS_SYSMENU;

}  // namespace

TEST(GradDialog, CaptionButtonsFollowTheWindowStyle) {
  struct Case {
    DWORD style, exStyle;
    bool maxVisible, minVisible, maxEnabled;
    int closeWidth;
  } cases[] = {
      {kDialog | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, true, true, true, 26},
      {kDialog | WS_MINIMIZEBOX, 0, true, true, false, 26},  // maximize shown greyed
      {kDialog, 0, false, false, true, 26},                  // only the close button
      {kDialog | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_TOOLWINDOW, false, false, true, 14},
  };
  for (const Case& c : cases) {
    ShownGradDialog dlg(c.style, c.exStyle);
    SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << c.exStyle);
    EXPECT_EQ(dlg.d.CaptionButton(kCaptionMaximize).IsVisible(), c.maxVisible);
    EXPECT_EQ(dlg.d.CaptionButton(kCaptionMinimize).IsVisible(), c.minVisible);
    EXPECT_EQ(dlg.d.CaptionButton(kCaptionMaximize).IsEnabled(), c.maxEnabled);
    const Rect close = dlg.d.CaptionButton(kCaptionClose).GetRect();
    EXPECT_EQ(close.Width(), c.closeWidth);
    // Close: 3 pixels from the caption's right edge, centred in the caption
    // (top frame included).
    const WindowFrame f = dlg.d.Frame();
    EXPECT_EQ(close.right, 300 - 3);
    EXPECT_EQ(close.top, (f.CaptionRect(false).Height() - close.Height()) / 2);
    if (c.maxVisible) {
      EXPECT_EQ(dlg.d.CaptionButton(kCaptionMaximize).GetRect().right, close.left - 3);
      EXPECT_EQ(dlg.d.CaptionButton(kCaptionMinimize).GetRect().right, close.left - 3 - 29);
    }
    // A greyed maximize draws from the disabled column.
    if (c.maxVisible && !c.maxEnabled) {
      EXPECT_EQ(dlg.d.CaptionButton(kCaptionMaximize).SourceCell().left, 135);
    }
  }
}

TEST(GradDialog, ReleasingInsideAPressedButtonSendsItsIdOnly) {
  ShownGradDialog dlg(kDialog | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  const QPoint max = dlg.Centre(kCaptionMaximize);
  // Pressed, then released outside: nothing.
  QTest::mouseMove(&dlg.d, max);
  QTest::mousePress(&dlg.d, Qt::LeftButton, {}, max);
  EXPECT_EQ(dlg.d.CaptionButton(kCaptionMaximize).CellState(), 1);
  QTest::mouseMove(&dlg.d, QPoint(150, 100));  // into the client area: the caption lets go
  QTest::mouseRelease(&dlg.d, Qt::LeftButton, {}, QPoint(150, 100));
  EXPECT_TRUE(dlg.log->Of(UWM_CAPTIONBUTTON).empty());
  EXPECT_FALSE(dlg.d.CaptionButton(kCaptionMaximize).IsPressed());
  // Pressed and released inside: 5347 with the id; the dialog maximises and
  // shows the restore picture.
  QTest::mouseMove(&dlg.d, max);
  QTest::mousePress(&dlg.d, Qt::LeftButton, {}, max);
  QTest::mouseRelease(&dlg.d, Qt::LeftButton, {}, max);
  ASSERT_EQ(dlg.log->Of(UWM_CAPTIONBUTTON).size(), 1u);
  EXPECT_EQ(dlg.log->Of(UWM_CAPTIONBUTTON)[0].wParam, static_cast<WPARAM>(kCaptionMaximize));
  test::Drain();
  EXPECT_TRUE(dlg.d.isMaximized());
  EXPECT_EQ(dlg.d.CaptionButton(kCaptionMaximize).StripX(), 27);
}

TEST(GradDialog, AGreyedMaximizeDoesNotReactAndCloseCloses) {
  ShownGradDialog dlg(kDialog | WS_MINIMIZEBOX);
  const QPoint max = dlg.Centre(kCaptionMaximize);
  QTest::mousePress(&dlg.d, Qt::LeftButton, {}, max);
  QTest::mouseRelease(&dlg.d, Qt::LeftButton, {}, max);
  EXPECT_TRUE(dlg.log->Of(UWM_CAPTIONBUTTON).empty());
  const QPoint close = dlg.Centre(kCaptionClose);
  QTest::mousePress(&dlg.d, Qt::LeftButton, {}, close);
  QTest::mouseRelease(&dlg.d, Qt::LeftButton, {}, close);
  test::Drain();
  EXPECT_FALSE(dlg.d.isVisible());
  EXPECT_EQ(dlg.d.result(), 2);  // closing cancels
}

TEST(GradDialog, HitTesting) {
  ShownGradDialog dlg(kDialog | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME);
  const QPoint close = dlg.Centre(kCaptionClose), max = dlg.Centre(kCaptionMaximize),
               min = dlg.Centre(kCaptionMinimize);
  EXPECT_EQ(dlg.d.HitTest(close.x(), close.y()), kHitCloseButton);
  EXPECT_EQ(dlg.d.HitTest(max.x(), max.y()), kHitMaxButton);
  EXPECT_EQ(dlg.d.HitTest(min.x(), min.y()), kHitMinButton);
  EXPECT_EQ(dlg.d.HitTest(60, 12), HTCAPTION);  // the title: drags the window
  EXPECT_EQ(dlg.d.HitTest(150, 100), HTCLIENT);
  EXPECT_EQ(dlg.d.HitTest(1, 100), HTLEFT);
  EXPECT_EQ(dlg.d.HitTest(298, 198), HTBOTTOMRIGHT);
  EXPECT_EQ(dlg.d.HitTest(400, 100), HTNOWHERE);
}

TEST(GradDialog, TheCaptionShowsTheTitleAndRepaintsWhenItChanges) {
  ShownGradDialog dlg(kDialog);
  EXPECT_EQ(dlg.d.CaptionText(), u"Settings");
  dlg.d.setWindowTitle(QStringLiteral("Voices"));
  EXPECT_EQ(dlg.d.CaptionText(), u"Voices");
  // Painted: the caption's upper band from its first colour, the frame in
  // the lower band's last colour, white text in the caption.
  const QImage shot = test::Render(&dlg.d);
  const auto colours = CaptionColours(dlg.d.IsActiveCaption());
  EXPECT_EQ(FromQColor(shot.pixelColor(5, 0)), colours[0]);
  EXPECT_EQ(FromQColor(shot.pixelColor(1, 100)), colours[3]);
  bool white = false;
  for (int x = 10; x < 60 && !white; ++x)
    for (int y = 6; y < 24 && !white; ++y) white = shot.pixelColor(x, y) == QColor(255, 255, 255);
  EXPECT_TRUE(white);
}

TEST(GradDialog, CaptionButtonVisibilityOnlyTakesHideAndShow) {
  CCaptionButton b(kCaptionClose);
  b.SetVisible(3);
  EXPECT_TRUE(b.IsVisible());
  b.SetVisible(0);
  EXPECT_FALSE(b.IsVisible());
  b.SetVisible(1);
  EXPECT_FALSE(b.IsVisible());
  b.SetVisible(5);
  EXPECT_TRUE(b.IsVisible());
  // Cell rows: 0 idle or disabled, 1 hovered and pressed, 2 hovered.
  b.SetStrip(54, 27, 17, 26, 16, -1);
  b.MoveTo(10, 5);
  b.OnMouseMove(15, 10);
  EXPECT_EQ(b.SourceCell(), Rect(54, 34, 80, 50));
  b.OnButtonDown(15, 10);
  EXPECT_EQ(b.SourceCell(), Rect(54, 17, 80, 33));
  EXPECT_TRUE(b.OnButtonUp(15, 10));
  b.SetEnabled(false);
  b.OnButtonDown(15, 10);
  EXPECT_FALSE(b.OnButtonUp(15, 10));
}

TEST(GradDialog, TheBackgroundPatternIsRebuiltOnlyForANewNonEmptySize) {
  CGradientBrush brush;
  brush.SetGradient(Rect(0, 0, 200, 100), 0xEBEBEB, 0xC7C7C7);
  EXPECT_EQ(brush.BuildCount(), 1);
  brush.Resize(Rect(0, 0, 200, 100));
  brush.Resize(Rect(0, 0, 0, 0));
  EXPECT_EQ(brush.BuildCount(), 1);
  brush.Resize(Rect(0, 0, 250, 100));
  EXPECT_EQ(brush.BuildCount(), 2);
  // One row as wide as the rectangle, left to right.
  const QImage row = brush.Brush().textureImage();
  ASSERT_EQ(row.width(), 250);
  EXPECT_EQ(row.height(), 1);
  EXPECT_EQ(FromQColor(row.pixelColor(0, 0)), 0xEBEBEBu);
  EXPECT_NEAR(row.pixelColor(249, 0).red(), 0xC7, 1);
  EXPECT_EQ(brush.Vertex(0)[0], 0xEB * 65280 / 255);
}

TEST(GradDialog, ChildrenContinueTheParentsBackground) {
  ShownGradDialog dlg(kDialog);
  dlg.d.resize(400, 300);
  test::Drain();
  // A skinned child records what message 1104 brings and fills with it.
  struct Child : QWidget {
    using QWidget::QWidget;
    CParentBkgnd bk;
    bool event(QEvent* e) override {
      if (e->type() == MessageEvent::EventType() && bk.OnMessage(*static_cast<MessageEvent*>(e))) return true;
      return QWidget::event(e);
    }
  } child(&dlg.d);
  child.setGeometry(150, 80, 60, 30);
  dlg.d.SendParentBkgndTo(&child);
  ASSERT_TRUE(child.bk.IsSet());
  const Rect client = dlg.d.ClientRect();
  EXPECT_EQ(child.bk.offset, Rect(150 - client.left, 80 - client.top, 210 - client.left, 110 - client.top));
  QImage own(60, 30, QImage::Format_ARGB32);
  QPainter p(&own);
  EXPECT_TRUE(child.bk.Fill(p, Rect(0, 0, 60, 30)));
  p.end();
  child.hide();
  const QImage whole = test::Render(&dlg.d);
  for (int x : {0, 30, 59}) EXPECT_EQ(own.pixelColor(x, 10), whole.pixelColor(150 + x, 90)) << x;
  CParentBkgnd none;
  QPainter q(&own);
  EXPECT_FALSE(none.Fill(q, Rect(0, 0, 5, 5)));
}

TEST(GradDialog, MessageBoxesAreAnsweredHeadlessly) {
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "4711:cancel,*:ok");
  EXPECT_EQ(ShowExMsgBox(606, 4711, nullptr), plat::IDCANCEL);
  EXPECT_EQ(ShowExMsgBox(606, 260, nullptr), plat::IDOK);
  CExMsgBox box(u"Caption", u"A message", nullptr);
  box.EnsureInitialized();
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Caption"));
  auto* text = qobject_cast<QLabel*>(FindCtl(&box, CExMsgBox::kMessageControl));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("A message"));
}

// A message box of Qt's, dressed through the interface thread's hook as the
// reader dresses its boxes, looks as the gradient dialogs do: no frame of
// the window manager, the dark caption with its title and close button
// above the message, the grey gradient behind it; the caption's close button
// answers as the box's escape does.
TEST(GradDialog, MessageBoxesWearTheGradientDialogsLook) {
  test::StagedPack();
  plat::ui::SetMessageBoxDresser([](QDialog& box) { SkinAsGradDialog(&box); });
  struct Seen {
    bool frameless = false;
    QColor caption, client;
    int messageTop = -1, captionBottom = 0;
    bool white = false;
  } seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    test::Drain();
    seen.frameless = box->windowFlags() & Qt::FramelessWindowHint;
    const QImage shot = test::Render(box);
    seen.caption = shot.pixelColor(box->width() / 2, 1);
    WindowFrame f;
    f.width = box->width();
    f.height = box->height();
    seen.captionBottom = f.CaptionRect(false).bottom;
    seen.client = shot.pixelColor(f.ClientRect().left + 1, box->height() - f.FrameY() - 2);
    for (int x = 10; x < 80 && !seen.white; ++x)
      for (int y = 6; y < 24 && !seen.white; ++y) seen.white = shot.pixelColor(x, y) == QColor(255, 255, 255);
    for (QLabel* l : box->findChildren<QLabel*>())
      if (l->text() == QStringLiteral("Ala ma kota.")) seen.messageTop = l->mapTo(box, QPoint(0, 0)).y();
    // The caption's close button closes the box.
    const Rect r = f.CaptionRect(false);
    const QPoint close(r.right - 3 - 13, r.top + r.Height() / 2);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, close);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, close);
  });
  const int answer = plat::ui::ShowQtMessageBoxHere(
      {nullptr, u"Ala ma kota.", u"Lectavo", plat::MB_YESNO | plat::MB_ICONQUESTION, 0});
  plat::ui::SetMessageBoxDresser({});
  EXPECT_EQ(answer, plat::IDNO) << "closed as its escape button answers";
  EXPECT_TRUE(seen.frameless);
  EXPECT_LE(seen.caption.lightness(), 160) << "the dark caption";
  EXPECT_TRUE(seen.white) << "the title in white";
  EXPECT_GE(seen.messageTop, seen.captionBottom) << "the message under the caption";
  const auto grey = seen.client;
  EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue() && grey.red() > 190)
      << "the gradient behind the message: " << grey.name().toStdString();
}
