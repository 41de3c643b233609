// The selection reader's popup: three buttons that take the text selected
// in another program and read it aloud, add it to the temporary panel, or
// read the panel from its start with it. On X11 the selected text is read
// at once; elsewhere the popup grows to show a five-second countdown and a
// cancel button while it waits for the user to copy the text. The popup
// shows the selection reader's model (reader/windows/selection_reader.h).
#pragma once

#include <QTimer>
#include <functional>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/png_resource.h"
#include "reader/windows/selection_reader.h"

class CToolButton;
class QLabel;
class QProgressBar;
class QPushButton;

inline constexpr int kSelTemplate = 577;
inline constexpr int kSelCountdownBar = 1206;
inline constexpr int kSelPngAdd = 578;
inline constexpr int kSelPngReadPanel = 580;

class CSelReaderDlg : public CGradDialog {
 public:
  explicit CSelReaderDlg(CSelectionReaderModel* model, QWidget* parent = nullptr);
  ~CSelReaderDlg() override;

  CToolButton* Button(int id) const;
  QProgressBar* CountdownBar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* WaitText() const { return wait_; }
  // The window's height with the buttons only, and grown for the wait.
  int FoldedHeight() const { return folded_; }
  int GrownHeight() const { return grown_; }
  // The model changed: pictures, countdown, size.
  void Refresh();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}

 private:
  CSelectionReaderModel* model_;
  std::function<void()> previousOnChanged_;
  CPngResource pngs_[4];  // read, add, read the panel, reading
  CToolButton* buttons_[3] = {};
  QLabel* wait_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer countdown_;
  int folded_ = 0, grown_ = 0;
  int shownImage_ = 0;
};
