// Icons of skinned menu items. An icon list keeps three looks per command
// (the picture, a plain copy and a copy shaded towards the menu colour) so
// painting can pick the look that fits the item's state. Lists are shared by
// every menu of the process: a list is found again when another menu asks
// for the same source and freed when the last item using it goes away.
//
// CNewMenuIcons holds toolbar and bitmap pictures, CNewMenuBitmaps collects
// single pictures, CNewMenuPNGs draws the cells of a PNG strip of the
// language pack (column = command position, rows = idle, disabled, selected).
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/image_list.h"
#include "reader/controls/png_resource.h"

class CNewMenu;
class LanguagePack;

class CNewMenuIcons {
 public:
  CNewMenuIcons() = default;
  virtual ~CNewMenuIcons() = default;
  CNewMenuIcons(const CNewMenuIcons&) = delete;
  CNewMenuIcons& operator=(const CNewMenuIcons&) = delete;

  virtual void FreeImage() {}
  virtual bool GetIconSize(int& cx, int& cy) const;
  // 3 x the position of the last occurrence of the command, or -1.
  virtual int FindIndex(ctl::UINT command) const;
  virtual bool Reload();
  // Fills the list from a strip of cx x cy cells for the commands (ending
  // in 0), with `key` as the transparent colour.
  virtual bool LoadFromImage(const QImage& strip, int cx, int cy, const uint16_t* commands,
                             ctl::COLORREF key);
  // {resource id, width, height, commands..., 0}
  virtual bool LoadToolbar(const uint16_t* description, ctl::COLORREF key);
  virtual bool LoadToolbarResource(int id, const LanguagePack* module);
  virtual bool MatchesToolbar(const uint16_t* description, ctl::COLORREF key) const;
  virtual bool IsSameResource(int id, const LanguagePack* module) const;
  virtual bool LoadBitmapResource(int cx, int cy, int id, const LanguagePack* module);
  // Adds (index -1) or replaces the picture as a plain image; its index.
  virtual int AddPlainImage(const QImage& icon, int index);
  // Adds or replaces a copy shaded towards the current theme's menu colour.
  virtual int AddShadedImage(const QImage& icon, int index);
  // Turns every picture of the list into its three looks.
  virtual bool Rebuild();
  virtual void DrawImage(QPainter& p, ctl::Point at, int index) const;
  virtual int GetType() const { return 1; }
  std::string Dump() const { return "NewMenuIcons: \n"; }

  int ImageCount() const { return m_IconsList.GetImageCount(); }
  const QImage& ImageAt(int index) const { return m_IconsList.Image(index); }

  int m_resourceId = 0;  // 0: no resource
  const LanguagePack* m_module = nullptr;
  int m_nCompareKey = 0;
  int m_nColors = 0;
  ctl::COLORREF m_crTransparent = ctl::CLR_NONE;
  CImageList m_IconsList;
  std::vector<ctl::UINT> m_IDs;
  int m_dwRefCount = 0;
};

class CNewMenuBitmaps : public CNewMenuIcons {
 public:
  // Adds a bitmap of the pack (its first image) for command `id`; 3 x its
  // position when listed already, -1 when its size differs from the list's.
  int AddBitmap(int bitmapId, ctl::COLORREF key, const LanguagePack* module = nullptr);
  // Adds (or, for a listed non-zero command, replaces) a picture; its index
  // or -1 on a size mismatch.
  int AddIcon(const QImage& icon, ctl::UINT command);
  bool Reload() override;
  int GetType() const override { return 2; }

  std::vector<ctl::COLORREF> m_TranspColors;
};

class CNewMenuPNGs : public CNewMenuIcons {
 public:
  void FreeImage() override { m_png.Free(); }
  bool GetIconSize(int& cx, int& cy) const override;
  bool LoadToolbar(const uint16_t* description, ctl::COLORREF key) override;
  bool Rebuild() override { return true; }
  bool Reload() override { return true; }
  void DrawImage(QPainter& p, ctl::Point at, int index) const override;
  int GetType() const override { return 3; }

  CPngResource m_png;
  int m_cellWidth = 0, m_cellHeight = 0;
};

// Counted references held by menu item records; a null list answers 0.
int MenuIconsAddRef(CNewMenuIcons* icons);
int MenuIconsRelease(CNewMenuIcons* icons);
// The shared lists of the process.
const std::vector<CNewMenuIcons*>& MenuIconLists();

CNewMenuIcons* FindOrLoadToolbarIconsByResource(CNewMenu* menu, int toolbarId, const LanguagePack* module);
CNewMenuIcons* FindOrAddBitmapIcon(CNewMenu* menu, int bitmapId, int* index);
CNewMenuIcons* FindOrAddImageListIcon(CNewMenu* menu, ctl::UINT command, const CImageList* images,
                                      int imageIndex, int* index);
// Finds a registered list for the description or loads a new one: a PNG
// strip for themes 12 and 13, bitmaps otherwise. Null when nothing loads.
CNewMenuIcons* FindOrLoadToolbarIcons(const uint16_t* description, ctl::COLORREF key);
// Regenerates the derived looks of every list (colour changes), at most once
// every 2000 ms; `nowMs` is the caller's clock.
bool RefreshAllIcons(uint64_t nowMs);
