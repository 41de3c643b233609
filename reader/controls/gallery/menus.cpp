// Gallery shots of the skinned menus: a menu bar with its first popup open,
// in each theme, with icons, checks, separators, a default item, a disabled
// item and a sub-menu.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "reader/controls/gallery/gallery.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/new_menu.h"

using namespace ctl;

namespace gallery {

namespace {

// The id 1 of the menu is the one MenuShot asks for, and the item ids are matched by the numbers
// in kIcons. In the texts, &amp; becomes the mnemonic mark and &#9; the tab before the shortcut.
constexpr char kMenuXml[] = R"(<menus><menu id="1">
  <popup text="&amp;File">
    <item id="100" text="&amp;New&#9;Ctrl+N"/>
    <item id="101" text="&amp;Open...&#9;Ctrl+O"/>
    <item id="102" text="&amp;Save&#9;Ctrl+S" grayed="1"/>
    <item id="103" text="Save as &amp;audio..."/>
    <separator/>
    <popup text="&amp;Recent documents">
      <item id="120" text="1 notes.txt"/>
      <item id="121" text="2 letter.odt"/>
    </popup>
    <separator/>
    <item id="104" text="E&amp;xit" default="1"/>
  </popup>
  <popup text="&amp;Reading">
    <item id="110" text="&amp;Read aloud&#9;F5" checked="1"/>
    <item id="111" text="&amp;Pause&#9;F6"/>
    <item id="112" text="&amp;Stop&#9;F7" grayed="1"/>
    <separator/>
    <item id="113" text="&amp;Follow the text" checked="1"/>
    <item id="114" text="!Read from the &amp;cursor"/>
  </popup>
  <popup text="&amp;Edit"><item id="130" text="&amp;Copy"/></popup>
  <popup text="&amp;Help"><item id="140" text="&amp;Contents&#9;F1"/></popup>
</menu></menus>)";

// Commands by column of the menu icon strip (1: a cell no item uses).
constexpr uint16_t kIcons[] = {248, 16, 16, 100, 101, 102, 103, 1,   1,   104, 1,
                               1,   1,  1,  1,   1,   1,   110, 111, 112, 0};

// A window with the skinned menu bar; its first popup opened with the
// second item highlighted; both composed onto a backdrop.
QImage MenuShot(int theme, bool open, int popupIndex = 0) {
  // Chosen before the menu and its bar are built, so they are made and painted under this theme.
  SelectMenuTheme(theme);
  CNewMenu menu;
  menu.LoadMenuFromHandle(LoadMenuFromXml(kMenuXml, 1));
  menu.LoadToolBarIcons(kIcons, RGB(192, 192, 192));
  UpdateMenuBackground(menu.m_hMenu);
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(330, 250);
  // A known position for the host; the popup is a window of its own with a global position, which
  // is made relative to this one below.
  host.move(40, 40);
  host.setAutoFillBackground(true);
  QPalette pal = host.palette();
  pal.setColor(QPalette::Window, QColor(250, 250, 250));
  host.setPalette(pal);
  auto* bar = new CNewMenuBar(&menu, &host, &host);
  bar->setGeometry(0, 0, host.width(), bar->sizeHint().height());
  host.show();
  Settle();
  QImage window = host.grab().toImage();
  QImage popupImage;
  QPoint popupAt;
  if (open) {
    // An index out of range gives a null action rather than a failure, and the popup part below is
    // then skipped.
    QAction* first = bar->actions().value(popupIndex);
    bar->setActiveAction(first);
    // Making a title active opens its popup; the events must run before the popup has a size and
    // can be grabbed.
    Settle();
    if (QMenu* popup = first ? first->menu() : nullptr) {
      popup->setActiveAction(popup->actions().value(1));
      Settle();
      popupImage = popup->grab().toImage();
      // From global to host coordinates: a popup at (40, 62) with the host at (40, 40) is drawn at
      // (0, 22).
      popupAt = popup->pos() - host.pos();
      // Grabbed a second time, because the first picture was taken before the title was
      // highlighted.
      window = host.grab().toImage();
      popup->hide();
    }
  }
  // Larger than the 330 by 250 host, so a popup can reach past its edges. What neither picture
  // covers stays transparent and shows the backdrop.
  QImage out(460, 330, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(0, 0, window);
  if (!popupImage.isNull()) p.drawImage(popupAt, popupImage);
  p.end();
  host.hide();
  // Back to the theme main selected, so shots made after this one do not inherit the theme under
  // test.
  SelectMenuTheme(13);
  return OnBackdrop(out);
}

}  // namespace

std::vector<Shot> MenuShots() {
  std::vector<Shot> shots;
  // Covers each theme from 0 to 13 once. The number is padded to two digits in the name, so theme
  // 2 gives menu-theme02 and the files sort in numeric order.
  for (int theme : {13, 12, 2, 3, 8, 9, 10, 11, 0, 1, 6, 7, 4, 5}) {
    shots.push_back({QStringLiteral("menu-theme%1").arg(theme, 2, 10, QLatin1Char('0')),
                     QStringLiteral("Menu bar and popup, theme %1").arg(theme),
                     [theme] { return MenuShot(theme, true); }});
  }
  // Popup index 1 is the Reading menu: item 110 is checked and has an icon in kIcons, while item
  // 113 is checked and has none.
  for (int theme : {13, 2, 8, 0, 6}) {
    shots.push_back(
        {QStringLiteral("menu-theme%1-checks").arg(theme, 2, 10, QLatin1Char('0')),
         QStringLiteral("Checked items with and without icons, a bold label, theme %1").arg(theme),
         [theme] { return MenuShot(theme, true, 1); }});
  }
  shots.push_back({QStringLiteral("menu-bar-closed"), QStringLiteral("Menu bar, theme 13, nothing open"),
                   [] { return MenuShot(13, false); }});
  // The lambdas hold their own copy of the theme number, so they stay valid after the loops and
  // this function have ended.
  return shots;
}

}  // namespace gallery
