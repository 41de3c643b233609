#include "reader/windows/qt/bars.h"
#include "reader/core/reader_ids.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/menu_qt.h"
#include "reader/core/prompter.h"
#include "reader/core/xml_config.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/language_voices.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::WM_COMMAND;

// The buttons bar: control id, cell x in PNG 246, checked cell x, tool tip,
// caption (this program's short texts).
struct BarButton {
  unsigned id;
  int cellX, checkedX, tooltip, caption;
  const char16_t* fallback;
};
constexpr BarButton kBarButtons[] = {
    {kButtonsBarCommands[0], 0, 0, 321, 936, u"Paragraph"},
    {kButtonsBarCommands[1], 43, 0, 323, 937, u"Sentence"},
    {kButtonsBarCommands[2], 86, 129, 378, 938, u"Read"},
    {kButtonsBarCommands[3], 387, 0, 324, 939, u"Sentence"},
    {kButtonsBarCommands[4], 344, 0, 322, 940, u"Paragraph"},
    {kButtonsBarCommands[5], 430, 0, 336, 941, u"Mark"},
    {kButtonsBarCommands[6], 301, 0, 333, 942, u"Open"},
    {kButtonsBarCommands[7], 516, 0, 611, 943, u"To file"},
};
static_assert(std::size(kBarButtons) == std::size(kButtonsBarCommands));
constexpr int kPngButtons = 246, kCellWidth = 43, kCellHeight = 35;
constexpr unsigned kPlayButton = 1083;
constexpr int kPngVolumeIcon = 218, kPngSpeedIcon = 219, kPngVoiceIcon = 220, kPngVoiceBarIcon = 571;
constexpr int kPngSliderSkin = 223;
constexpr int kStrVolumeTip = 331, kStrSpeedTip = 337, kStrAllLanguages = 944, kStrVoiceRefused = 299,
              kStrVoiceCaption = 259;
constexpr int kGripWidth = 8;
constexpr int kBandGap = 2;

void PaintBrush(QPainter& p, const QRect& r, const QBrush* brush, QPoint origin) {
  if (!brush) {
    p.fillRect(r, QColor(40, 40, 40));
    return;
  }
  p.setBrushOrigin(-origin);
  p.fillRect(r, *brush);
}

void SetUpSlider(CPngClodSliderCtrl* s, const QImage* png, int margin) {
  s->m_pPng = png;
  s->SetChannelSource(0, 3, 1, 4, 0, 6);
  s->SetThumbSource(15, 4, 12, 12);
  s->m_nMargin = margin;
}

}  // namespace

// ---- A band's dialog ------------------------------------------------------------------

void CBandDialog::SetBackground(const QBrush* brush, QPoint origin) {
  brush_ = brush;
  origin_ = origin;
  HandDown();
  update();
}

void CBandDialog::HandDown() {
  if (!brush_) return;
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o))
      ctl::SendParentBkgnd(brush_, this, w, ctl::Point{origin_.x(), origin_.y()});
}

bool CBandDialog::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == ctl::UWM_PARENTBKGND) {
      const auto* r = reinterpret_cast<const ctl::Rect*>(m->lParam);
      const QPoint origin = r ? QPoint(r->left, r->top) : QPoint();
      if (brush_ != reinterpret_cast<const QBrush*>(m->wParam) || origin_ != origin)
        SetBackground(reinterpret_cast<const QBrush*>(m->wParam), origin);
      m->result = 1;
      m->handled = true;
      return true;
    }
  }
  return QWidget::event(e);
}

void CBandDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintBrush(p, rect(), brush_, origin_);
  p.setBrushOrigin(0, 0);
  PaintContent(p);
}

// ---- The buttons bar ------------------------------------------------------------------

