// The host window on a private X desktop (Xvfb with a window manager): the sample page of the
// resource libraries in English, Polish and Japanese, driven by real clicks; hit tests against the
// boxes the page shows; pictures of the screen in build/shots/center/.
#include "center/ui/window/html_host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "center/app/framework/locales.h"
#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "center/ui/behaviors/dom.h"
#include "center/ui/behaviors/selects_popups.h"
#include "center/ui/forms/resource_page_window.h"
#include "center/ui/resource_manager.h"
#include "center/ui/tests/page_on_desktop.h"
#include "center/ui/tests/staged_resources.h"
#include "platform/testing/shots.h"
#include "platform/testing/x_desktop_app.h"

// On a real X display Qt asks the session bus, and libdbus keeps a buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace center {
namespace {

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("center_host_window_tests"));
using plat::test::XDesktopApplication;

// The sample page's form: "res:" addresses come from the resource manager (the language library,
// then the neutral one); a resource it does not have is discarded. Elements with a "tr" attribute
// show that phrase.
class SampleForm : public HtmlHostWindow {
 public:
  explicit SampleForm(IResourceManager& resources) : resources_(resources) {}

  uintptr_t onLoadData(NMHL_LOAD_DATA* record) override {
    ++requests;
    const ResourceAddress address = ParseResourceAddress(record->uri ? record->uri : u"");
    if (address.kind != ResourceAddress::Kind::kResource || !address.library.empty()) {
      return HtmlHostWindow::onLoadData(record);
    }
    try {
      const MemoryView bytes = resources_.resource(address.type, address.name);
      std::u16string answered = record->uri;
      if (ToLowerCopy(std::u16string_view(answered).substr(0, 4)) == u"res:") answered.erase(0, 4);
      HTMLayoutDataReady(record->hdr.view, answered.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
      return LOAD_OK;
    } catch (const ResourceException&) {
      return LOAD_DISCARD;
    }
  }

  void show(const std::u16string& page) {
    loadHtmlResource(page, resources_.neutralModule().get());
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(view(), &root);
    HTMLayoutVisitElements(
        root, nullptr, "tr", nullptr,
        [](HELEMENT he, void* param) -> int {
          const char16_t* phrase = nullptr;
          HTMLayoutGetAttributeByName(he, "tr", &phrase);
          const std::u16string text = static_cast<IResourceManager*>(param)->translate(phrase ? phrase : u"");
          HTMLayoutSetElementInnerText16(he, text.c_str(), static_cast<unsigned>(text.size()));
          return 0;
        },
        &resources_, 0);
  }

  HELEMENT byId(const char16_t* id) { return test::PageElement(view(), id); }
  HL_RECT box(const char16_t* id) { return test::PageBox(view(), id); }
  unsigned state(const char16_t* id) { return test::PageState(view(), id); }

  int requests = 0;

 private:
  IResourceManager& resources_;
};

using test::Language;

class HostWindow : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    desktop_ = XDesktopApplication::Desktop();
    if (!desktop_) GTEST_SKIP() << XDesktopApplication::Why();
    test::SelectStagedLanguage(resources_, GetParam().langId);
    if (HasFatalFailure()) return;
  }
  // Clicks the middle of the element's box on the screen.
  void click(auto& form, const char16_t* id) {
    ASSERT_TRUE(test::ClickPageElement(*desktop_, form, form.view(), id));
  }
  static QColor at(const QImage& image, const HL_RECT& r, int dx = 3, int dy = 3) {
    return image.pixelColor(r.left + dx, r.top + dy);
  }
  // Pixels of the box unlike its corner: the ink of its text or picture.
  static int ink(const QImage& image, const HL_RECT& r) {
    const QColor ground = image.pixelColor(r.left + 1, r.top + 1);
    int n = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x)
        if (image.pixelColor(x, y) != ground) ++n;
    return n;
  }
  std::string shot(const char* what) {
    return std::string(LECTAVO_SHOTS) + "/center/host-" + what + "-" + GetParam().code + ".png";
  }

  LocaleRegistry locales_;
  ResourceManager resources_;
  plat::test::XDesktop* desktop_ = nullptr;
};

