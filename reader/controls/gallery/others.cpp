// Gallery shots of the remaining controls: skinned tabs (with and without
// scroll arrows), the loading panel's two faces, the button list and the
// marked-row list, the tooltip combo box open with its tips, the PNG icon
// tree, and a sheet of every skin picture.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include "reader/controls/gallery/gallery.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/image_list.h"
#include "reader/controls/list_ctrls.h"
#include "reader/controls/loading_panel.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/png_tree.h"
#include "reader/controls/skin_tabs.h"
#include "reader/controls/tt_combo.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"

using namespace ctl;

namespace gallery {

namespace {

// Makes a picture of a tab control with the given number of tabs. Whether the scroll arrows appear
// depends on how count and width go together, so the callers choose both.
QImage TabsShot(int count, int selected, int width) {
  CGradDialog d(100, nullptr);
  d.setAttribute(Qt::WA_DontShowOnScreen);
  d.MakeChild();
  // Leaves 12 pixels on each side of the tabs, which start at x = 12: a width of 520 gives a
  // dialog of 544.
  d.resize(width + 24, 150);
  d.EnsureInitialized();
  CImageList images(16, 16);
  CPngResource icons;
  icons.Load(248, "PNG");
  // Cuts the strip to its top 16 pixels, so its height matches the 16 by 16 cells of the image
  // list.
  images.AddStrip(icons.image().copy(0, 0, icons.image().width(), 16));
  auto* tabs = new CSkinTabCtrl(&d);
  tabs->setGeometry(12, 12, width, 120);
  tabs->SetImageList(&images);
  tabs->InitFonts();
  d.SendParentBkgndTo(tabs);
  const char* names[] = {"Start page", "notes.txt",     "Letter to the editor.odt",
                         "report.doc", "chapter 3.rtf", "Clipboard",
                         "news.txt",   "readme.txt"};
  const int icon[] = {28, 0, 1, 1, 1, 25, 32, 0};
  // The remainder lets count exceed the eight sample names; they then repeat from the start.
  for (int i = 0; i < count; ++i) tabs->InsertItem(i, QString::fromUtf8(names[i % 8]), icon[i % 8]);
  tabs->SetCurSel(selected);
  auto* page = new QLabel(QStringLiteral("  The text of the selected tab is shown here."), tabs);
  // The page label is placed inside the area the control leaves for content, 6 pixels in from each
  // side: a width of 500 gives a label of 488.
  const Rect r = tabs->DisplayRect();
  page->setGeometry(r.left + 6, r.top + 6, r.Width() - 12, 24);
  // Two paints: the selection is brought into view one step per paint.
  d.show();
  Settle();
  // Paints at once and forces the second paint, even if nothing has marked the control as needing
  // one.
  tabs->repaint();
  Settle();
  const QImage image = d.grab().toImage();
  d.hide();
  return OnBackdrop(image);
}

// Makes a picture of one face of the loading panel. The panel is reset first, which leaves the
// waiting face, and setting a progress value switches it to the other.
QImage LoadingShot(bool progress) {
  CGradDialog host(100, nullptr);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.MakeChild();
  host.resize(420, 150);
  host.EnsureInitialized();
  auto* panel = new CLoadingFileInProgressDlg(0, &host);
  panel->setGeometry(0, 0, 420, 150);
  panel->ShowAndReset(true);
  if (progress) panel->SetProgress(620);
  // The animation is advanced by hand, so the picture shows a frame past the first without waiting
  // for a timer.
  for (int i = 0; i < 4; ++i) panel->Animation()->NextFrame();
  return GrabShown(host);
}

QImage ButtonListShot() {
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(440, 170);
  auto* list = new CBtListCtrl(&host);
  list->setGeometry(0, 0, 440, 170);
  // The first column has no button text and holds the sound names; the other two pass the label
  // for their buttons. Together they take 370 of the 440 pixels.
  list->InsertButtonColumn(0, QStringLiteral("Sound"), nullptr, Qt::AlignLeft, 200);
  list->InsertButtonColumn(1, QStringLiteral("Play"), u"Play", Qt::AlignCenter, 80);
  list->InsertButtonColumn(2, QStringLiteral("Browse"), u"Browse...", Qt::AlignCenter, 90);
  const char* sounds[] = {"Start of reading", "End of reading", "New mail", "Reminder", "Popup"};
  // Rows 0, 2 and 4 pass true, so both states of the check box are seen.
  for (int i = 0; i < 5; ++i) list->InsertRow(i, QString::fromUtf8(sounds[i]), i % 2 == 0);
  // Rows are reached by index, so this must follow the loop that inserts them.
  list->topLevelItem(1)->setSelected(true);
  list->setCurrentItem(list->topLevelItem(1));
  return GrabShown(host);
}

QImage MarkedListShot() {
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(380, 190);
  auto* list = new CColorListCtrl(&host);
  list->setGeometry(0, 0, 380, 190);
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
  list->header()->resizeSection(0, 220);
  // The heading flag is passed to SetRowMark for every row, false included, so rows 0 and 4 are
  // marked and the others explicitly not.
  const struct {
    const char* name;
    const char* key;
    bool heading;
  } rows[] = {{"Reading", "", true},
              {"Read aloud", "Ctrl+Alt+R", false},
              {"Stop", "Ctrl+Alt+S", false},
              {"Pause", "", false},
              {"Clipboard", "", true},
              {"Read the clipboard", "Ctrl+Alt+C", false},
              {"Monitor the clipboard", "", false}};
  int i = 0;
  for (const auto& r : rows) {
    list->InsertRow(i, QString::fromUtf8(r.name));
    // The row has to exist before its item can be fetched, so the second column is filled after
    // InsertRow.
    list->topLevelItem(i)->setText(1, QString::fromUtf8(r.key));
    list->SetRowMark(i, r.heading);
    ++i;
  }
  // Row 2 is an ordinary command, so the selection is shown apart from the marked headings.
  list->setCurrentItem(list->topLevelItem(2));
  list->topLevelItem(2)->setSelected(true);
  return GrabShown(host);
}

// Makes a picture of the combo box alone, or with its drop-down list and both tips. The list and
// the tips are windows of their own, which a grab of the host does not include, so the open
// picture is composed from separate grabs.
QImage ComboShot(bool open) {
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(300, 40);
  // The popup and tip positions are global; a fixed host position lets them be turned into offsets
  // on the picture below.
  host.move(40, 40);
  auto* combo = new CTTComboBox(&host);
  combo->setGeometry(10, 8, 160, 24);
  combo->AddStringWithTip(u"Lirae", u"Polish, female voice of the reader, 16 kHz");
  combo->AddStringWithTip(u"Torvin", u"Polish, male voice with super-spelling");
  combo->AddStringWithTip(u"espeak-ng: English (Great Britain), variant klatt", u"A voice of the system");
  combo->AddStringWithTip(u"Flite: kal16", u"A voice of the system");
  combo->SetCurSelTracked(0);
  host.show();
  Settle();
  if (!open) {
    const QImage image = host.grab().toImage();
    host.hide();
    return OnBackdrop(image);
  }
  combo->showPopup();
  Settle();
  QAbstractItemView* view = combo->view();
  // The view sits inside a popup window; that window is what has to be resized, positioned and
  // grabbed.
  QWidget* popup = view->window();
  // A list narrower than its longest item.
  popup->resize(190, popup->height());
  Settle();
  // The mouse over the long item: its full text in place and, after the
  // delay, its description.
  const QRect item = view->visualRect(view->model()->index(2, 0));
  // Row 2 holds the longest text, which does not fit the narrowed list and so brings up the
  // in-place tip.
  const QPoint at = item.center();
  // Sent to the viewport, since that is the widget which receives mouse events in an item view;
  // the point is in its coordinates.
  QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  // Brings up the description now instead of waiting out its delay, so the shot does not depend on
  // timing.
  combo->DropList()->ShowPendingDescription();
  Settle();
  // Wider and taller than the 300 by 40 host, to leave room for the list below it and the tips
  // beside it; the rest stays transparent.
  QImage out(560, 180, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(0, 0, host.grab().toImage());
  p.drawImage(popup->pos() - host.pos(), popup->grab().toImage());
  // Drawn last, so the tips lie over the list. A tip that did not come up is left out instead of
  // being painted at a stale position.
  for (QLabel* tip : {combo->DropList()->InPlaceTip(), combo->DropList()->DescriptionTip()})
    if (tip->isVisible()) p.drawImage(tip->pos() - host.pos(), tip->grab().toImage());
  p.end();
  // Closed before the host is hidden, because the popup is a separate window.
  combo->hidePopup();
  host.hide();
  return OnBackdrop(out);
}

QImage TreeShot() {
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(240, 300);
  auto* tree = new CPngTreeCtrl(&host);
  tree->setGeometry(0, 0, 240, 300);
  // Pages with their icon columns, and children of the same form one level down. The last page
  // uses column 40 to show how the tree draws an item without a picture.
  const struct {
    const char* name;
    int icon;
    std::vector<std::pair<const char*, int>> children;
  } pages[] = {{"Window", 0, {}},
               {"Voices", 1, {{"Voice settings", 2}, {"Dictionaries", 9}}},
               {"Plug-ins", 3, {{"Mail", 8}, {"Clock", 4}}},
               {"Sounds", 4, {}},
               {"Hot keys", 5, {}},
               {"Converters", 6, {}},
               {"Integration", 7, {}},
               {"Missing picture", 40, {}}};
  QTreeWidgetItem* select = nullptr;
  for (const auto& page : pages) {
    // Constructing the item with the tree as parent also appends it and gives the tree ownership;
    // the children are tied to their page in the same way.
    auto* item = new QTreeWidgetItem(tree, {QString::fromUtf8(page.name)});
    CPngTreeCtrl::SetItemImage(item, page.icon);
    for (const auto& [name, icon] : page.children) {
      auto* child = new QTreeWidgetItem(item, {QString::fromUtf8(name)});
      CPngTreeCtrl::SetItemImage(child, icon);
      // Keeps the first child met, Voice settings under Voices, as the item to select.
      if (!select) select = child;
    }
  }
  // Plug-ins is opened first so that ExpandOnly has another branch to close; the picture then
  // shows only the branch of the selected item open.
  tree->topLevelItem(2)->setExpanded(true);
  tree->setCurrentItem(select);
  tree->ExpandOnly(select);
  return GrabShown(host);
}

// Every skin picture enlarged twice on a checkerboard, with its number.
QImage PicturesShot() {
  const int ids[] = {512, 514, 510, 212, 213, 214, 511, 485, 248, 243, 496, 499};
  std::vector<std::pair<int, QImage>> pictures;
  // Gathered in the first pass, so the sheet can be created at its final size before anything is
  // drawn: width is the widest row, height the sum of the rows after a top margin of 8.
  int width = 0, height = 8;
  for (int id : ids) {
    CPngResource png;
    // A picture that does not load is left off the sheet and takes no space.
    if (!png.Load(id, "PNG")) continue;
    QImage img = png.image();
    if (id == 248) img = img.copy(0, 0, 20 * 16, img.height());  // the first twenty menu icons
    // Wide pictures keep their size so the sheet does not grow too broad. The cut menu strip is 20
    // * 16 = 320 wide, under the limit, and so is drawn 640 wide.
    const int zoom = img.width() > 400 ? 1 : 2;
    img = img.scaled(img.width() * zoom, img.height() * zoom);
    // 60 pixels on the left for the number and 10 on the right. A picture 200 wide after scaling
    // needs 270, and the sheet adds 16 more.
    width = std::max(width, img.width() + 70);
    // Must stay equal to the step of y in the drawing loop. Pictures 32 and 48 high give 8 + 42 +
    // 58 = 108, which is also where y ends.
    height += img.height() + 10;
    pictures.push_back({id, img});
  }
  QImage out(width + 16, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(250, 250, 250));
  QPainter p(&out);
  int y = 8;
  for (const auto& [id, img] : pictures) {
    p.setPen(Qt::black);
    p.drawText(8, y + 14, QString::number(id));
    // A checkerboard of greys, dark on the left half, so light and dark
    // pictures both show.
    for (int cy = 0; cy < img.height(); cy += 8)
      for (int cx = 0; cx < img.width(); cx += 8) {
        const bool dark = cx < img.width() / 2;
        // Neighbouring squares differ by 20 in grey. At the top left the sum is 0, giving 80, and
        // the next square gives 60; the right half uses 240 and 220 in the same way.
        const int shade = ((cx / 8 + cy / 8) % 2) ? (dark ? 60 : 220) : (dark ? 80 : 240);
        // Squares at the right and bottom may reach up to 7 pixels past the picture, which still
        // fits the 10 pixel gap to the next row.
        p.fillRect(QRect(60 + cx, y + cy, 8, 8), QColor(shade, shade, shade));
      }
    p.drawImage(60, y, img);
    y += img.height() + 10;
  }
  p.end();
  // Returned without OnBackdrop, since the sheet is filled with an opaque colour and has no
  // translucent edges to show.
  return out;
}

}  // namespace

// Functions without parameters are stored as they are; the others are wrapped in a lambda that
// fixes their arguments. The two overflowing tab shots differ only in the selected tab, 2 or 6 of
// 8, so the effect of scrolling can be compared.
std::vector<Shot> OtherShots() {
  return {
      {QStringLiteral("tabs-fitting"), QStringLiteral("Skinned tabs that fit: no scroll arrows"),
       [] { return TabsShot(3, 1, 520); }},
      {QStringLiteral("tabs-scrolling"),
       QStringLiteral("Skinned tabs that overflow: the scroll arrows at the right"),
       [] { return TabsShot(8, 2, 420); }},
      {QStringLiteral("tabs-scrolled"),
       QStringLiteral("Skinned tabs scrolled to bring a selected tab near the end into view"),
       [] { return TabsShot(8, 6, 420); }},
      {QStringLiteral("loading-waiting"), QStringLiteral("Loading panel, waiting face"),
       [] { return LoadingShot(false); }},
      {QStringLiteral("loading-progress"), QStringLiteral("Loading panel, progress face"),
       [] { return LoadingShot(true); }},
      {QStringLiteral("button-list"), QStringLiteral("Button list: buttons in columns, check boxes"),
       ButtonListShot},
      {QStringLiteral("marked-rows"), QStringLiteral("Marked-row list: headings in bold"), MarkedListShot},
      {QStringLiteral("tooltip-combo"), QStringLiteral("Tooltip combo box, closed"),
       [] { return ComboShot(false); }},
      {QStringLiteral("tooltip-combo-open"),
       QStringLiteral("Tooltip combo box open: a long item's full text in place and its description"),
       [] { return ComboShot(true); }},
      {QStringLiteral("png-tree"),
       QStringLiteral("PNG icon tree: one branch open, a missing picture left empty"), TreeShot},
      {QStringLiteral("skin-pictures"), QStringLiteral("The skin pictures, enlarged"), PicturesShot},
  };
}

}  // namespace gallery
