// The hour control: an edit and an up-down control that together hold a time
// of day (or a duration under a day) as minutes 0..1439 shown as HH:MM. The
// edit repairs every keystroke so that its text stays a valid time; steps of
// the arrows and of the wheel wrap around midnight. Its owner hears of every
// change with WM_CLOCK_HOUR_CHANGED and WM_CLOCK_HOUR_EDITED.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <string>

class QToolButton;

namespace chronotal {

// The edit's text and selection as the repair sees them.
struct HourText {
  std::u16string text;
  int selStart = 0, selEnd = 0;
  bool operator==(const HourText&) const = default;
};
// Repairs a typed text: digits and one colon, at most two hour digits and two
// minute digits, hours 0-23 and minutes 0-59 (dropping what was just typed
// when it overflows), the selection kept on the same characters; after the
// second hour digit the minutes are selected.
HourText NormalizeHourText(HourText in);
// An arrow or wheel step: (position + delta) wrapped into 0..1439.
int WrapMinutes(int position, int delta);

class CHourCtrl;

class CHourEdit : public QLineEdit {
 public:
  explicit CHourEdit(QWidget* parent = nullptr);
  void SetOwner(CHourCtrl* owner) { owner_ = owner; }
  // The program sets the text (minutes reduced to one day).
  void ShowMinutes(int minutes);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void OnEdited();
  CHourCtrl* owner_ = nullptr;
};

// The up-down control beside the edit: two small arrows.
class CHourSpinButton : public QWidget {
 public:
  explicit CHourSpinButton(QWidget* parent = nullptr);
  void SetOwner(CHourCtrl* owner) { owner_ = owner; }
  void SetPosition(int position) { position_ = position; }
  int Position() const { return position_; }
  // One arrow click: +1 or -1.
  void Step(int delta);

 private:
  CHourCtrl* owner_ = nullptr;
  int position_ = 0;
  QToolButton* up_;
  QToolButton* down_;
};

// Binds the two; not a window. The owner (a dialog) hears the messages.
class CHourCtrl {
 public:
  virtual ~CHourCtrl() = default;
  void Attach(CHourEdit* edit, CHourSpinButton* spin);
  void SetMinutes(int minutes);
  int GetMinutes() const { return minutes_; }
  void Enable(bool on);
  // An arrow or wheel step to `minutes`; true when the owner stops the move.
  bool OnSpinStep(int minutes, int direction);
  // A repaired keystroke gave this value.
  void OnTextValue(int minutes);
  void OnEdited();
  CHourEdit* edit() const { return edit_; }
  CHourSpinButton* spin() const { return spin_; }
  // The dialog that hears the control's messages: the edit's parent unless
  // set (an edit laid out in a group box belongs to the dialog around it).
  void SetOwner(QWidget* owner) { owner_ = owner; }
  QWidget* Owner() const;

 private:
  QPointer<QWidget> owner_;
  CHourEdit* edit_ = nullptr;
  CHourSpinButton* spin_ = nullptr;
  int minutes_ = 0;
};

}  // namespace chronotal
