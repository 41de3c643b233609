// Up-down arrows inside the field they step, as a spin box shows them:
// the arrows sit at the field's right end, within its frame, and the
// field's text stops short of them.
#pragma once

class QLineEdit;
class QWidget;

namespace ctl {

// Makes `arrows` a child of `edit` at the edit's inner right end, as high as
// the edit inside its frame, kept there whenever the edit changes its size;
// the edit's text keeps clear of them. The arrows' buttons must be able to
// take that height (a fixed width, no fixed height).
// An edit of fixed width grows by the arrows' width, so its text keeps the
// room it had.
void PutArrowsInside(QLineEdit* edit, QWidget* arrows);

}  // namespace ctl