CButtonsBarDlg::CButtonsBarDlg(plat::HWND dialog, QWidget* parent) : CBandDialog(parent) {
  png_.Load(kPngButtons);
  for (const BarButton& b : kBarButtons) {
    auto* button = new CToolButton(this);
    ctl::SetCtlId(button, int(b.id));
    button->m_pImage = &png_.image();
    button->m_nIconX = b.cellX;
    button->m_nIconWidth = kCellWidth;
    button->m_nIconHeight = kCellHeight;
    button->m_nCheckedIconX = b.checkedX;
    button->m_bShowFocus = false;
    button->setText(UiText(b.caption, b.fallback));
    button->SetTooltip(UiString(b.tooltip, b.fallback).c_str());
    buttons_.push_back(button);
  }
  // The buttons' commands go to the main dialog.
  new CommandForwarder(this, dialog);
  SetStyle(1);
  SetPlayState(3);
}

CToolButton* CButtonsBarDlg::Button(unsigned id) const {
  for (CToolButton* b : buttons_)
    if (unsigned(ctl::CtlId(b)) == id) return b;
  return nullptr;
}

bool CButtonsBarDlg::SetStyle(int style) {
  if (style != 1 && style != 2) return false;
  style_ = style;
  int x = 0, height = 0;
  for (CToolButton* b : buttons_) {
    b->m_bShowCaption = style == 1;
    if (unsigned(ctl::CtlId(b)) == kPlayButton) b->m_bAutoToggleOff = true;
    b->SizeToContent();
    b->move(x == 0 ? 2 : x, 2);
    x = b->geometry().right() + 1 + 2;
    height = std::max(height, b->height());
  }
  barWidth_ = x;
  resize(barWidth_, height + 4);
  setMinimumSize(size());
  HandDown();
  return true;
}

bool CButtonsBarDlg::SetPlayState(int state) {
  if (state != 1 && state != 3) return false;
  CToolButton* play = Button(kPlayButton);
  play->SetCheckable(true, false);
  play->SetCheck(state == 1, true);
  playState_ = state;
  return true;
}

// ---- Volume and speed ------------------------------------------------------------------

CTarnMainSliders::CTarnMainSliders(plat::HWND dialog, QWidget* parent)
    : CBandDialog(parent), dialog_(dialog) {
  icon_.Load(kPngVolumeIcon);
  skin_.Load(kPngSliderSkin);
  slider_ = new CPngClodSliderCtrl(this);
  slider_->SetRange(0, 100);
  slider_->SetValue(100);
  SetUpSlider(slider_, &skin_.image(), 5);
  slider_->SetTooltipText(UiString(kStrVolumeTip, u"Volume").c_str());
  resize(120, 26);
  setMinimumSize(100, 26);
}

void CTarnMainSliders::SetVolume(int volume) {
  if (slider_->GetValue() != volume) slider_->SetValue(volume);
}

void CTarnMainSliders::resizeEvent(QResizeEvent*) {
  const int left = 4 + (icon_.IsLoaded() ? icon_.image().width() + 2 : 0);
  slider_->setGeometry(left, (height() - 20) / 2, width() - left - 2, 20);
  HandDown();
}

void CTarnMainSliders::PaintContent(QPainter& p) {
  if (icon_.IsLoaded()) p.drawImage(4, (height() - icon_.image().height()) / 2, icon_.image());
}

bool CTarnMainSliders::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == ctl::WM_HSCROLL) {
      // Every move of the slider sets the volume.
      plat::PostMessage(dialog_, kMsgSetVolume, plat::WPARAM(slider_->GetValue()), 0);
      m->handled = true;
      return true;
    }
  }
  return CBandDialog::event(e);
}

CSpeedBarDlg::CSpeedBarDlg(plat::HWND dialog, QWidget* parent) : CBandDialog(parent), dialog_(dialog) {
  icon_.Load(kPngSpeedIcon);
  skin_.Load(kPngSliderSkin);
  slider_ = new CPngClodSliderCtrl(this);
  slider_->m_bDetent = true;
  slider_->SetRange(-10, 10);
  slider_->UpdateDetent();
  slider_->SetValue(0);
  SetUpSlider(slider_, &skin_.image(), 8);
  slider_->SetTooltipText(UiString(kStrSpeedTip, u"Speed").c_str());
  resize(120, 26);
  setMinimumSize(100, 26);
}