TEST_P(HostWindow, TheSamplePageFollowsClicksAndEventsAndShowsItsPicturesAndTexts) {
  const size_t usesBefore = HTMLayoutUsesHeld();
  {
    SampleForm form(resources_);
    form.setWindowTitle(QString::fromStdU16String(resources_.translate(u"Common.KalemoRerizadOdizuz")));
    form.resize(712, 485);
    form.show(u"SamplePage");
    form.QWidget::show();
    // Openbox names itself on the root window a moment before it manages windows; a window
    // mapped in that moment stays unmanaged and unexposed, so it is shown once more.
    if (!plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }, 3000)) {
      form.hide();
      form.QWidget::show();
    }
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }))
        << "window manager state " << desktop_->WmState(form.winId());
    // The window manager places and activates the window after it shows; clicks wait for that.
    plat::test::SettleUntil([&] { return form.isActiveWindow(); }, 5000);
    QApplication::processEvents();

    // The page as loaded: the first tab and the default item are current and expanded.
    EXPECT_TRUE(form.state(u"tab-products") & STATE_CURRENT);
    EXPECT_TRUE(form.state(u"item-reader") & STATE_EXPANDED);
    EXPECT_TRUE(form.state(u"item-center") & STATE_COLLAPSED);
    QImage first = form.grab().toImage();
    EXPECT_EQ(at(first, form.box(u"tab-products")), QColor("#ffffff"));
    EXPECT_EQ(at(first, form.box(u"tab-voices")), QColor("#dde5f1"));
    EXPECT_GT(ink(first, form.box(u"title")), 40) << "the translated title is drawn";

    // The picture of the first caption comes from the resource library: green ink in its box.
    HELEMENT caption = nullptr;
    HTMLayoutGetNthChild(form.byId(u"item-reader"), 0, &caption);
    HELEMENT icon = nullptr;
    HTMLayoutGetNthChild(caption, 0, &icon);
    HL_RECT iconBox{};
    HTMLayoutGetElementLocation(icon, &iconBox, ROOT_RELATIVE | BORDER_BOX);
    int green = 0;
    for (int y = iconBox.top; y < iconBox.bottom; ++y)
      for (int x = iconBox.left; x < iconBox.right; ++x) {
        const QColor c = first.pixelColor(x, y);
        if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) ++green;
      }
    EXPECT_GT(green, 10) << "the OkSign picture is drawn";

    // Hit tests find the elements where the page shows them.
    for (const char16_t* id : {u"tab-products", u"tab-voices", u"item-center", u"title"}) {
      const HL_RECT r = form.box(id);
      HELEMENT hit = nullptr;
      HTMLayoutFindElement(form.view(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, &hit);
      htmlayout::dom::element e = hit;
      EXPECT_TRUE(e.is_inside(form.byId(id))) << ToNarrow(id, TextEncoding::kUtf8);
    }

    // A click on the second item's caption expands it; its caption takes the current look.
    click(form, u"item-center");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"item-center") & STATE_EXPANDED; }));
    EXPECT_TRUE(form.state(u"item-center") & STATE_CURRENT);
    EXPECT_TRUE(form.state(u"item-reader") & STATE_COLLAPSED);
    QApplication::processEvents();
    QImage expanded = form.grab().toImage();
    EXPECT_EQ(at(expanded, form.box(u"item-center"), 4, 4), QColor("#2f6fc4"));
    std::string why;
    EXPECT_TRUE(desktop_->Shot(shot("list"), &why)) << why;

    // A click on the second tab shows its panel.
    click(form, u"tab-voices");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"panel-voices") & STATE_EXPANDED; }));
    EXPECT_TRUE(form.state(u"tab-voices") & STATE_CURRENT);
    EXPECT_FALSE(form.state(u"panel-products") & STATE_EXPANDED);
    QApplication::processEvents();
    QImage voices = form.grab().toImage();
    EXPECT_EQ(at(voices, form.box(u"tab-voices")), QColor("#ffffff"));
    EXPECT_GT(ink(voices, form.box(u"panel-voices")), 200) << "the flags and the text show";
    EXPECT_TRUE(desktop_->Shot(shot("tabs"), &why)) << why;

    // The activate-child event from the first tab, as its access key sends it, switches back.
    HTMLayoutPostEvent(form.byId(u"tabs"), ACTIVATE_CHILD, form.byId(u"tab-products"), 0);
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"panel-products") & STATE_EXPANDED; }));
    EXPECT_FALSE(form.state(u"panel-voices") & STATE_EXPANDED);
  }
  EXPECT_EQ(HTMLayoutUsesHeld(), usesBefore) << "an element handle was used and never released";
}

