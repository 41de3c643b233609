// The main window's rebar and its four bands: the buttons bar (the player's
// eight buttons), the volume bar, the speed bar and the voice bar. The
// rebar lays the bands out in rows from the main window model's band order,
// widths and visibility, paints the dark stripe texture under them with a
// grip at each band's left, and offers a context menu that shows or hides
// each band and switches the buttons' captions.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <array>
#include <vector>

#include "platform/messages.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/transp_text.h"
#include "reader/controls/tt_combo.h"
#include "reader/windows/qt/skin_bars.h"
#include "reader/windows/reader_faces.h"

class CLanguageVoices;
class CSpeechThreadSlot;
class CVTTSThread;
class XmlConfig;

// What the voice bar works with: the speaking thread, the voice catalogue,
// the configuration ("synth" "no") and the main dialog's stop.
struct VoiceBarContext {
  const CSpeechThreadSlot* speech = nullptr;
  CLanguageVoices* voices = nullptr;
  XmlConfig* config = nullptr;
  std::function<int()> currentLanguage;
  std::function<void()> stopReading;  // the main dialog's own speech, before a voice change
  std::function<bool()> readingInterrupted;
};

// A band's child paints the dark stripe texture its parent hands down
// (message 1104: the brush and the child's place under it).
class CBandDialog : public QWidget {
 public:
  explicit CBandDialog(QWidget* parent, QSize natural = {}) : QWidget(parent), natural_(natural) {}
  void SetBackground(const QBrush* brush, QPoint origin);
  // The width the band likes to have in its row.
  QSize sizeHint() const override { return natural_.isValid() ? natural_ : QWidget::sizeHint(); }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  virtual void PaintContent(QPainter&) {}
  // Gives the children the same background.
  void HandDown();

  const QBrush* brush_ = nullptr;
  QPoint origin_;
  QSize natural_;
};

class CButtonsBarDlg : public CBandDialog {
 public:
  CButtonsBarDlg(plat::HWND dialog, QWidget* parent);
  // 1 icons with text, 2 icons only; false for other values.
  bool SetStyle(int style);
  int Style() const { return style_; }
  // 1 speaking, 3 stopped; false for other values.
  bool SetPlayState(int state);
  int BarWidth() const { return barWidth_; }
  CToolButton* Button(unsigned id) const;
  // The play button's caption in a play state: "Read", or "Stop" while it reads.
  static QString PlayCaption(int state);

 private:
  CPngResource png_;
  std::vector<CToolButton*> buttons_;
  int style_ = 1;
  int playState_ = 3;
  int barWidth_ = -1;
};

class CTarnMainSliders : public CBandDialog {
 public:
  CTarnMainSliders(plat::HWND dialog, QWidget* parent);
  void SetVolume(int volume);
  CPngClodSliderCtrl* Slider() const { return slider_; }

 protected:
  void PaintContent(QPainter& p) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  plat::HWND dialog_;
  CPngResource icon_, skin_;
  CPngClodSliderCtrl* slider_;
};

class CSpeedBarDlg : public CBandDialog {
 public:
  CSpeedBarDlg(plat::HWND dialog, QWidget* parent);
  void SetSpeed(int speed);
  CPngClodSliderCtrl* Slider() const { return slider_; }

 protected:
  void PaintContent(QPainter& p) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  plat::HWND dialog_;
  CPngResource icon_, skin_;
  CPngClodSliderCtrl* slider_;
};

class CVoiceBarDlg : public CBandDialog {
 public:
  CVoiceBarDlg(plat::HWND dialog, QWidget* parent);
  void SetContext(VoiceBarContext context);
  void Refresh();
  void FillLanguages();
  void FillVoices();
  // 0, or -1 when the voice cannot be selected (the user was told).
  int SelectVoice(int voice);
  QComboBox* Languages() const { return languages_; }
  CTTComboBox* Voices() const { return voices_; }

 protected:
  void PaintContent(QPainter& p) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void OnVoiceSelected();
  void OnLanguageSelected();
  int CurrentVoice(bool* known) const;
  void StoreVoice(int voice);

  plat::HWND dialog_;
  VoiceBarContext context_;
  CPngResource icon_, voiceIcon_;
  QComboBox* languages_;
  CTTComboBox* voices_;
  bool filling_ = false;
};

// The rebar: bands in rows from the model's order, the context menu.
class CContextMenuReBar : public CSkinReBar {
 public:
  CContextMenuReBar(CMainWindowModel* model, QWidget* parent);
  void AddBand(QWidget* child, int id);
  QWidget* GetBandWindow(int id) const;
  // Places the bands from the model; returns the height the rows need.
  int Layout(int width);
  int RowsHeight() const { return height_; }
  void OnContextMenu(QPoint global);
  // The bands' widths as placed, for the saved layout.
  void MeasureBands();

 protected:
  std::vector<Band> VisibleBands() const override { return placed_; }
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  CMainWindowModel* model_;
  std::array<QWidget*, kBandCount + 1> bands_{};
  std::vector<Band> placed_;
  int height_ = 0;
};
