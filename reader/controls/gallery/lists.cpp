// Gallery shots of the item lists: the items list box with texts, links,
// check boxes, PNG buttons and a selected row with its extra details.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "reader/controls/gallery/gallery.h"
#include "reader/controls/image_list.h"
#include "reader/controls/items_list.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

namespace gallery {

namespace {

// Source data for one row of the list; the texts are UTF-8 literals, converted when the row is
// filled.
struct VoiceRow {
  const char* name;
  const char* details;
  int icon;  // tree icon column
  bool checked;
  bool enabled;
};

// One strip shared by the remove buttons of every row. It is static because the buttons keep a
// pointer to its image, which must stay valid as long as a list can paint. The picture is loaded
// on the first call.
CPngResource& CloseStrip() {
  static CPngResource png;
  if (!png.IsLoaded()) png.Load(510, "PNG");
  return png;
}

// Rows as the voice list builds them: check box, picture, bold name and a
// description, links right-aligned, details only while selected.
void Fill(CItemsListBox& list, QFont* bold, QFont* link, CImageList* images) {
  // The rows mix checked and unchecked, and the last one is disabled, so these states appear
  // together in one picture. The items built below keep the font and image list pointers, so the
  // caller's objects must outlive the painting.
  const VoiceRow rows[] = {
      {"Lirae", "Polish, female voice, 16 kHz", 1, true, true},
      {"Torvin", "Polish, male voice with super-spelling", 1, true, true},
      {"Sorelle", "English (US), female voice", 1, false, true},
      {"espeak-ng: Polish", "A voice of the system, through espeak-ng", 8, false, true},
      {"Flite: kal16", "A voice of the system (not installed)", 8, false, false},
  };
  int index = 0;
  for (const VoiceRow& r : rows) {
    auto* box = new CILB_CheckBox(&list);
    // Set 4 pixels down, so the 16 pixel box sits near the middle of the 22 pixel picture beside
    // it.
    box->m_rc = Rect::Sized(0, 4, 16, 16);
    box->m_nCheck = r.checked ? 1 : 0;
    box->m_tooltip = QStringLiteral("Use this voice");
    auto* image = new CILB_Image(&list);
    image->m_pImageList = images;
    image->m_nImage = r.icon;
    image->m_rc = Rect::Sized(0, 0, 22, 22);
    image->PlaceRightOf(box);
    auto* name = new CILB_Text(&list);
    name->m_text = QString::fromUtf8(r.name);
    name->m_pFont = bold;
    name->m_format = DT_SINGLELINE;
    name->PlaceRightOf(image);
    auto* remove = new CILB_PngButton(&list);
    remove->m_pImage = &CloseStrip().image();
    remove->m_stripX = 0;
    remove->m_rc = Rect::Sized(0, 4, 14, 14);
    remove->m_tooltip = QStringLiteral("Remove the voice");
    // The remove button holds the right edge and the Settings link is anchored to it in turn, so
    // the button has to be created first. The negative gap of the link keeps 8 pixels between the
    // two.
    remove->SetAnchor(CILB_Control::kAnchorRightEdge);
    auto* settings = new CILB_Hyperlink(&list);
    settings->m_text = QStringLiteral("Settings");
    settings->m_pFont = link;
    settings->m_format = DT_SINGLELINE;
    settings->m_nId = 100;
    settings->SetAnchor(remove);
    settings->m_anchorGap = -8;
    auto* text = new CILB_Text(&list);
    text->m_text = QString::fromUtf8(r.details);
    // Both calls are needed: the first gives the left edge, shared with the name, and the second
    // the top, under the name. The extra details and the sample link continue the same chain
    // downwards.
    text->PlaceRightOf(image);
    text->PlaceBelow(name);
    auto* more = new CILB_Text(&list);
    more->m_text =
        QStringLiteral("Speed 0, pitch 0, volume 100. Reads numbers, dates and abbreviations in full.");
    more->m_bSelectedOnly = true;
    more->PlaceRightOf(image);
    more->PlaceBelow(text);
    auto* test = new CILB_Hyperlink(&list);
    test->m_text = QStringLiteral("Listen to a sample");
    test->m_pFont = link;
    test->m_bSelectedOnly = true;
    test->m_nId = 101;
    test->PlaceRightOf(image);
    test->PlaceBelow(more);
    CILB_Control* items[] = {box, image, name, remove, settings, text, more, test};
    ItemsListRowInfo info;
    info.enabled = r.enabled;
    info.tooltip = u"A voice of the reader";
    // The count must match the number of entries in the array above; change both when adding an
    // item.
    list.AddRow(items, 8, &info);
    // Row data runs from 1 to 5, so no row carries 0.
    list.SetRowData(index, index + 1);
    ++index;
  }
}

// Makes one list picture. A negative select leaves the list without a selection; hoverButton puts
// the mouse over the remove button of row 1.
QImage ListShot(bool gradient, int select, bool hoverButton) {
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(420, 330);
  QFont bold = host.font();
  bold.setBold(true);
  QFont link = host.font();
  link.setUnderline(true);
  CImageList images(22, 22);
  CPngResource tree;
  tree.Load(485, "PNG");
  images.AddStrip(tree.image());
  auto* list = new CItemsListBox(&host);
  list->setGeometry(0, 0, 420, 330);
  // The fonts were copied from the host, so their size is matched to the list's own font here,
  // before Fill hands them to the items.
  link.setPixelSize(list->font().pixelSize());
  bold.setPixelSize(list->font().pixelSize());
  list->SetColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(244, 246, 250), RGB(20, 20, 20),
                  RGB(206, 222, 245), RGB(0, 0, 0));
  if (gradient) list->SetSelectionStyle(true, RGB(232, 240, 252), RGB(196, 215, 243), RGB(190, 198, 210));
  Fill(*list, &bold, &link, &images);
  host.show();
  Settle();
  // Rows are laid out again now that the list has its shown size, before the selection and RowTop
  // below use their positions.
  list->RecalcRows(true);
  list->setFocus();
  if (select >= 0) list->SelectRow(select);
  if (hoverButton) {
    // Lands inside the 14 pixel remove button at the right edge. In a viewport 420 wide x is 408,
    // within 406 to 420, and 10 pixels below the row top is within the button's 4 to 18.
    const QPoint at(list->viewport()->width() - 12, list->RowTop(1) + 10);
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
  }
  Settle();
  const QImage image = host.grab().toImage();
  host.hide();
  return OnBackdrop(image);
}

}  // namespace

// The second shot selects row 2 but hovers row 1, so the hovered button is seen on a row that is
// not selected.
std::vector<Shot> ListShots() {
  return {
      {QStringLiteral("items-list-gradient-selection"),
       QStringLiteral("Items list box: gradient selection, details and links of the selected row"),
       [] { return ListShot(true, 1, false); }},
      {QStringLiteral("items-list-plain-selection"),
       QStringLiteral(
           "Items list box: plain selection colours, a disabled row, a PNG button under the mouse"),
       [] { return ListShot(false, 2, true); }},
      {QStringLiteral("items-list-nothing-selected"), QStringLiteral("Items list box without a selection"),
       [] { return ListShot(true, -1, false); }},
  };
}

}  // namespace gallery