// The developers' gallery as the program shows it (its own window, whose pictures and texts come
// from the resource libraries), with the page's elements at hand.
class GalleryForm : public GalleryWindow {
 public:
  using GalleryWindow::GalleryWindow;
  HELEMENT byId(const char16_t* id) { return test::PageElement(view(), id); }
  HL_RECT box(const char16_t* id) { return test::PageBox(view(), id); }
  unsigned state(const char16_t* id) { return test::PageState(view(), id); }
};

// The developers' gallery page in its language, driven by real clicks, drags and typing; a picture
// after each step, as the screen shows it and at 200 %.
class Gallery : public HostWindow {
 protected:
  void drag(auto& form, const char16_t* id, int dx, int dy) {
    const HL_RECT r = form.box(id);
    const QPoint at = form.mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_TRUE(desktop_->Drag(at.x(), at.y(), at.x() + dx, at.y() + dy));
  }
  // Clicks a point of the element's box, `dx` from its left edge, in its middle row.
  void clickAt(auto& form, const char16_t* id, int dx) {
    const HL_RECT r = form.box(id);
    const QPoint at = form.mapToGlobal(QPoint(r.left + dx, (r.top + r.bottom) / 2));
    ASSERT_TRUE(desktop_->Click(at.x(), at.y()));
  }
  void pictures(auto& form, const char* what) {
    QApplication::processEvents();
    const std::string base = std::string(LECTAVO_SHOTS) + "/center/gallery-" + what;
    std::string why;
    EXPECT_TRUE(desktop_->Shot(base + "-" + GetParam().code + ".png", &why)) << why;
    EXPECT_TRUE(plat::test::SavePicture(plat::test::DoubleSizePicture(form),
                                        base + "-200-" + GetParam().code + ".png"));
  }
  std::u16string attribute(auto& form, const char16_t* id, const char* name) {
    const char16_t* value = nullptr;
    HTMLayoutGetAttributeByName(form.byId(id), name, &value);
    return value ? value : u"";
  }
  std::u16string text(auto& form, const char16_t* id) {
    char16_t* chars = nullptr;
    unsigned length = 0;
    HTMLayoutGetElementInnerText16(form.byId(id), &chars, &length);
    return std::u16string(chars, length);
  }
  // The text of the first cell of a row of the element.
  std::u16string firstCell(auto& form, const char16_t* row) {
    HELEMENT cell = nullptr;
    HTMLayoutGetNthChild(form.byId(row), 0, &cell);
    char16_t* chars = nullptr;
    unsigned length = 0;
    HTMLayoutGetElementInnerText16(cell, &chars, &length);
    return std::u16string(chars, length);
  }
  // A pixel of a colour's hue: unlike white, with the colour's strongest and weakest channels.
  static bool tinted(QColor pixel, QColor colour) {
    const int p[] = {pixel.red(), pixel.green(), pixel.blue()},
              c[] = {colour.red(), colour.green(), colour.blue()};
    const auto strongest = [](const int* v) { return std::max_element(v, v + 3) - v; };
    const auto weakest = [](const int* v) { return std::min_element(v, v + 3) - v; };
    return 765 - p[0] - p[1] - p[2] > 60 && strongest(p) == strongest(c) && weakest(p) == weakest(c);
  }
};

