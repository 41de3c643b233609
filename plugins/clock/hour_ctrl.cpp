/*
 * Keeps a text field, a pair of arrows and an owner window agreed on one time of day, counted in
 * minutes. CHourCtrl holds the value and links the parts, which Attach has to connect first. Typed
 * text is repaired by NormalizeHourText and arrives through OnTextValue; arrow and wheel steps
 * arrive through OnSpinStep. Both paths send WM_CLOCK_HOUR_CHANGED to the owner window, while
 * SetMinutes changes the parts without that message.
 */
#include "plugins/clock/hour_ctrl.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_time.h"
#include "plugins/clock/text_utils.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/field_arrows.h"

namespace chronotal {

namespace {

constexpr int kMaxHourTextLength = 5;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Edits of the text that keep the selection on the same characters.
struct Repair {
  // A reference, so each edit changes the text and selection of the HourText being repaired.
  HourText& t;
  void Remove(int at) {
    t.text.erase(size_t(at), 1);
    // A bound behind the removed character moves left with the text: in "1a2" with the caret at 2,
    // removing index 1 leaves it at 1.
    if (t.selStart > at) --t.selStart;
    if (t.selEnd > at) --t.selEnd;
  }
  void Insert(int at, const std::u16string& s) {
    t.text.insert(size_t(at), s);
    if (t.selStart >= at) t.selStart += int(s.size());
    if (t.selEnd >= at) t.selEnd += int(s.size());
  }
  void ClampSelection() {
    const int n = int(t.text.size());
    t.selStart = std::min(t.selStart, n);
    t.selEnd = std::min(t.selEnd, n);
  }
};

// Does not check its characters, so the text must already be stripped to digits in the range; an
// empty range gives 0.
int Value(const std::u16string& s, size_t from, size_t to) {
  int v = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) v = v * 10 + (s[i] - u'0');
  return v;
}

}  // namespace

// The passes build on each other: strip foreign characters, keep the first colon, cut both parts
// to two places, fill in what is missing, then drop digits until hours and minutes are in range.
// From the point where c is set, a colon is sure to stand there. A typed "12:" stays as it is, its
// minutes counting as 0.
HourText NormalizeHourText(HourText t) {
  Repair r{t};
  // Runs from the end, so a removal does not shift the characters still to be visited.
  for (int i = int(t.text.size()) - 1; i >= 0; --i)
    if (!IsDigit(t.text[size_t(i)]) && t.text[size_t(i)] != u':') r.Remove(i);
  size_t colon = t.text.find(u':');
  if (colon != std::u16string::npos) {
    for (size_t i = t.text.size(); i > colon + 1; --i)
      if (t.text[i - 1] == u':') r.Remove(int(i - 1));
    // The hours keep their first two characters.
    while (colon > 2) {
      r.Remove(int(colon - 1));
      --colon;
    }
    if (t.text.size() > colon + 3) {
      t.text.resize(colon + 3);
      r.ClampSelection();
    }
    // ":30" becomes "00:30" with the hours selected, so the next digit replaces them.
    if (colon == 0) {
      r.Insert(0, u"00");
      colon = 2;
      t.selStart = 0;
      t.selEnd = 2;
      if (t.text.size() > size_t(kMaxHourTextLength)) t.text.resize(kMaxHourTextLength);
    }
  } else if (t.text.size() > 2) {
    t.text.resize(2);
    r.ClampSelection();
  }
  if (t.text.empty()) {
    t.text = u"00:00";
    t.selStart = 0;
    t.selEnd = 2;
    colon = 2;
  }
  if (colon == std::u16string::npos) {
    colon = t.text.size();
    // Appended without Insert, which would push a caret at the end along: after typing "7" the
    // text is "7:00" and the caret still follows the 7.
    t.text += u":00";
  }
  int c = int(colon);
  // A caret right behind two hour digits moves on and selects the minutes, so typing continues
  // there without a colon.
  if (t.selStart == 2 && t.selEnd == 2 && c == 2) {
    t.selStart = 3;
    t.selEnd = int(t.text.size());
  }
  int hours = Value(t.text, 0, size_t(c));
  while (hours > 23) {
    // With the caret in the hours the digit before it goes, normally the one just typed: a 3 put
    // before "9:00" gives "39:00" and falls back to "9:00". Otherwise the last hour digit goes, so
    // "29:00" becomes "2:00". One digit is at most 9, which ends the loop.
    if (t.selStart > 0 && t.selStart <= c)
      r.Remove(t.selStart - 1);
    else
      r.Remove(c - 1);
    --c;
    hours = Value(t.text, 0, size_t(c));
  }
  int minutes = Value(t.text, size_t(c) + 1, t.text.size());
  while (minutes > 59) {
    // The same rule for minutes: "12:75" with the caret at the end becomes "12:7", with the caret
    // between 7 and 5 it becomes "12:5".
    if (t.selStart > c + 1) {
      r.Remove(t.selStart - 1);
    } else {
      t.text.pop_back();
      r.ClampSelection();
    }
    minutes = Value(t.text, size_t(c) + 1, t.text.size());
  }
  return t;
}

int WrapMinutes(int position, int delta) {
  // The remainder keeps the sign in C++, hence the second round: 0 and -1 give -1, then 1439,
  // which is 23:59.
  return ((position + delta) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
}

// ---- CHourEdit ----------------------------------------------------------------

CHourEdit::CHourEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kMaxHourTextLength);
  setAlignment(Qt::AlignRight);
  connect(this, &QLineEdit::textEdited, this, [this] { OnEdited(); });
}

