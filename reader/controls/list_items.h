// The items of an items list box's rows: texts, hyperlinks, check boxes, PNG
// buttons, icons and image-list pictures. They are plain objects with a
// reference count, not windows: each lays itself out in its row relative to
// the row's other items, draws into the row's off-screen image, and reacts
// to the mouse and keys the list box hands it. A click reaches the list box
// as message 1124 (sent), an accelerator key as 1125 (posted).
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

#include "reader/controls/ctl_defs.h"

class CItemsListBox;
class CImageList;

// The item kinds (GetType).
enum CILB_Type {
  kIlbCheckBox = 0,
  kIlbText = 1,
  kIlbHyperlink = 2,
  kIlbPngButton = 3,
  kIlbIcon = 4,
  kIlbImage = 5,
};

class CILB_Control {
 public:
  // SetAnchor's value for "the right edge of the row area".
  static CILB_Control* const kAnchorRightEdge;

  explicit CILB_Control(CItemsListBox* owner);
  virtual ~CILB_Control() = default;
  CILB_Control(const CILB_Control&) = delete;
  CILB_Control& operator=(const CILB_Control&) = delete;

  void AddRef() { ++m_nRefCount; }
  // Decreases the count; the item deletes itself at 0. Null is ignored.
  static void Release(CILB_Control* item);

  void PlaceRightOf(CILB_Control* item);
  void PlaceBelow(CILB_Control* item);
  // Another item, or kAnchorRightEdge.
  void SetAnchor(CILB_Control* item) { m_pAnchor = item; }
  // A key of -1 empties the list first (and adds nothing).
  void AddAccelerator(int virtualKey, bool shift = false, bool ctrl = false, bool alt = false);

  virtual void Layout(const ctl::Rect& area);
  virtual void CalcSize() {}
  virtual void Draw(QPainter& p) = 0;
  virtual bool OnSetCursor() { return false; }
  virtual bool OnMouseEnter() { return false; }
  virtual void OnMouseLeave() { m_bPressed = false; }
  virtual bool OnLButtonDown();
  virtual bool OnLButtonUp();
  virtual void OnClick();
  virtual bool OnKey(int virtualKey, int repeat, int flags);
  virtual void Activate();
  virtual bool SelectsRow() const { return true; }
  virtual int GetType() const = 0;

  // The font used for measuring and drawing (the list's when none is set).
  QFont EffectiveFont() const;

  struct Accelerator {
    int key;
    bool shift, ctrl, alt;
  };

  int m_nRefCount = 1;
  CItemsListBox* m_pOwner;
  ctl::Rect m_rc;  // row coordinates
  QString m_text;
  QString m_tooltip;
  const QFont* m_pFont = nullptr;  // not owned
  ctl::UINT m_format = ctl::DT_WORDBREAK;
  ctl::COLORREF m_color = 0;
  bool m_bSelectedOnly = false;
  int m_nId = -1;
  std::vector<CILB_Control*> m_leftNeighbours;
  std::vector<CILB_Control*> m_upperNeighbours;
  CILB_Control* m_pAnchor = nullptr;
  int m_vGap = 3, m_hGap = 3, m_anchorGap = 3;
  bool m_bRightEdgeGap = false;
  bool m_bAutoSize = false;
  bool m_bEnabled = true;
  bool m_bPressed = false;
  std::vector<Accelerator> m_accelerators;

 protected:
  void Invalidate();
};

class CILB_CheckBox : public CILB_Control {
 public:
  using CILB_Control::CILB_Control;
  void Draw(QPainter& p) override;
  bool OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnClick() override;
  bool SelectsRow() const override { return false; }
  int GetType() const override { return kIlbCheckBox; }

  bool m_bHot = false;
  int m_nCheck = 0;
};

// The visual-style state of a check box (1-4 unchecked normal, hot,
// pressed, disabled; 5-8 the same checked).
int CheckBoxThemeState(int check, bool enabled, bool hot, bool pressed);

class CILB_Text : public CILB_Control {
 public:
  explicit CILB_Text(CItemsListBox* owner);
  void CalcSize() override;
  void Draw(QPainter& p) override;
  int GetType() const override { return kIlbText; }
};

class CILB_Hyperlink : public CILB_Text {
 public:
  explicit CILB_Hyperlink(CItemsListBox* owner);
  void SetUrl(const char16_t* url);
  void Draw(QPainter& p) override;
  bool OnSetCursor() override;
  void OnClick() override;
  int GetType() const override { return kIlbHyperlink; }

  QString m_url;
};

class CILB_PngButton : public CILB_Control {
 public:
  using CILB_Control::CILB_Control;
  void Draw(QPainter& p) override;
  bool OnMouseEnter() override;
  void OnMouseLeave() override;
  bool SelectsRow() const override { return false; }
  int GetType() const override { return kIlbPngButton; }

  bool m_bHot = false;
  const QImage* m_pImage = nullptr;  // not owned
  int m_stripX = 0;
};

class CILB_Icon : public CILB_Control {
 public:
  using CILB_Control::CILB_Control;
  void Draw(QPainter& p) override;
  int GetType() const override { return kIlbIcon; }

  QIcon m_icon;
};

class CILB_Image : public CILB_Control {
 public:
  using CILB_Control::CILB_Control;
  ~CILB_Image() override;
  void Draw(QPainter& p) override;
  int GetType() const override { return kIlbImage; }

  CImageList* m_pImageList = nullptr;
  bool m_bOwnsList = false;
  int m_nImage = 0;
};