TEST_P(Gallery, EveryBehaviourOfThePageAnswersARealPointerAndTheKeyboard) {
  const size_t usesBefore = HTMLayoutUsesHeld();
  {
    GalleryForm form(resources_);
    form.setWindowTitle("gallery");
    form.resize(kGallerySize);
    // The texts the page's behaviours write, in the page's language, as the program installs them
    // (until the end of the test, however it ends).
    htmlayout::set_phrase_source([&](const std::u16string& phrase) { return resources_.translate(phrase); });
    const std::shared_ptr<void> phrases(nullptr, [](void*) { htmlayout::set_phrase_source(nullptr); });
    ASSERT_TRUE(form.load());
    form.QWidget::show();
    if (!plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }, 3000)) {
      form.hide();
      form.QWidget::show();
    }
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }));
    plat::test::SettleUntil([&] { return form.isActiveWindow(); }, 5000);
    QApplication::processEvents();
    EXPECT_EQ(text(form, u"tab-forms"), resources_.translate(u"Gallery.Tab.Forms"))
        << "the page's texts in its language";

    // A grid row takes the current state from a click.
    EXPECT_TRUE(form.state(u"tab-lists") & STATE_CURRENT);
    click(form, u"row-2");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"row-2") & STATE_CURRENT; }));
    QApplication::processEvents();
    EXPECT_EQ(at(form.grab().toImage(), form.box(u"row-2"), 2, 2), QColor("#2f6fc4"));
    // The virtual grid's scroll bar: its thumb dragged past the end shows the last records and no
    // further; its paging keys, once a row has the focus, page back.
    ASSERT_EQ(firstCell(form, u"virtual-first"), u"row 0, col 0");
    // Two notches of the wheel towards the user move it two records on.
    const HL_RECT grid = form.box(u"virtual-first");
    const QPoint onGrid = form.mapToGlobal(QPoint(grid.left + 20, (grid.top + grid.bottom) / 2));
    ASSERT_TRUE(desktop_->Click(onGrid.x(), onGrid.y(), 5, 2));
    ASSERT_TRUE(plat::test::SettleUntil([&] { return firstCell(form, u"virtual-first") == u"row 2, col 0"; }))
        << ToNarrow(firstCell(form, u"virtual-first"), TextEncoding::kUtf8);
    const HL_RECT bar = form.box(u"virtual-bar");
    const QPoint thumb =
        form.mapToGlobal(QPoint((bar.left + bar.right) / 2, bar.top + (bar.right - bar.left) + 3));
    ASSERT_TRUE(desktop_->Drag(thumb.x(), thumb.y(), thumb.x(), thumb.y() + 400));
    ASSERT_TRUE(plat::test::SettleUntil([&] {
      return firstCell(form, u"virtual-last") == u"row 299, col 0";
    })) << ToNarrow(firstCell(form, u"virtual-last"), TextEncoding::kUtf8);
    EXPECT_EQ(firstCell(form, u"virtual-first"), u"row 297, col 0");
    pictures(form, "lists");
    click(form, u"virtual-first");
    ASSERT_TRUE(desktop_->Keys({"Prior"}));
    ASSERT_TRUE(
        plat::test::SettleUntil([&] { return firstCell(form, u"virtual-first") == u"row 294, col 0"; }));
    ASSERT_TRUE(desktop_->Keys({"End"}));
    ASSERT_TRUE(
        plat::test::SettleUntil([&] { return firstCell(form, u"virtual-first") == u"row 297, col 0"; }));
    // Paging and stepping on at the end shows nothing past the last record: a page back from there
    // is a page back from the end (the keys come in order, so the page back shows what they left).
    ASSERT_TRUE(desktop_->Keys({"Next", "Down", "Prior"}));
    EXPECT_TRUE(plat::test::SettleUntil([&] {
      return firstCell(form, u"virtual-first") == u"row 294, col 0";
    })) << "nothing past the last record: "
        << ToNarrow(firstCell(form, u"virtual-first"), TextEncoding::kUtf8);

    // The second tab: its text fields show their text and take typing, Polish letters too.
    click(form, u"tab-forms");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"panel-forms") & STATE_EXPANDED; }));
    QApplication::processEvents();
    const int emptyInk = ink(form.grab().toImage(), form.box(u"who-to"));
    EXPECT_GT(ink(form.grab().toImage(), form.box(u"who")), emptyInk + 40) << "the value of the field shows";
    clickAt(form, u"who", form.box(u"who").right - form.box(u"who").left - 3);
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"who") & STATE_FOCUS; }));
    ASSERT_TRUE(desktop_->Type(" zażółć"));
    ASSERT_TRUE(plat::test::SettleUntil([&] { return attribute(form, u"who", "value") == u"Anna zażółć"; }))
        << ToNarrow(attribute(form, u"who", "value"), TextEncoding::kUtf8);
    ASSERT_TRUE(desktop_->Keys({"BackSpace", "Home", "Delete", "End", "Left", "BackSpace"}));
    ASSERT_TRUE(plat::test::SettleUntil([&] { return attribute(form, u"who", "value") == u"nna zażł"; }))
        << ToNarrow(attribute(form, u"who", "value"), TextEncoding::kUtf8);
    click(form, u"notes");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"notes") & STATE_FOCUS; }));
    ASSERT_TRUE(desktop_->Keys({"End", "Return"}));
    ASSERT_TRUE(desktop_->Type("Łódź"));
    const std::u16string note = resources_.translate(u"Gallery.Form.Notes") + u"\nŁódź";
    ASSERT_TRUE(plat::test::SettleUntil([&] { return text(form, u"notes") == note; }))
        << ToNarrow(text(form, u"notes"), TextEncoding::kUtf8);
    QApplication::processEvents();
    // The caret: a line of the text's colour in the focused field, after its text.
    EXPECT_GT(ink(form.grab().toImage(), form.box(u"notes")), 60);
    // The declarative action copies one field's value into the other.
    click(form, u"copy");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return attribute(form, u"who-to", "value") == u"copied"; }));
    // The check-mark caption toggles from a click on its icon, not on its text.
    // The clicks come in order: had the one on the text turned it off, the one on the icon would
    // turn it on again.
    ASSERT_EQ(attribute(form, u"check-1", "check"), u"on");
    clickAt(form, u"check-1-caption", 40);
    clickAt(form, u"check-1-caption", 6);
    ASSERT_TRUE(plat::test::SettleUntil([&] { return attribute(form, u"check-1", "check") == u"off"; }))
        << "a click on the text leaves it, one on the icon turns it off";
    EXPECT_EQ(attribute(form, u"group", "check"), u"mixed");
    // Each item shows its state by its box, not only by a colour: the icons of an item that is
    // off, one that is on and the partly ticked group differ in grey too.
    QApplication::processEvents();
    {
      const QImage shown = form.grab().toImage();
      const auto greyDifference = [&](const char16_t* a, const char16_t* b) {
        const HL_RECT ra = form.box(a), rb = form.box(b);
        int differing = 0;
        for (int dy = -6; dy <= 6; ++dy)
          for (int dx = 2; dx < 15; ++dx) {
            const QColor pa = shown.pixelColor(ra.left + dx, (ra.top + ra.bottom) / 2 + dy);
            const QColor pb = shown.pixelColor(rb.left + dx, (rb.top + rb.bottom) / 2 + dy);
            if (std::abs(qGray(pa.rgb()) - qGray(pb.rgb())) > 60) ++differing;
          }
        return differing;
      };
      EXPECT_GT(greyDifference(u"check-1-caption", u"check-2-caption"), 15) << "off and on";
      EXPECT_GT(greyDifference(u"check-1-caption", u"group-caption"), 8) << "off and partly on";
      EXPECT_GT(greyDifference(u"check-2-caption", u"group-caption"), 15) << "on and partly on";
    }
    // The editable list's button and add row speak the page's language.
    EXPECT_EQ(text(form, u"edit-list"), resources_.translate(htmlayout::kPhraseListModify));
    click(form, u"edit-list");
    ASSERT_TRUE(plat::test::SettleUntil([&] {
      return text(form, u"edit-list") == resources_.translate(htmlayout::kPhraseListSave);
    })) << ToNarrow(text(form, u"edit-list"), TextEncoding::kUtf8);
    HELEMENT list = form.byId(u"names"), addRow = nullptr;
    unsigned rows = 0;
    HTMLayoutGetChildrenCount(list, &rows);
    ASSERT_GT(rows, 0u);
    HTMLayoutGetNthChild(list, rows - 1, &addRow);
    char16_t* chars = nullptr;
    unsigned length = 0;
    HTMLayoutGetElementInnerText16(addRow, &chars, &length);
    EXPECT_EQ(std::u16string(chars, length), resources_.translate(htmlayout::kPhraseListAddNew));
    // The add row shows below the options as the page styles it: its background, its text.
    QApplication::processEvents();
    {
      HL_RECT row{}, last{};
      HTMLayoutGetElementLocation(addRow, &row, ROOT_RELATIVE | BORDER_BOX);
      HELEMENT lastOption = nullptr;
      HTMLayoutGetNthChild(list, rows - 2, &lastOption);
      HTMLayoutGetElementLocation(lastOption, &last, ROOT_RELATIVE | BORDER_BOX);
      EXPECT_GE(row.top, last.bottom);
      const QImage shown = form.grab().toImage();
      EXPECT_EQ(at(shown, row, 2, 3), QColor("#eef3fa")) << at(shown, row, 2, 3).name().toStdString();
      EXPECT_GT(ink(shown, HL_RECT{row.left, row.top + 1, row.right, row.bottom}), 40)
          << "the row's text shows";
    }
    // The dropdown opens its popup.
    click(form, u"drop");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"menu") & STATE_SHOWN_POPUP; }));
    pictures(form, "forms");

    // The third tab: the splitter moves between its panes as it is dragged.
    click(form, u"tab-layout");
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"panel-layout") & STATE_EXPANDED; }));
    QApplication::processEvents();
    const int before = form.box(u"left").right - form.box(u"left").left;
    drag(form, u"split", 60, 0);
    ASSERT_TRUE(plat::test::SettleUntil([&] {
      return form.box(u"left").right - form.box(u"left").left >= before + 40;
    })) << before
        << " -> " << form.box(u"left").right - form.box(u"left").left;
    // The chart grows its bars from the figures the program gave it: each bar of its colour up to
    // its height, the box's own colour above it.
    HL_RECT chart{};
    HTMLayoutGetElementLocation(form.byId(u"chart"), &chart, ROOT_RELATIVE | CONTENT_BOX);
    const int w = chart.right - chart.left, h = chart.bottom - chart.top;
    const int n = static_cast<int>(std::size(kGalleryBars));
    // Where bar i shows its colour: near its right edge, at its bottom and just below its top.
    const auto column = [&](int i) {
      const double unit = w / (2.0 * n), left = 2 * i * unit + unit / 2;
      return chart.left + static_cast<int>(left + unit * 0.85);
    };
    const auto top = [&](int i) {
      return chart.top + static_cast<int>(h - 0.5 - kGalleryBars[i].height * (h - 2));
    };
    const auto colour = [&](int i) {
      const int c = kGalleryBars[i].color;
      return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    // The animation ends with every bar at its full height (its steps come slowly on a loaded
    // machine, where every picture taken here takes long too).
    QImage layout;
    EXPECT_TRUE(plat::test::SettleUntil([&] {
      layout = form.grab().toImage();
      for (int i = 0; i < n; ++i)
        if (!tinted(layout.pixelColor(column(i), top(i) + 4), colour(i))) return false;
      return true;
    }));
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(tinted(layout.pixelColor(column(i), chart.bottom - 4), colour(i)))
          << "bar " << i << " " << layout.pixelColor(column(i), chart.bottom - 4).name().toStdString();
      EXPECT_TRUE(tinted(layout.pixelColor(column(i), top(i) + 4), colour(i)))
          << "bar " << i << " near its top";
      if (top(i) - 4 > chart.top) {
        EXPECT_EQ(layout.pixelColor(column(i), top(i) - 4), QColor("#ffffff"))
            << "bar " << i << " above its top";
      }
    }
    // The path is drawn by its behaviour alone: its box holds ink, and no text overflows it; the
    // text file's icon comes from the installed icon theme; the scrolled list shows its scroll bar.
    EXPECT_GT(ink(layout, form.box(u"path")), 30);
    EXPECT_GT(ink(layout, form.box(u"icon")), 30);
    const HL_RECT scrolled = form.box(u"scrolled");
    EXPECT_GT(ink(layout, HL_RECT{scrolled.right - 13, scrolled.top, scrolled.right - 1, scrolled.bottom}),
              40);
    pictures(form, "layout");
  }
  EXPECT_EQ(HTMLayoutUsesHeld(), usesBefore) << "an element handle was used and never released";
}