// setText does not emit textEdited, so showing a value does not run the repair; the owner is told
// directly. Values outside the day are wrapped for display: 1500 shows as minute 60.
void CHourEdit::ShowMinutes(int minutes) {
  setText(QString::fromStdU16String(
      FormatClockText(((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay)));
  if (owner_) owner_->OnEdited();
}

void CHourEdit::OnEdited() {
  HourText t;
  t.text = text().toStdU16String();
  if (hasSelectedText()) {
    t.selStart = selectionStart();
    t.selEnd = t.selStart + int(selectedText().size());
  } else {
    t.selStart = t.selEnd = cursorPosition();
  }
  const HourText repaired = NormalizeHourText(t);
  if (repaired.text != t.text) setText(QString::fromStdU16String(repaired.text));
  // Must follow setText, which moves the cursor to the end.
  setSelection(repaired.selStart, repaired.selEnd - repaired.selStart);
  if (owner_) {
    // The value goes first, so minutes_ is already new when the edited notice reaches the owner
    // window.
    owner_->OnTextValue(ParseClockText(repaired.text));
    owner_->OnEdited();
  }
}

void CHourEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  const int colon = int(text().indexOf(u':'));
  // Selects the hours after the base class has run, since that may select the whole text on
  // tabbing in.
  setSelection(0, colon < 0 ? int(text().size()) : colon);
}

void CHourEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (owner_) owner_->SetMinutes(ParseClockText(text().toStdU16String()));
}

void CHourEdit::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (owner_ && delta != 0) {
    // One notch of an ordinary wheel moves the time by its delta, 120 minutes.
    const int value = WrapMinutes(owner_->GetMinutes(), delta);
    // The answer is ignored here, unlike in Step, and the arrows are moved in any case. From
    // 23:30, one notch up gives 1410 + 120 = 1530, wrapped to 90, or 01:30.
    owner_->OnSpinStep(value, delta > 0 ? 1 : -1);
    owner_->spin()->SetPosition(value);
  }
  e->accept();
}

void CHourEdit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    const unsigned key = e->key() == Qt::Key_Escape ? kKeyEscape : kKeyEnter;
    ctl::SendCtlMessage(owner_ ? owner_->Owner() : parentWidget(), WM_CHAR_FORWARDED, key, 0);
    // Accepting the key keeps it from travelling on to the parent widgets, so the forwarded
    // message is what reports Enter or Escape.
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// ---- CHourSpinButton ------------------------------------------------------------

CHourSpinButton::CHourSpinButton(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  for (QToolButton* b : {up_, down_}) {
    b->setArrowType(b == up_ ? Qt::UpArrow : Qt::DownArrow);
    // A held button emits clicked repeatedly, and each one runs Step.
    b->setAutoRepeat(true);
    // A fixed width; the height follows the field the arrows sit in.
    b->setFixedWidth(16);
    b->setMinimumHeight(6);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Clicking an arrow leaves the focus in the field; losing it would run focusOutEvent and set
    // the value again.
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  setFixedSize(16, 22);
}

void CHourSpinButton::Step(int delta) {
  const int value = WrapMinutes(position_, delta);
  // A non-zero answer of the owner stops the control's own move.
  if (owner_ && owner_->OnSpinStep(value, delta > 0 ? 1 : -1)) return;
  position_ = value;
}

// ---- CHourCtrl -------------------------------------------------------------------

QWidget* CHourCtrl::Owner() const {
  if (owner_) return owner_;
  return edit_ ? edit_->parentWidget() : nullptr;
}

void CHourCtrl::Attach(CHourEdit* edit, CHourSpinButton* spin) {
  edit_ = edit;
  spin_ = spin;
  // The arrows sit inside the field they step, as a spin box's do.
  ctl::PutArrowsInside(edit_, spin_);
  edit_->SetOwner(this);
  spin_->SetOwner(this);
  minutes_ = 0;
  edit_->ShowMinutes(0);
  spin_->SetPosition(0);
}

// Stores the value as given; only the display wraps it into one day.
void CHourCtrl::SetMinutes(int minutes) {
  minutes_ = minutes;
  if (edit_) edit_->ShowMinutes(minutes);
  if (spin_) spin_->SetPosition(minutes & 0xFFFF);
}

void CHourCtrl::Enable(bool on) {
  if (edit_) edit_->setEnabled(on);
  if (spin_) spin_->setEnabled(on);
}

// The value and text are updated before the message, so a handler already sees the new time. The
// direction, 1 or -1, tells a step from typing, which sends 0. The arrows' position is left to the
// caller.
bool CHourCtrl::OnSpinStep(int minutes, int direction) {
  minutes_ = minutes;
  if (edit_) edit_->ShowMinutes(minutes);
  return ctl::SendCtlMessage(Owner(), WM_CLOCK_HOUR_CHANGED, plat::WPARAM(minutes),
                             plat::LPARAM(direction)) != 0;
}

// Leaves the field alone, because rewriting the text here would disturb the caret while the user
// types.
void CHourCtrl::OnTextValue(int minutes) {
  minutes_ = minutes;
  if (spin_) spin_->SetPosition(minutes);
  ctl::SendCtlMessage(Owner(), WM_CLOCK_HOUR_CHANGED, plat::WPARAM(minutes), 0);
}

void CHourCtrl::OnEdited() { ctl::SendCtlMessage(Owner(), WM_CLOCK_HOUR_EDITED, 0, 0); }

}  // namespace chronotal