void CSpeedBarDlg::SetSpeed(int speed) {
  if (slider_->GetValue() != speed) slider_->SetValue(speed);
}

void CSpeedBarDlg::resizeEvent(QResizeEvent*) {
  const int left = 4 + (icon_.IsLoaded() ? icon_.image().width() + 2 : 0);
  slider_->setGeometry(left, (height() - 20) / 2, width() - left - 2, 20);
  slider_->UpdateDetent();
  HandDown();
}

void CSpeedBarDlg::PaintContent(QPainter& p) {
  if (icon_.IsLoaded()) p.drawImage(4, (height() - icon_.image().height()) / 2, icon_.image());
}

bool CSpeedBarDlg::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == ctl::WM_HSCROLL) {
      const int speed = std::clamp(slider_->GetValue(), -10, 10);
      plat::PostMessage(dialog_, kMsgSetSpeed, plat::WPARAM(uint32_t(speed)), 0);
      m->handled = true;
      return true;
    }
  }
  return CBandDialog::event(e);
}

// ---- The voice bar ----------------------------------------------------------------------

CVoiceBarDlg::CVoiceBarDlg(plat::HWND dialog, QWidget* parent) : CBandDialog(parent), dialog_(dialog) {
  icon_.Load(kPngVoiceBarIcon);
  voiceIcon_.Load(kPngVoiceIcon);
  languages_ = new QComboBox(this);
  voices_ = new CTTComboBox(this);
  connect(languages_, &QComboBox::activated, this, [this] {
    if (!filling_) OnLanguageSelected();
  });
  connect(voices_, &QComboBox::activated, this, [this] {
    if (!filling_) OnVoiceSelected();
  });
  resize(330, 26);
  setMinimumSize(260, 26);
}

void CVoiceBarDlg::SetContext(VoiceBarContext context) {
  context_ = std::move(context);
  Refresh();
}

void CVoiceBarDlg::resizeEvent(QResizeEvent*) {
  const int left = 4 + (icon_.IsLoaded() ? icon_.image().width() + 4 : 0);
  const int h = std::min(22, height() - 2);
  const int y = (height() - h) / 2;
  const int languageWidth = 90;
  languages_->setGeometry(left, y, languageWidth, h);
  const int voicesLeft =
      left + languageWidth + 6 + (voiceIcon_.IsLoaded() ? voiceIcon_.image().width() + 4 : 0);
  voices_->setGeometry(voicesLeft, y, std::max(60, width() - voicesLeft - 4), h);
}

void CVoiceBarDlg::PaintContent(QPainter& p) {
  if (icon_.IsLoaded()) p.drawImage(4, (height() - icon_.image().height()) / 2, icon_.image());
  if (voiceIcon_.IsLoaded())
    p.drawImage(voices_->x() - 4 - voiceIcon_.image().width(), (height() - voiceIcon_.image().height()) / 2,
                voiceIcon_.image());
}

int CVoiceBarDlg::CurrentVoice(bool* known) const {
  int no = -1;
  const XmlConfigElement synth =
      context_.config ? context_.config->GetRoot().GetElement(u"synth", false) : XmlConfigElement();
  *known = synth.GetInt(u"no", &no);
  return no;
}

void CVoiceBarDlg::StoreVoice(int voice) {
  if (context_.config) context_.config->GetRoot().GetElement(u"synth", true).SetInt(u"no", voice);
}

void CVoiceBarDlg::Refresh() {
  FillLanguages();
  FillVoices();
}

