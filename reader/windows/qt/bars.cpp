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
#include "reader/speech/voices/language_names.h"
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
    {kButtonsBarCommands[0], 0, 0, 321, 936, u"Prev. paragraph"},
    {kButtonsBarCommands[1], 43, 0, 323, 937, u"Prev. sentence"},
    {kButtonsBarCommands[2], 86, 129, 378, 938, u"Read"},
    {kButtonsBarCommands[3], 387, 0, 324, 939, u"Next sentence"},
    {kButtonsBarCommands[4], 344, 0, 322, 940, u"Next paragraph"},
    {kButtonsBarCommands[5], 430, 0, 336, 941, u"Mark"},
    {kButtonsBarCommands[6], 301, 0, 333, 942, u"Open"},
    {kButtonsBarCommands[7], 516, 0, 611, 943, u"To file"},
};
// The play button while it reads: its caption and tool tip say it stops.
constexpr int kStrStopCaption = 1391, kStrStopTip = 1392;
static_assert(std::size(kBarButtons) == std::size(kButtonsBarCommands));
constexpr int kPngButtons = 246, kCellWidth = 43, kCellHeight = 35;
constexpr unsigned kPlayButton = 1083;
constexpr int kPngVolumeIcon = 218, kPngSpeedIcon = 219, kPngVoiceIcon = 220, kPngVoiceBarIcon = 571;
constexpr int kPngSliderSkin = 223;
constexpr int kStrVolumeTip = 331, kStrSpeedTip = 337, kStrAllLanguages = 944, kStrVoiceRefused = 299,
              kStrVoiceCaption = 259;
// The language box's entries besides the languages: every voice, and the
// voices whose language the table lacks.
constexpr int kAllLanguagesItem = -1, kOtherLanguagesItem = -2;
// The language box is as wide as its longest name, within these bounds.
constexpr int kLanguageBoxMin = 90, kLanguageBoxMax = 170;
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

