#include "reader/controls/new_frame.h"

#include <chrono>

#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_theme.h"

namespace ctl {

HMENU CreateSystemMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  return menu;
}

}  // namespace ctl

using namespace ctl;

CNewFrameCore::CNewFrameCore() {
  m_SystemNewMenu.Attach(CreateSystemMenu());
  clock = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
}

CNewFrameCore::~CNewFrameCore() = default;

bool CNewFrameCore::AttachMenu(QWidget* window, HMENU menu) {
  delete bar_;
  bar_ = nullptr;
  if (!menu) {
    m_DefaultNewMenu.DestroyItems();
    return true;
  }
  if (!m_DefaultNewMenu.LoadMenuFromHandle(menu)) return false;
  UpdateMenuBackground(m_DefaultNewMenu.m_hMenu);
  bar_ = new CNewMenuBar(&m_DefaultNewMenu, window, window);
  bar_->show();
  return true;
}

void CNewFrameCore::DrawMenuBar() {
  if (bar_) bar_->Rebuild();
}

void CNewFrameCore::OnTimer(UINT_PTR id) {
  // Only the hover timer of manual hot tracking concerns the frame, and it
  // is never armed on this system.
  (void)id;
}

bool CNewFrameCore::OnSysColorChange(uint64_t nowMs) {
  const bool refreshed = RefreshAllIcons(nowMs);
  if (IsMenu(m_DefaultNewMenu.m_hMenu)) UpdateMenuBackground(m_DefaultNewMenu.m_hMenu);
  if (bar_) bar_->update();
  return refreshed;
}

int CNewFrameCore::MenuBarHeight() const { return bar_ ? bar_->sizeHint().height() : 0; }

CNewDialog::CNewDialog(int templateId, QWidget* parent) : CDialogBase(templateId, parent) {}

CNewDialog::~CNewDialog() {
  delete bar_;
  bar_ = nullptr;
  m_DefaultNewMenu.DestroyItems();
}

bool CNewDialog::OnInitDialog() {
  if (pendingMenu_) {
    AttachMenu(this, pendingMenu_);
    pendingMenu_ = nullptr;
    const QMargins m = contentsMargins();
    setContentsMargins(m.left(), m.top() + MenuBarHeight(), m.right(), m.bottom());
  }
  return true;
}

bool CNewDialog::event(QEvent* e) {
  if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) && clock)
    OnSysColorChange(clock());
  return CDialogBase::event(e);
}

void CNewDialog::resizeEvent(QResizeEvent* e) {
  CDialogBase::resizeEvent(e);
  // A dialog without a menu has no bar to keep; with one, the bar takes the
  // menu's items again (they may have changed since it was drawn) across
  // the new width.
  if (bar_ && IsMenu(m_DefaultNewMenu.m_hMenu)) {
    UpdateMenuBackground(m_DefaultNewMenu.m_hMenu);
    DrawMenuBar();
    bar_->setGeometry(0, 0, width(), MenuBarHeight());
  }
}