void CVoiceBarDlg::FillLanguages() {
  filling_ = true;
  languages_->clear();
  std::vector<int> list;
  if (!context_.speech || !context_.voices || context_.voices->GetLanguages(&list) == 0) {
    languages_->setEnabled(false);
    filling_ = false;
    return;
  }
  languages_->setEnabled(true);
  languages_->addItem(UiText(kStrAllLanguages, u"all"), -1);
  const int current = context_.currentLanguage ? context_.currentLanguage() : -1;
  for (int language : list) {
    languages_->addItem(QString::fromStdU16String(LanguageAt(language).name), language);
    if (language == current) languages_->setCurrentIndex(languages_->count() - 1);
  }
  if (current < 0) languages_->setCurrentIndex(-1);
  plat::LogDebug("voicebar", "%zu languages, showing \"%s\"", list.size(),
                 languages_->currentText().toUtf8().constData());
  filling_ = false;
}

void CVoiceBarDlg::FillVoices() {
  filling_ = true;
  voices_->ResetContentWithTips();
  voices_->setEnabled(true);
  if (!context_.speech || !context_.voices || languages_->currentIndex() < 0) {
    voices_->setEnabled(context_.speech != nullptr);
    filling_ = false;
    return;
  }
  const int language = languages_->currentData().toInt();
  std::vector<int> list;
  int defaultVoice = -1;
  const int count = language == -1 ? context_.voices->GetAllVoices(&list)
                                   : context_.voices->GetVoicesOfLanguage(language, &list, &defaultVoice);
  if (count == 0) {
    voices_->setEnabled(false);
    filling_ = false;
    return;
  }
  bool known = false;
  const int current = CurrentVoice(&known);
  for (int voice : list) {
    CVoiceDescription d;
    int voiceLanguage = -1;
    if (!context_.voices->GetVoice(voice, &d, &voiceLanguage)) continue;
    const int index = voices_->AddStringWithTip(d.name.c_str(), d.description.c_str());
    voices_->setItemData(index, voice);
    if (voice == current) voices_->SetCurSelTracked(index);
  }
  filling_ = false;
}

int CVoiceBarDlg::SelectVoice(int voice) {
  CVTTSThread* speech = context_.speech ? *context_.speech : nullptr;
  if (!speech || voice >= speech->GetVoiceCount()) return -1;
  const bool interrupted = context_.readingInterrupted && context_.readingInterrupted();
  if (context_.stopReading) context_.stopReading();
  if (speech->SelectVoice(voice) >= 0) {
    // The main dialog's own reading goes on with the new voice.
    if (interrupted) plat::SendMessage(dialog_, kMsgReadFromCaret, 0, 0);
    return 0;
  }
  CPrompt prompt = CPrompt::String(kStrVoiceRefused, plat::MB_OK | plat::MB_ICONERROR);
  prompt.captionId = kStrVoiceCaption;
  Prompter().Show(prompt);
  return -1;
}

void CVoiceBarDlg::OnVoiceSelected() {
  bool known = false;
  const int previous = CurrentVoice(&known);
  if (voices_->currentIndex() < 0 || !known) return;
  const int voice = voices_->currentData().toInt();
  if (voice == previous) return;
  if (SelectVoice(voice) != 0) {
    SelectVoice(previous);
    for (int i = 0; i < voices_->count(); ++i)
      if (voices_->itemData(i).toInt() == previous) voices_->SetCurSelTracked(i);
    return;
  }
  StoreVoice(voice);
  if (context_.voices) context_.voices->SetDefaultVoice(languages_->currentData().toInt(), voice);
}

void CVoiceBarDlg::OnLanguageSelected() {
  if (languages_->currentIndex() < 0 || !context_.voices) return;
  const int language = languages_->currentData().toInt();
  bool known = false;
  const int current = CurrentVoice(&known);
  int use = current;
  std::vector<int> list;
  if (language != -1 && context_.voices->GetVoicesOfLanguage(language, &list, &use) == 0) return;
  if (known && use != current) {
    if (SelectVoice(use) != 0) {
      SelectVoice(current);
      FillLanguages();
    } else {
      StoreVoice(use);
    }
  }
  FillVoices();
}