void SetUpSlider(CPngClodSliderCtrl* s, const CPngResource& png, int margin) {
  s->m_pPng = &png.image();
  s->m_pSharpPng = &png.image(2);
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
    button->m_pSharpImage = &png_.image(2);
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

QString CButtonsBarDlg::PlayCaption(int state) {
  return state == 1 ? UiText(kStrStopCaption, u"Stop")
                    : UiText(kBarButtons[2].caption, kBarButtons[2].fallback);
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
    if (unsigned(ctl::CtlId(b)) == kPlayButton) {
      b->m_bAutoToggleOff = true;
      // As wide as the longer of its two captions, so the bar keeps its
      // place when reading starts and stops.
      const QString read = PlayCaption(3), stop = PlayCaption(1);
      b->setText(b->fontMetrics().horizontalAdvance(read) >= b->fontMetrics().horizontalAdvance(stop) ? read
                                                                                                      : stop);
      b->SizeToContent();
      b->setText(PlayCaption(playState_));
    } else {
      b->SizeToContent();
    }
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
  play->setText(PlayCaption(state));
  // The button draws its states from pictures that hold the caption.
  play->BuildStateImages();
  play->SetTooltip(state == 1 ? UiString(kStrStopTip, u"Stop reading").c_str()
                              : UiString(kBarButtons[2].tooltip, u"Read aloud").c_str());
  play->update();
  return true;
}

// ---- Volume and speed ------------------------------------------------------------------

CTarnMainSliders::CTarnMainSliders(plat::HWND dialog, QWidget* parent)
    : CBandDialog(parent, QSize(120, 26)), dialog_(dialog) {
  icon_.Load(kPngVolumeIcon);
  skin_.Load(kPngSliderSkin);
  slider_ = new CPngClodSliderCtrl(this);
  slider_->SetRange(0, 100);
  slider_->SetValue(100);
  SetUpSlider(slider_, skin_, 5);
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
  if (icon_.IsLoaded())
    p.drawImage(4, (height() - icon_.image().height()) / 2, icon_.image(devicePixelRatioF()));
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

CSpeedBarDlg::CSpeedBarDlg(plat::HWND dialog, QWidget* parent)
    : CBandDialog(parent, QSize(120, 26)), dialog_(dialog) {
  icon_.Load(kPngSpeedIcon);
  skin_.Load(kPngSliderSkin);
  slider_ = new CPngClodSliderCtrl(this);
  slider_->m_bDetent = true;
  slider_->SetRange(-10, 10);
  slider_->UpdateDetent();
  slider_->SetValue(0);
  SetUpSlider(slider_, skin_, 8);
  slider_->SetTooltipText(UiString(kStrSpeedTip, u"Speed").c_str());
  resize(120, 26);
  setMinimumSize(100, 26);
}

void CSpeedBarDlg::SetSpeed(int speed) {
  if (slider_->GetValue() != speed) slider_->SetValue(speed);
}

void CSpeedBarDlg::resizeEvent(QResizeEvent*) {
  const int left = 4 + (icon_.IsLoaded() ? icon_.image().width() + 2 : 0);
  // The detent follows the slider's new width; its reset of the position
  // must not lose the speed shown.
  const int speed = slider_->GetValue();
  slider_->setGeometry(left, (height() - 20) / 2, width() - left - 2, 20);
  slider_->UpdateDetent();
  slider_->SetValue(speed);
  HandDown();
}

void CSpeedBarDlg::PaintContent(QPainter& p) {
  if (icon_.IsLoaded())
    p.drawImage(4, (height() - icon_.image().height()) / 2, icon_.image(devicePixelRatioF()));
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

CVoiceBarDlg::CVoiceBarDlg(plat::HWND dialog, QWidget* parent)
    : CBandDialog(parent, QSize(330, 26)), dialog_(dialog) {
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
  // The language box shows its longest name whole when the bar has room.
  int languageWidth = kLanguageBoxMin;
  const QFontMetrics metrics(languages_->font());
  for (int i = 0; i < languages_->count(); ++i)
    languageWidth = std::max(languageWidth, metrics.horizontalAdvance(languages_->itemText(i)) + 34);
  languageWidth = std::min({languageWidth, kLanguageBoxMax, std::max(kLanguageBoxMin, width() / 3)});
  languages_->setGeometry(left, y, languageWidth, h);
  const int voicesLeft =
      left + languageWidth + 6 + (voiceIcon_.IsLoaded() ? voiceIcon_.image().width() + 4 : 0);
  voices_->setGeometry(voicesLeft, y, std::max(60, width() - voicesLeft - 4), h);
  update();
}

void CVoiceBarDlg::PaintContent(QPainter& p) {
  if (icon_.IsLoaded())
    p.drawImage(4, (height() - icon_.image().height()) / 2, icon_.image(devicePixelRatioF()));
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
  languages_->addItem(UiText(kStrAllLanguages, u"All languages"), kAllLanguagesItem);
  const int current = context_.currentLanguage ? context_.currentLanguage() : -1;
  // By their names in the interface language, as that language sorts them.
  for (int language : OrderForChooser(list, {}, UiNameOrder())) {
    languages_->addItem(QString::fromStdU16String(LanguageShownName(language)), language);
    if (language == current) languages_->setCurrentIndex(languages_->count() - 1);
  }
  if (context_.voices->GetVoicesWithoutLanguage(nullptr) > 0)
    languages_->addItem(UiText(kStrOtherLanguages, u"Other languages"), kOtherLanguagesItem);
  if (current < 0) languages_->setCurrentIndex(-1);
  plat::LogDebug("voicebar", "%zu languages, showing \"%s\"", list.size(),
                 languages_->currentText().toUtf8().constData());
  filling_ = false;
  resizeEvent(nullptr);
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
  const int count = language == kAllLanguagesItem ? context_.voices->GetAllVoices(&list)
                    : language == kOtherLanguagesItem
                        ? context_.voices->GetVoicesWithoutLanguage(&list)
                        : context_.voices->GetVoicesOfLanguage(language, &list, &defaultVoice);
  if (count == 0) {
    voices_->setEnabled(false);
    filling_ = false;
    return;
  }
  bool known = false;
  const int current = CurrentVoice(&known);
  std::vector<int> shown;
  std::vector<CVoiceDescription> descriptions;
  for (int voice : list) {
    CVoiceDescription d;
    if (!context_.voices->GetVoice(voice, &d, nullptr)) continue;
    shown.push_back(voice);
    descriptions.push_back(d);
  }
  // Builds of one voice are told apart by what differs between them.
  const std::vector<std::u16string> names = VoiceShownNames(descriptions);
  for (size_t i = 0; i < shown.size(); ++i) {
    const int index = voices_->AddStringWithTip(names[i].c_str(), descriptions[i].description.c_str());
    voices_->setItemData(index, shown[i]);
    if (shown[i] == current) voices_->SetCurSelTracked(index);
  }
  filling_ = false;
}

int CVoiceBarDlg::SelectVoice(int voice) {
  const std::shared_ptr<CVTTSThread> speech = context_.speech ? context_.speech->Get() : nullptr;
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
  // The voice becomes its language's default, also when it was chosen from
  // every voice: choosing that language again comes back to it.
  int language = -1;
  if (context_.voices && context_.voices->GetVoice(voice, nullptr, &language))
    context_.voices->SetDefaultVoice(language, voice);
}

void CVoiceBarDlg::OnLanguageSelected() {
  if (languages_->currentIndex() < 0 || !context_.voices) return;
  const int language = languages_->currentData().toInt();
  bool known = false;
  const int current = CurrentVoice(&known);
  int use = current;
  std::vector<int> list;
  // Every voice, and the voices without a language, are only listed: the
  // current voice stays.
  if (language >= 0 && context_.voices->GetVoicesOfLanguage(language, &list, &use) == 0) return;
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
  // its buttons, the others as wide as they like to be (not as wide as the
  // last layout stretched them, or a stretched band would keep pushing the
  // next one into a row of its own).
  for (int id = 1; id <= kBandCount; ++id)
    if (QWidget* w = bands_[size_t(id)]) {
      const int natural = id == kBandButtons ? w->width() : w->sizeHint().width();
      bars.SetWidth(id, std::max(w->minimumWidth(), natural) + kGripWidth + kBandGap);
    }
  model_->SetRebarWidth(width);
  placed_.clear();
  int x = 0, y = 0, rowHeight = 0;
  bool wrapped = false;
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
    // A band that would pass the rebar's edge even at its smallest starts
    // a row of its own rather than being cut off (a wider buttons bar, as
    // the Polish captions make it, leaves less room in the first row).
    // The saved layout's break after a band that overflowed is where that
    // band has gone already.
    const int smallest = id == kBandButtons ? w->width() : w->minimumWidth();
    const bool overflows = x + kGripWidth + smallest > width && !row.empty();
    const bool breaks = (bars.BreaksBefore(position) && !wrapped) || overflows;
    wrapped = overflows;
    if (breaks && !row.empty()) {
      finishRow();
      y += rowHeight + kBandGap;
      x = 0;
      rowHeight = 0;
    }
    const int h = w->height();
    int wWidth =
        id == kBandButtons ? w->width() : std::max(w->minimumWidth(), bars.Width(id) - kGripWidth - kBandGap);
    // Within the row when it can shrink that far.
    if (id != kBandButtons) wWidth = std::max(smallest, std::min(wWidth, width - x - kGripWidth - 2));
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
