/*
 * Loads, derives, shares and draws the pictures of menu items. Bitmap lists keep three consecutive
 * pictures per entry of m_IDs, so a picture index is 3 x position + look, and whatever adds to one
 * must add to the other. A process-wide registry holds plain pointers to the shared lists; the
 * FindOr... functions search it before they load and register a new list. They return the list
 * without counting a reference, so the holder calls MenuIconsAddRef and later MenuIconsRelease,
 * which unregisters and deletes the list at zero. RefreshAllIcons walks the same registry to renew
 * the shaded looks.
 */
#include "reader/controls/menu_icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QXmlStreamReader>
#include <algorithm>

#include "reader/controls/drawing.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/new_menu.h"
#include "reader/controls/sys_colors.h"
#include "reader/core/language.h"

using namespace ctl;

namespace {

// The registry does not own its lists: their lifetime hangs on m_dwRefCount, and MenuIconsRelease
// takes a list out before deleting it.
std::vector<CNewMenuIcons*>& Registry() {
  static std::vector<CNewMenuIcons*> lists;
  return lists;
}

// A null module stands for the current language pack, which can itself be null, so callers check
// the result.
const LanguagePack* PackOr(const LanguagePack* module) { return module ? module : CurrentLanguagePack(); }

// A bitmap of the pack: bmp/N.bmp, else the first row of the PNG strip of
// that number standing in for it. On a high-density screen the strip's sharp
// drawing (device pixel ratio 2) when the pack has one.
QImage LoadPackBitmap(int id, int cellHeight, const LanguagePack* module) {
  const LanguagePack* pack = PackOr(module);
  if (!pack) return {};
  const std::string bmp = pack->AssetPath("bmp", id, ".bmp");
  QImage image;
  if (!bmp.empty() && image.load(QString::fromStdString(bmp))) return image;
  CPngResource png;
  if (!png.Load(id, "PNG", pack)) return {};
  const QImage& strip = png.image(qGuiApp ? qGuiApp->devicePixelRatio() : 1);
  const qreal ratio = strip.devicePixelRatio();
  // The height comes from the picture at ratio 1, so h is in logical pixels. A cellHeight of 0
  // keeps the full height, and the minimum stops the copy from running past the bottom of the
  // strip.
  const int height = png.image().height();
  const int h = cellHeight > 0 ? std::min(cellHeight, height) : height;
  // The copy works in device pixels: a cell height of 16 at ratio 2 takes 32 pixel rows, and the
  // ratio set on the result makes it count as 16 again.
  QImage row = strip.copy(0, 0, strip.width(), qRound(h * ratio));
  row.setDevicePixelRatio(ratio);
  return row;
}

// The colour the shaded look leans towards: the current theme's bar colour.
COLORREF ShadeColour() {
  // Codes 2 and 3 use the classic menu colour, 8 to 13 the first of the two bar colours (the
  // second is dropped), and the others the bar background.
  const int code = CurrentMenuThemeCode();
  COLORREF m = 0;
  if (code == 2 || code == 3) {
    m = ClassicMenuColor();
  } else if (code >= 8 && code <= 13) {
    COLORREF light = 0;
    GetMenuBarColors(&m, &light, true);
  } else {
    m = GetMenuBarBackgroundColor(nullptr);
  }
  return Lighten(115, m);
}

// A picture's size in logical pixels.
QSize LogicalSize(const QImage& image) {
  const qreal ratio = image.devicePixelRatio();
  return QSize(qRound(image.width() / ratio), qRound(image.height() / ratio));
}

// CLR_NONE leaves the picture's own transparency alone; CLR_DEFAULT takes the top left pixel as
// the key colour, which needs a picture that is not null. Each path ends in the same premultiplied
// format.
QImage Masked(const QImage& image, COLORREF key) {
  if (key == CLR_NONE) return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (key == CLR_DEFAULT && !image.isNull()) key = FromQColor(QColor::fromRgb(image.pixel(0, 0)));
  return KeyedImage(image, key).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// ---- CNewMenuIcons ----------------------------------------------------------

bool CNewMenuIcons::GetIconSize(int& cx, int& cy) const {
  // An empty list reports 0 x 0 along with false, so the caller's variables are set either way.
  if (m_IconsList.GetImageCount() == 0) {
    cx = cy = 0;
    return false;
  }
  cx = m_IconsList.Width();
  cy = m_IconsList.Height();
  return true;
}

int CNewMenuIcons::FindIndex(UINT command) const {
  // Runs backwards so that the last occurrence wins: with commands 5, 7, 5 a search for 5 gives 6.
  // The unsigned counter is tested before it is decreased, which lets the loop end after position
  // 0 and skip an empty list.
  for (size_t i = m_IDs.size(); i-- > 0;)
    if (m_IDs[i] == command) return static_cast<int>(3 * i);
  return -1;
}

// Works only for lists that came from a resource; one filled by LoadFromImage keeps resource id 0
// and answers false. The cell size is read before loading, because loading creates the image list
// anew. If the bitmap can't be loaded, the old pictures stay in place.
bool CNewMenuIcons::Reload() {
  if (m_resourceId == 0) return false;
  int cx = m_IconsList.Width(), cy = m_IconsList.Height();
  if (cx <= 0 || cy <= 0) cx = cy = 16;
  const std::vector<UINT> ids = m_IDs;
  if (!LoadBitmapResource(cx, cy, m_resourceId, m_module)) return false;
  m_IDs = ids;
  return Rebuild();
}

// Leaves m_resourceId alone. The list is filled even when `commands` holds nothing but its closing
// 0, yet the result is then false.
bool CNewMenuIcons::LoadFromImage(const QImage& strip, int cx, int cy, const uint16_t* commands,
                                  COLORREF key) {
  if (strip.isNull() || cx <= 0 || cy <= 0 || !commands) return false;
  m_crTransparent = key;
  m_IconsList.Create(cx, cy);
  m_IconsList.AddStrip(Masked(strip, key));
  m_IDs.clear();
  for (const uint16_t* c = commands; *c; ++c) m_IDs.push_back(*c);
  return Rebuild() && !m_IDs.empty();
}

bool CNewMenuIcons::LoadToolbar(const uint16_t* description, COLORREF key) {
  if (!description) return false;
  m_crTransparent = key;
  const int id = description[0], cx = description[1], cy = description[2];
  // The key has to be stored before this call, since the bitmap is masked with m_crTransparent
  // while loading.
  if (!LoadBitmapResource(cx, cy, id, nullptr)) return false;
  m_resourceId = id;
  for (const uint16_t* c = description + 3; *c; ++c) m_IDs.push_back(*c);
  return Rebuild() && !m_IDs.empty();
}

bool CNewMenuIcons::LoadToolbarResource(int id, const LanguagePack* module) {
  m_resourceId = id;
  m_module = module;
  // toolbars.xml: <toolbars><toolbar id="N" width="16" height="16"
  // commands="101,102,0,103"/></toolbars>; 0 is a separator without image.
  const LanguagePack* pack = PackOr(module);
  if (!pack) return false;
  QFile file(QString::fromStdString(pack->FilePath("toolbars.xml")));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QXmlStreamReader xml(&file);
  // Steps into the root element; the loop below then visits its direct children, and
  // skipCurrentElement passes over the content of those that don't match.
  if (!xml.readNextStartElement()) return false;
  while (xml.readNextStartElement()) {
    const auto a = xml.attributes();
    if (xml.name() == u"toolbar" && a.value(QLatin1String("id")).toInt() == id) {
      const int cx = a.value(QLatin1String("width")).toInt(), cy = a.value(QLatin1String("height")).toInt();
      if (!LoadBitmapResource(cx, cy, id, module)) return false;
      m_IDs.clear();
      for (const auto& part : a.value(QLatin1String("commands")).toString().split(u',', Qt::SkipEmptyParts)) {
        const UINT cmd = part.trimmed().toUInt();
        // Separators have no picture in the strip, so dropping the zeros keeps commands and cells
        // in step: "101,102,0,103" gives 103 position 2 and picture index 6.
        if (cmd) m_IDs.push_back(cmd);
      }
      return Rebuild();
    }
    xml.skipCurrentElement();
  }
  return false;
}

// Commands must agree in number and order. The last comparison rejects a list with extra commands:
// a description with 5, 7 against a list with 5, 7, 9 ends at i = 2, not 3.
bool CNewMenuIcons::MatchesToolbar(const uint16_t* description, COLORREF key) const {
  if (!description || key != m_crTransparent || description[0] != m_resourceId) return false;
  size_t i = 0;
  for (const uint16_t* c = description + 3; *c; ++c, ++i)
    if (i >= m_IDs.size() || m_IDs[i] != *c) return false;
  return i == m_IDs.size();
}

// Pointers are compared as given, so a null module and an explicit pointer to the current pack
// count as different sources.
bool CNewMenuIcons::IsSameResource(int id, const LanguagePack* module) const {
  return id == m_resourceId && module == m_module;
}

// Checks everything before touching the image list, so a failure leaves the old pictures. On
// success the list holds one picture per cell, and Rebuild must follow before indexes from
// FindIndex fit.
bool CNewMenuIcons::LoadBitmapResource(int cx, int cy, int id, const LanguagePack* module) {
  const QImage bitmap = LoadPackBitmap(id, cy, module);
  if (bitmap.isNull() || cx <= 0 || cy <= 0) return false;
  m_nColors = bitmap.colorCount();
  m_IconsList.Create(cx, cy);
  m_IconsList.AddStrip(Masked(bitmap, m_crTransparent));
  return true;
}

int CNewMenuIcons::AddPlainImage(const QImage& icon, int index) {
  if (index >= 0) return m_IconsList.Replace(index, icon) ? index : -1;
  return m_IconsList.Add(icon);
}

// The shading is done on a copy; QImage detaches when written to, so the caller's picture keeps
// its colours.
int CNewMenuIcons::AddShadedImage(const QImage& icon, int index) {
  QImage shaded = icon;
  ColorizeImage(shaded, 110, ShadeColour());
  if (index >= 0) return m_IconsList.Replace(index, shaded) ? index : -1;
  return m_IconsList.Add(shaded);
}

// Expects one picture per command: picture k moves to 3k, with its plain copy at 3k + 1 and the
// shaded one at 3k + 2. A second run over the result would triple it again, turning 2 pictures
// into 6 and then 18, so it belongs right after a fresh load.
bool CNewMenuIcons::Rebuild() {
  const int n = m_IconsList.GetImageCount();
  // The pictures are read from this copy while the member list is created anew and filled.
  CImageList old = m_IconsList;
  m_IconsList.Create(old.Width(), old.Height());
  for (int k = 0; k < n; ++k) {
    const QImage& img = old.Image(k);
    m_IconsList.Add(img);
    AddPlainImage(img, -1);
    AddShadedImage(img, -1);
  }
  return true;
}

void CNewMenuIcons::DrawImage(QPainter& p, Point at, int index) const { m_IconsList.Draw(p, index, at); }

// ---- CNewMenuBitmaps --------------------------------------------------------

int CNewMenuBitmaps::AddBitmap(int bitmapId, COLORREF key, const LanguagePack* module) {
  // The bitmap's number serves as the entry's id here. A listed one is returned at once, without
  // looking at the key or module.
  const auto it = std::find(m_IDs.begin(), m_IDs.end(), static_cast<UINT>(bitmapId));
  if (it != m_IDs.end()) return static_cast<int>(3 * (it - m_IDs.begin()));
  QImage bitmap = LoadPackBitmap(bitmapId, 0, module);
  if (bitmap.isNull()) return -1;
  // Sizes are logical: a sharp drawing has twice the pixels.
  const qreal ratio = bitmap.devicePixelRatio();
  const QSize size = LogicalSize(bitmap);
  if (m_IconsList.GetImageCount() > 0) {
    // A wider bitmap of the right height is accepted and cut to its first cell: 64 x 16 becomes 16
    // x 16 in a list of that size. Narrower ones or other heights are refused.
    if (size.width() < m_IconsList.Width() || size.height() != m_IconsList.Height()) return -1;
    bitmap = bitmap.copy(0, 0, qRound(m_IconsList.Width() * ratio), qRound(m_IconsList.Height() * ratio));
    bitmap.setDevicePixelRatio(ratio);
  } else {
    // The first bitmap fixes the cell size of the list, with its full width and height.
    m_IconsList.Create(size.width(), size.height());
  }
  m_TranspColors.push_back(key);
  m_IDs.push_back(static_cast<UINT>(bitmapId));
  const QImage masked = Masked(bitmap, key);
  // The three pictures go in together and in this order, to match the one id just added; the
  // second entry therefore gets index 3.
  const int index = m_IconsList.Add(masked);
  AddPlainImage(masked, -1);
  AddShadedImage(masked, -1);
  return index;
}

// Unlike AddBitmap, this demands the exact cell size and never crops.
int CNewMenuBitmaps::AddIcon(const QImage& icon, UINT command) {
  if (icon.isNull()) return -1;
  const QSize size = LogicalSize(icon);
  if (m_IconsList.GetImageCount() > 0) {
    if (size.width() != m_IconsList.Width() || size.height() != m_IconsList.Height()) return -1;
  } else {
    m_IconsList.Create(size.width(), size.height());
  }
  // Command 0 is never looked up, so each such picture gets an entry of its own. A listed command
  // keeps its index, and its three looks are replaced in place.
  if (command != 0) {
    const auto it = std::find(m_IDs.begin(), m_IDs.end(), command);
    if (it != m_IDs.end()) {
      const int base = static_cast<int>(3 * (it - m_IDs.begin()));
      m_IconsList.Replace(base, icon);
      AddPlainImage(icon, base + 1);
      AddShadedImage(icon, base + 2);
      return base;
    }
  }
  m_TranspColors.push_back(CLR_NONE);
  m_IDs.push_back(command);
  const int index = m_IconsList.Add(icon);
  AddPlainImage(icon, -1);
  AddShadedImage(icon, -1);
  return index;
}

// Nothing is read from the pack: the first picture of each triple is the source for the other two,
// which also suits pictures that came from an image list.
bool CNewMenuBitmaps::Reload() {
  for (int base = 0; base + 2 < m_IconsList.GetImageCount(); base += 3) {
    const QImage img = m_IconsList.Image(base);
    AddPlainImage(img, base + 1);
    AddShadedImage(img, base + 2);
  }
  return true;
}

// ---- CNewMenuPNGs -----------------------------------------------------------

bool CNewMenuPNGs::GetIconSize(int& cx, int& cy) const {
  // The size comes from the toolbar description, as m_IconsList is not filled by this class's
  // loading or drawing.
  cx = m_cellWidth;
  cy = m_cellHeight;
  return true;
}

bool CNewMenuPNGs::LoadToolbar(const uint16_t* description, COLORREF key) {
  if (!description) return false;
  m_crTransparent = key;
  m_cellWidth = description[1];
  m_cellHeight = description[2];
  m_resourceId = description[0];
  if (!m_png.Load(m_resourceId, "PNG")) return false;
  for (const uint16_t* c = description + 3; *c; ++c) m_IDs.push_back(*c);
  return true;
}

// The index splits into column and row: 7 in a strip of 16 x 16 cells is column 2, row 1, so the
// cell starts at (32, 16).
void CNewMenuPNGs::DrawImage(QPainter& p, Point at, int index) const {
  if (index < 0 || !m_png.IsLoaded()) return;
  const Rect cell = Rect::Sized(index / 3 * m_cellWidth, index % 3 * m_cellHeight, m_cellWidth, m_cellHeight);
  // On a high-density surface the strip's sharp drawing, where the pack has one.
  DrawImageCell(p, m_png.image(p.device() ? p.device()->devicePixelRatioF() : 1), at, cell);
}

// ---- Sharing ----------------------------------------------------------------

int MenuIconsAddRef(CNewMenuIcons* icons) {
  if (!icons) return 0;
  return ++icons->m_dwRefCount;
}

// The list may be gone after this call, so a caller must not use the pointer once 0 comes back.
int MenuIconsRelease(CNewMenuIcons* icons) {
  if (!icons) return 0;
  const int count = --icons->m_dwRefCount;
  if (count <= 0) {
    auto& reg = Registry();
    reg.erase(std::remove(reg.begin(), reg.end(), icons), reg.end());
    delete icons;
    return 0;
  }
  return count;
}

const std::vector<CNewMenuIcons*>& MenuIconLists() { return Registry(); }

CNewMenuIcons* FindOrLoadToolbarIconsByResource(CNewMenu* menu, int toolbarId, const LanguagePack* module) {
  for (CNewMenuIcons* list : Registry())
    if (list->IsSameResource(toolbarId, module)) return list;
  auto list = std::make_unique<CNewMenuIcons>();
  // Set before loading, because the bitmap is masked with this colour. The unique_ptr frees the
  // list when loading fails, and only a loaded list is registered.
  list->m_crTransparent = menu ? menu->m_bitmapBackground : CLR_DEFAULT;
  if (!list->LoadToolbarResource(toolbarId, module)) return nullptr;
  Registry().push_back(list.get());
  return list.release();
}

// Each bitmap list holds one cell size, so the bitmap is offered to them in turn and a new list is
// started when none takes it. A failure sets the index to -1 and returns null.
CNewMenuIcons* FindOrAddBitmapIcon(CNewMenu* menu, int bitmapId, int* index) {
  const COLORREF key = menu ? menu->m_bitmapBackground : CLR_DEFAULT;
  for (CNewMenuIcons* list : Registry()) {
    if (auto* bitmaps = dynamic_cast<CNewMenuBitmaps*>(list)) {
      const int i = bitmaps->AddBitmap(bitmapId, key);
      if (i >= 0) {
        *index = i;
        return bitmaps;
      }
    }
  }
  auto bitmaps = std::make_unique<CNewMenuBitmaps>();
  bitmaps->m_crTransparent = key;
  const int i = bitmaps->AddBitmap(bitmapId, key);
  if (i < 0) {
    *index = -1;
    return nullptr;
  }
  *index = i;
  Registry().push_back(bitmaps.get());
  return bitmaps.release();
}

// The index is set to -1 up front, so the early returns need not touch it. A command already
// listed in a list of this cell size has its picture replaced there.
CNewMenuIcons* FindOrAddImageListIcon(CNewMenu* menu, UINT command, const CImageList* images, int imageIndex,
                                      int* index) {
  *index = -1;
  if (!images || imageIndex < 0 || imageIndex >= images->GetImageCount()) return nullptr;
  const QImage& icon = images->Image(imageIndex);
  for (CNewMenuIcons* list : Registry()) {
    if (auto* bitmaps = dynamic_cast<CNewMenuBitmaps*>(list)) {
      const int i = bitmaps->AddIcon(icon, command);
      if (i >= 0) {
        *index = i;
        return bitmaps;
      }
    }
  }
  auto bitmaps = std::make_unique<CNewMenuBitmaps>();
  bitmaps->m_crTransparent = menu ? menu->m_bitmapBackground : CLR_DEFAULT;
  const int i = bitmaps->AddIcon(icon, command);
  if (i < 0) return nullptr;
  *index = i;
  Registry().push_back(bitmaps.get());
  return bitmaps.release();
}

CNewMenuIcons* FindOrLoadToolbarIcons(const uint16_t* description, COLORREF key) {
  for (CNewMenuIcons* list : Registry())
    if (list->MatchesToolbar(description, key)) return list;
  // The theme is read only after the search: it chooses the class of a new list and plays no part
  // in matching.
  const int code = CurrentMenuThemeCode();
  std::unique_ptr<CNewMenuIcons> list;
  if (code == 12 || code == 13)
    list = std::make_unique<CNewMenuPNGs>();
  else
    list = std::make_unique<CNewMenuIcons>();
  if (!list->LoadToolbar(description, key)) return nullptr;
  Registry().push_back(list.get());
  return list.release();
}

bool RefreshAllIcons(uint64_t nowMs) {
  static uint64_t last = 0;
  static bool ran = false;
  // The first call always runs, whatever the clock says. After a refresh at 10000, a call at 11999
  // is turned down and one at 12000 goes through.
  if (ran && nowMs - last < 2000) return false;
  ran = true;
  last = nowMs;
  for (CNewMenuIcons* list : Registry()) list->Reload();
  return true;
}