// ---- The rebar ----------------------------------------------------------------------------

CContextMenuReBar::CContextMenuReBar(CMainWindowModel* model, QWidget* parent)
    : CSkinReBar(parent), model_(model) {}

void CContextMenuReBar::AddBand(QWidget* child, int id) {
  if (id >= 1 && id <= kBandCount) bands_[size_t(id)] = child;
}

QWidget* CContextMenuReBar::GetBandWindow(int id) const {
  return id >= 1 && id <= kBandCount ? bands_[size_t(id)] : nullptr;
}

void CContextMenuReBar::MeasureBands() {
  for (int id = 1; id <= kBandCount; ++id)
    if (QWidget* w = bands_[size_t(id)]; w && model_->Bars().IsVisible(id))
      model_->Bars().SetWidth(id, w->width() + kGripWidth + kBandGap);
}

int CContextMenuReBar::Layout(int width) {
  CBarLayout& bars = model_->Bars();
  // The bands' widths are their children's own: the buttons bar as wide as
  // its buttons, the others as wide as they like to be.
  for (int id = 1; id <= kBandCount; ++id)
    if (QWidget* w = bands_[size_t(id)])
      bars.SetWidth(id, std::max(w->minimumWidth(), w->width()) + kGripWidth + kBandGap);
  model_->SetRebarWidth(width);
  placed_.clear();
  int x = 0, y = 0, rowHeight = 0;
  std::vector<QWidget*> row;
  auto finishRow = [&] {
    // The last band of a row takes the rest of the row.
    if (!row.empty()) {
      QWidget* last = row.back();
      if (last != bands_[kBandButtons])
        last->resize(std::max(last->minimumWidth(), width - last->x() - 2), last->height());
    }
    row.clear();
  };
  for (int position = 0; position < kBandCount; ++position) {
    const int id = bars.IdAt(position);
    QWidget* w = bands_[size_t(id)];
    if (!w) continue;
    if (!bars.IsVisible(id)) {
      w->hide();
      continue;
    }
    if (bars.BreaksBefore(position) && !row.empty()) {
      finishRow();
      y += rowHeight + kBandGap;
      x = 0;
      rowHeight = 0;
    }
    const int h = w->height();
    int wWidth =
        id == kBandButtons ? w->width() : std::max(w->minimumWidth(), bars.Width(id) - kGripWidth - kBandGap);
    w->setGeometry(x + kGripWidth, y + 1, wWidth, h);
    w->show();
    row.push_back(w);
    // The band: its grip's room at the left and its child, a pixel above
    // and below the child.
    placed_.push_back({QRect(x + 1, y, kGripWidth - 1 + wWidth, h + 2), w});
    x += kGripWidth + wWidth + kBandGap;
    rowHeight = std::max(rowHeight, h + 2);
  }
  finishRow();
  // The last band of each row took the rest of its row.
  for (Band& band : placed_) band.rect.setRight(band.child->geometry().right());
  // The rows' height follows the bands' children; each child paints the
  // main window's stripes from where it stands.
  OnReBarNotify(kRbnHeightChange);
  height_ = height();
  HandDownBackground();
  update();
  return height_;
}

void CContextMenuReBar::contextMenuEvent(QContextMenuEvent* e) { OnContextMenu(e->globalPos()); }

void CContextMenuReBar::OnContextMenu(QPoint global) {
  CNewMenu menu;
  if (!menu.LoadMenuById(kContextMenuId)) return;
  auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(kSubMenuBars));
  if (!sub) return;
  for (unsigned command : CMainWindowModel::RebarCommands())
    ctl::CheckMenuItem(sub->m_hMenu, command,
                       model_->IsRebarCommandChecked(command) ? ctl::MF_CHECKED : ctl::MF_UNCHECKED);
  const unsigned id = ctl::TrackPopupMenu(sub, ctl::TPM_RETURNCMD, global.x(), global.y(), this);
  if (id) model_->OnRebarCommand(id);
}