// The gallery's list of check marks in the program's own window shows the check-box pictures of
// the libraries: ticked boxes in their blue, and the partly ticked group's bar.
TEST_P(Gallery, HostileTheProgramsOwnWindowShowsTheLibrariesCheckBoxPictures) {
  GalleryForm form(resources_);
  form.setWindowTitle("gallery");
  form.resize(kGallerySize);
  ASSERT_TRUE(form.load());
  form.QWidget::show();
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }));
  HTMLayoutPostEvent(form.byId(u"tabs"), ACTIVATE_CHILD, form.byId(u"tab-forms"), 0);
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.state(u"panel-forms") & STATE_EXPANDED; }));
  QImage shown;
  // Pixels of the ticked box's blue in the icon place at the left of a caption.
  const auto blue = [&](const char16_t* caption) {
    const HL_RECT r = form.box(caption);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.left + 18; ++x)
        if (const QColor c = shown.pixelColor(x, y); c.blue() > 150 && c.red() < 110 && c.green() < 150) ++n;
    return n;
  };
  // The pictures come through the host's loader as the panel is laid out.
  EXPECT_TRUE(plat::test::SettleUntil([&] {
    shown = form.grab().toImage();
    return blue(u"check-1-caption") > 20 && blue(u"check-2-caption") > 20;
  })) << "a ticked item shows the ticked box: "
      << blue(u"check-1-caption") << ", " << blue(u"check-2-caption");
  pictures(form, "checks");
}

INSTANTIATE_TEST_SUITE_P(Languages, Gallery, ::testing::Values(Language{1033, "en"}, Language{1045, "pl"}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST(HostWindowFrames, AFrameShowsItsPageAndTheOwningFormAnswersItsRequests) {
  if (!XDesktopApplication::Desktop()) GTEST_SKIP() << XDesktopApplication::Why();
  LocaleRegistry locales;
  ResourceManager resources;
  resources.scanLibraries(ToWide(CENTER_RESOURCES_DIR, TextEncoding::kUtf8) + u"/", true);
  resources.selectProfile(u"Kalemo", 1033);
  const size_t usesBefore = HTMLayoutUsesHeld();
  {
    SampleForm form(resources);
    form.resize(712, 485);
    const std::string page =
        "<html><body><iframe id=5 src='res:SamplePage' style='width:600px;height:300px'></iframe>"
        "<iframe id=abc></iframe></body></html>";
    ASSERT_TRUE(form.loadHtml(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
    const struct {
      const char16_t* id;
      int controlId;
      bool hasTabs;
    } cases[] = {{u"5", 5, true}, {u"abc", 0, false}};
    for (const auto& c : cases) {
      const int requestsBefore = form.requests;
      NMHL_CREATE_CONTROL record{{form.view(), HLN_CREATE_CONTROL}, form.byId(c.id), &form, nullptr};
      form.onNotify(&record.hdr);
      auto* frame = static_cast<QWidget*>(record.outControl);
      ASSERT_TRUE(frame && record.outControl != kNoControl) << ToNarrow(c.id, TextEncoding::kUtf8);
      auto* host = dynamic_cast<HtmlHostWindow*>(frame);
      ASSERT_TRUE(host);
      EXPECT_EQ(frame->parentWidget(), &form);
      EXPECT_EQ(frame->property("controlId").toInt(), c.controlId);
      HELEMENT root = nullptr;
      HTMLayoutGetRootElement(host->view(), &root);
      EXPECT_EQ(FindElementById(root, u"tabs") != nullptr, c.hasTabs) << ToNarrow(c.id, TextEncoding::kUtf8);
      // The frame's page request went to the form that owns the frame.
      EXPECT_EQ(form.requests - requestsBefore, c.hasTabs ? 1 : 0);
    }
  }
  EXPECT_EQ(HTMLayoutUsesHeld(), usesBefore) << "an element handle was used and never released";
}

TEST(HostWindowControls, DatePickersAndCalendarsAreMadeAsTheElementsAsk) {
  if (!XDesktopApplication::Desktop()) GTEST_SKIP() << XDesktopApplication::Why();
  HtmlHostWindow form;
  const std::string page =
      "<input id=12 type=sys-datetime SHOWNONE TABSTOP><input id=13 type=sys-datetime timeformat updown>"
      "<input id=14 type=sys-calendar weeknumbers><input id=15 type=sys-calendar>";
  ASSERT_TRUE(form.loadHtml(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(form.view(), &root);
  const auto make = [&](const char16_t* id) {
    NMHL_CREATE_CONTROL record{{form.view(), HLN_CREATE_CONTROL}, FindElementById(root, id), &form, nullptr};
    form.onNotify(&record.hdr);
    return static_cast<QWidget*>(record.outControl);
  };
  auto* date = dynamic_cast<QDateTimeEdit*>(make(u"12"));
  ASSERT_TRUE(date);
  EXPECT_EQ(date->parentWidget(), &form);
  EXPECT_EQ(date->property("controlId").toInt(), 12);
  EXPECT_EQ(date->property("controlStyle").toUInt(), 0x56010000u | 0x2u);
  EXPECT_TRUE(date->calendarPopup());
  EXPECT_TRUE(date->displayedSections() & QDateTimeEdit::DaySection);
  auto* time = dynamic_cast<QDateTimeEdit*>(make(u"13"));
  ASSERT_TRUE(time);
  EXPECT_FALSE(time->calendarPopup()) << "UPDOWN: arrows, no calendar";
  EXPECT_TRUE(time->displayedSections() & QDateTimeEdit::MinuteSection);
  EXPECT_FALSE(time->displayedSections() & QDateTimeEdit::DaySection);
  auto* weeks = dynamic_cast<QCalendarWidget*>(make(u"14"));
  ASSERT_TRUE(weeks);
  EXPECT_EQ(weeks->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
  auto* plain = dynamic_cast<QCalendarWidget*>(make(u"15"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
}

TEST(HostWindowControls, TheEnginesControlsSitOnTheirElementsAndGoWithTheirDocument) {
  if (!XDesktopApplication::Desktop()) GTEST_SKIP() << XDesktopApplication::Why();
  const size_t usesBefore = HTMLayoutUsesHeld();
  {
    HtmlHostWindow form;
    form.resize(400, 300);
    const std::string page =
        "<p>Date</p><input id=d type=sys-datetime style='display:block;width:180px;height:26px'>"
        "<input id=c type=sys-calendar style='display:block;width:220px;height:160px'>";
    ASSERT_TRUE(form.loadHtml(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
    form.show();
    ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }));
    form.repaint();
    const auto pickers = form.findChildren<QDateTimeEdit*>(Qt::FindDirectChildrenOnly);
    const auto calendars = form.findChildren<QCalendarWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(pickers.size(), 1);
    ASSERT_EQ(calendars.size(), 1);
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(form.view(), &root);
    for (const auto& [id, widget] :
         {std::pair<const char16_t*, QWidget*>{u"d", pickers[0]}, {u"c", calendars[0]}}) {
      HL_RECT box{};
      HTMLayoutGetElementLocation(FindElementById(root, id), &box, ROOT_RELATIVE | CONTENT_BOX);
      EXPECT_EQ(widget->geometry(), QRect(box.left, box.top, box.right - box.left, box.bottom - box.top))
          << ToNarrow(id, TextEncoding::kUtf8);
      EXPECT_TRUE(widget->isVisible());
    }
    // A new document: the controls of the old one go.
    const std::string next = "<p>Nothing here</p>";
    ASSERT_TRUE(form.loadHtml(reinterpret_cast<const uint8_t*>(next.data()), next.size()));
    ASSERT_TRUE(plat::test::SettleUntil([&] {
      return form.findChildren<QDateTimeEdit*>().isEmpty() && form.findChildren<QCalendarWidget*>().isEmpty();
    }));
  }
  EXPECT_EQ(HTMLayoutUsesHeld(), usesBefore) << "an element handle was used and never released";
}

// Keys typed into a page that rebuilds slowly, each with a paint, as fast as they come: the
// window shows each key in the field at once, holds the page's rebuilds back once it has spent
// its burst (none here), and paints again by itself once the pace lets the page catch up, with
// every key in the document then.
TEST(HostWindowPace, TypingIntoALargePageShowsEachKeyAndCatchesUpByItself) {
  if (!XDesktopApplication::Desktop()) GTEST_SKIP() << XDesktopApplication::Why();
  HtmlHostWindow form;
  form.resize(500, 360);
  form.renderer().set_paced(true, 0);
  std::string page = "<textarea id=f cols=30></textarea><div>";
  for (int i = 0; i < 3000; ++i) page += "<span>w" + std::to_string(i % 97) + "</span> ";
  page += "</div>";
  ASSERT_TRUE(form.loadHtml(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
  form.show();
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }));
  form.activateWindow();
  form.setFocus();
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(form.view(), &root);
  HELEMENT field = FindElementById(root, u"f");
  HTMLayoutSetElementState(field, STATE_FOCUS, 0, 1);
  form.repaint();
  HL_RECT before{};
  HTMLayoutGetElementLocation(field, &before, ROOT_RELATIVE | BORDER_BOX);
  const unsigned rebuilds = form.renderer().rebuilds();
  constexpr int kKeys = 40;
  for (int i = 0; i < kKeys; ++i) {
    const bool enter = i % 10 == 9;
    QKeyEvent press(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_A, Qt::NoModifier,
                    enter ? QString("\r") : QString("a"));
    QCoreApplication::sendEvent(&form, &press);
    form.repaint();
  }
  char16_t* text = nullptr;
  unsigned length = 0;
  HTMLayoutGetElementInnerText16(field, &text, &length);
  EXPECT_EQ(length, unsigned{kKeys});
  EXPECT_LT(form.renderer().rebuilds() - rebuilds, unsigned{kKeys}) << "the paints held rebuilds back";
  // Nothing more is typed: the window's own paint builds the document with every key.
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.renderer().held_back_ms() < 0; }));
  const unsigned caught_up = form.renderer().rebuilds();
  HL_RECT after{};
  HTMLayoutGetElementLocation(field, &after, ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(form.renderer().rebuilds(), caught_up) << "the document had every key already";
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top) << "the text area holds the lines typed";
  EXPECT_TRUE(plat::test::SavePicture(plat::test::DoubleSizePicture(form),
                                      std::string(LECTAVO_SHOTS) + "/center/host-typed-paced.png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, HostWindow,
                         ::testing::Values(Language{1033, "en"}, Language{1045, "pl"}, Language{1041, "ja"}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace center
