/*
 * Builds the pages of the options window and the row list that several of them share. A page
 * creates its widgets in OnInitDialog, lets its model initialise, copies the model's state into
 * the widgets and reports edits through SetModified; applying hands the state back to the model.
 * In the row list, check boxes and links carry item ids, and a click reaches the page as a row and
 * an id through onItem. Row menus map their commands to the same ids, so menu and click end in one
 * handler. Fill rebuilds the rows from the model and has to follow any change to the model's set
 * of rows.
 */
#include "reader/windows/options/options_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "reader/controls/image_list.h"
#include "reader/controls/menu_qt.h"
#include "reader/sources/plugin_manager.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/language_names.h"
#include "reader/speech/voices/language_table.h"
#include "reader/windows/dialogs/choose_lang_dlg.h"
#include "reader/windows/dialogs/dialog_strings.h"
#include "reader/windows/dialogs/dict_editor_model.h"
#include "reader/windows/dialogs/list_menus.h"
#include "reader/windows/qt/qt_text.h"
#include "reader/windows/qt/window_util.h"

namespace {

// The option lists' colours.
constexpr ctl::COLORREF kWhite = ctl::RGB(255, 255, 255);
constexpr ctl::COLORREF kSelected = ctl::RGB(140, 145, 151);
// Labels of the rows.
constexpr int kStrAuthor = 487, kStrRights = 488, kStrKind = 647, kStrKindValue = 482, kStrConfigure = 483,
              kStrDescription = 490, kStrExtensions = 479, kStrNoRights = 524, kStrVoiceLabel = 477,
              kStrNameLabel = 478, kStrLanguageLink = 577, kStrAll = 621, kStrRescan = 622;
// Window page labels.
constexpr int kStrAutostart = 626, kStrSplash = 627, kStrUiLanguage = 628, kStrViewSize = 629, kStrFont = 630,
              kStrTray = 631, kStrTaskbar = 632, kStrPause = 633, kStrPauseModes = 634, kStrDictMode = 637,
              kStrDictModes = 638, kStrMute = 640, kStrSoundColumns = 492, kStrSoundRows = 495;
constexpr int kStrEngineDictionary = 484, kStrListen = 980;
// Item ids of the rows.
constexpr int kItemCheck = 100, kItemEdit = 101, kItemRights = 102, kItemLanguage = 104, kLinkBase = 2000;

QCheckBox* Check(QWidget* parent, int id) { return new QCheckBox(S(id), parent); }

}  // namespace

// ---- The options list -------------------------------------------------------

COptionsList::COptionsList(QWidget* parent) : CItemsListBox(parent) {
  // The texts in the rows hold pointers to these two fonts, so they are members that live as long
  // as the list and not locals of the row builders.
  bold_ = font();
  bold_.setBold(true);
  link_ = font();
  link_.setUnderline(true);
  SetColors(kWhite, kWhite, kWhite, ctl::RGB(0, 0, 0), kSelected, kWhite);
  SetSelectionStyle(true, ctl::RGB(228, 234, 243), ctl::RGB(192, 199, 207), ctl::RGB(192, 192, 192));
  EnableItemTooltips();
}

// Builds a row from separate controls, placed relative to one another. A negative checkId leaves
// out the check box and a negative image the picture. The result is AddRow's row number, which the
// pages pass on to SetLinkEnabled and GetRowStyle.
int COptionsList::AddOptionRow(int checkId, bool checked, bool enabled, const QString& title,
                               const std::vector<Line>& lines, int image) {
  std::vector<CILB_Control*> items;
  CILB_Control* left = nullptr;
  if (checkId >= 0) {
    auto* box = new CILB_CheckBox(this);
    box->m_rc = ctl::Rect::Sized(9, 12, 13, 13);
    box->m_nCheck = checked ? 1 : 0;
    box->m_nId = checkId;
    box->m_bEnabled = enabled;
    // 0x20 is the code of the space character, so the space key serves as the box's shortcut.
    box->AddAccelerator(0x20);
    items.push_back(box);
    left = box;
  }
  if (image >= 0) {
    CILB_Image* picture = RowPicture(image, 30);
    picture->m_bEnabled = enabled;
    if (left) picture->PlaceRightOf(left);
    items.push_back(picture);
    left = picture;
  }
  // By now left is the picture if there is one, else the check box, else null. With null the title
  // is placed by its coordinates alone, at x 6.
  CILB_Text* head = RowTitle(title, checkId >= 0 ? 30 : 6, 6, left);
  head->m_hGap = 5;
  items.push_back(head);
  // Each line goes below every piece of the line above it: a value that
  // wraps onto more lines pushes the next line down (its height is known
  // only when the list lays the row out).
  std::vector<CILB_Control*> above{head};
  // Captures above by reference, so after each pass it works on the controls of the line just
  // added. For the first line that is the title alone.
  const auto placeBelow = [&above](CILB_Control* item) {
    for (CILB_Control* a : above) item->PlaceBelow(a);
  };
  for (const Line& l : lines) {
    // Each line starts again from the check box or picture, not from the end of the line above.
    // Labels therefore share one left edge, and a value without a label takes that place itself.
    CILB_Control* lineLeft = left;
    std::vector<CILB_Control*> line;
    if (!l.label.isEmpty()) {
      auto* label = new CILB_Text(this);
      label->m_text = l.label;
      label->m_pFont = &bold_;
      label->m_format = ctl::DT_SINGLELINE;
      if (lineLeft) label->PlaceRightOf(lineLeft);
      placeBelow(label);
      label->m_hGap = 5;
      items.push_back(label);
      lineLeft = label;
      line.push_back(label);
    }
    // A link id of 0 or more makes the value a link that carries this id; FindItemById and the
    // page's onItem handler know it by that number. Links are kept to a single line, while a plain
    // value may wrap.
    CILB_Text* value = l.linkId >= 0 ? new CILB_Hyperlink(this) : new CILB_Text(this);
    value->m_text = l.text;
    if (l.linkId >= 0) {
      value->m_nId = l.linkId;
      value->m_pFont = &link_;
      value->m_format = ctl::DT_SINGLELINE;
    }
    if (lineLeft) value->PlaceRightOf(lineLeft);
    placeBelow(value);
    value->m_hGap = 5;
    items.push_back(value);
    line.push_back(value);
    // The next line must clear both label and value, since either can be the taller one. The
    // vector line is made anew in each pass, so moving from it is harmless.
    above = std::move(line);
  }
  ItemsListRowInfo info;
  info.enabled = enabled;
  // The row also gets a plain text: title, labels and values joined by spaces. Title "A" with
  // label "B:" and value "C" gives "A B: C"; an empty label leaves two spaces in a row.
  QString text = title;
  for (const Line& l : lines) text += QStringLiteral(" ") + l.label + QStringLiteral(" ") + l.text;
  const std::u16string listText = text.toStdU16String();
  return AddRow(items.data(), int(items.size()), &info, listText.c_str());
}

// The picture is one 22 by 22 cell of the shared strip, and image is the index of that cell. Only
// x differs between the two kinds of row: 30 leaves room for a check box, 6 does not.
CILB_Image* COptionsList::RowPicture(int image, int x) {
  auto* picture = new CILB_Image(this);
  picture->m_pImageList = RowImages();
  picture->m_nImage = image;
  picture->m_rc = ctl::Rect::Sized(x, 6, 22, 22);
  return picture;
}

// The title of both kinds of row is bold and kept on one line. left may be null; then x and y
// alone place it.
CILB_Text* COptionsList::RowTitle(const QString& title, int x, int y, CILB_Control* left) {
  auto* head = new CILB_Text(this);
  head->m_text = title;
  head->m_pFont = &bold_;
  head->m_format = ctl::DT_SINGLELINE;
  head->m_rc = ctl::Rect::Sized(x, y, 10, 10);
  if (left) head->PlaceRightOf(left);
  return head;
}

// The strip is built on the first call, by a lambda that runs once, and is then shared by the rows
// of all option lists. Nothing here deletes it, so the pointers kept in the pictures stay valid
// when a page is closed.
CImageList* COptionsList::RowImages() {
  static CImageList* strip = [] {
    auto* list = new CImageList(22, 22);
    CPngResource png;
    png.Load(485, "PNG");
    list->AddStrip(png.image());
    return list;
  }();
  return strip;
}

// Builds a two-line row: title and detail on the first line, all the pieces side by side on the
// second. AddOptionRow, in contrast, gives each piece a line of its own. There is no check box, so
// IsChecked returns false for such a row.
int COptionsList::AddCompactRow(const QString& title, const QString& detail, const std::vector<Line>& pieces,
                                int image) {
  std::vector<CILB_Control*> items;
  CILB_Control* left = nullptr;
  if (image >= 0) {
    left = RowPicture(image, 6);
    items.push_back(left);
  }
  CILB_Text* head = RowTitle(title, 6, 5, left);
  head->m_hGap = 6;
  items.push_back(head);
  // Holds whatever stands on the first line. The pieces are placed below all of it, so the taller
  // of title and detail decides where the second line begins.
  std::vector<CILB_Control*> firstLine{head};
  if (!detail.isEmpty()) {
    // Beside the title, in grey; cut short rather than wrapped.
    auto* more = new CILB_Text(this);
    more->m_text = detail;
    more->m_format = ctl::DT_SINGLELINE | ctl::DT_END_ELLIPSIS;
    more->m_color = ctl::RGB(96, 96, 96);
    more->m_rc = ctl::Rect::Sized(6, 5, 10, 10);
    more->PlaceRightOf(head);
    more->m_hGap = 10;
    items.push_back(more);
    firstLine.push_back(more);
  }
  // While previous still equals left, no piece has been placed yet. That test picks the gap: 6
  // before the first piece, 16 between pieces, 5 between a label and its value. A link without a
  // label followed by a labelled author gets 6 for the link, 16 for the label and 5 for the
  // author's name.
  CILB_Control* previous = left;
  for (const Line& l : pieces) {
    const auto below = [&](CILB_Control* item) {
      for (CILB_Control* above : firstLine) item->PlaceBelow(above);
      item->m_vGap = 2;
    };
    if (!l.label.isEmpty()) {
      auto* label = new CILB_Text(this);
      label->m_text = l.label;
      label->m_pFont = &bold_;
      label->m_format = ctl::DT_SINGLELINE;
      if (previous) label->PlaceRightOf(previous);
      label->m_hGap = previous == left ? 6 : 16;
      below(label);
      items.push_back(label);
      previous = label;
    }
    CILB_Text* value = l.linkId >= 0 ? new CILB_Hyperlink(this) : new CILB_Text(this);
    value->m_text = l.text;
    value->m_format = ctl::DT_SINGLELINE;
    if (l.linkId >= 0) {
      value->m_nId = l.linkId;
      value->m_pFont = &link_;
    }
    if (previous) value->PlaceRightOf(previous);
    value->m_hGap = !l.label.isEmpty() ? 5 : (previous == left ? 6 : 16);
    below(value);
    items.push_back(value);
    previous = value;
  }
  ItemsListRowInfo info;
  QString text = title + QStringLiteral(" ") + detail;
  for (const Line& l : pieces) text += QStringLiteral(" ") + l.label + QStringLiteral(" ") + l.text;
  const std::u16string listText = text.toStdU16String();
  return AddRow(items.data(), int(items.size()), &info, listText.c_str());
}

// Walks the row's controls until GetItem returns null and sets every check box found. It does not
// call onItem, so a caller that wants the model to follow must update it too, as
// CTCConvDlg::ToggleRow does.
void COptionsList::SetChecked(int row, bool on) {
  for (int c = 0; GetItem(row, c); ++c)
    if (auto* box = dynamic_cast<CILB_CheckBox*>(GetItem(row, c))) box->m_nCheck = on ? 1 : 0;
  InvalidateList();
}

// Answers for the first check box in the row. A row without one, such as a heading, counts as not
// checked.
bool COptionsList::IsChecked(int row) const {
  for (int c = 0; GetItem(row, c); ++c)
    if (auto* box = dynamic_cast<CILB_CheckBox*>(GetItem(row, c))) return box->m_nCheck != 0;
  return false;
}

// An id that the row does not contain is ignored, so callers need not know whether the link was
// added.
void COptionsList::SetLinkEnabled(int row, int linkId, bool on) {
  const int column = FindItemById(row, linkId);
  if (column >= 0) GetItem(row, column)->m_bEnabled = on;
  InvalidateList();
}

// The base class handles the message first and its answer is returned unchanged. Only then is the
// page told, with the row that GetCurSel reports at that moment.
bool COptionsList::WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam,
                              ctl::LRESULT* result) {
  const bool handled = CItemsListBox::WindowProc(message, wParam, lParam, result);
  if (message == ctl::UWM_ILB_SELCHANGE && onSelect) onSelect(GetCurSel());
  return handled;
}

// OnItemCommand ends here as well, so a page needs a single handler for clicks and menu commands.
void COptionsList::OnItemNotify(int row, int id) {
  if (onItem) onItem(row, id);
}

// A command brings only an id, so the row it applies to is the selected one. The work of a click
// is repeated here: flip the check box if the id belongs to one, then notify the page.
void COptionsList::OnItemCommand(int id) {
  const int row = GetCurSel();
  if (row < 0) return;  // nothing selected: nothing to act on
  if (id < kLinkBase) {
    // Ids below kLinkBase are shared by check boxes and ordinary links such as kItemEdit. The cast
    // sorts them out: a link fails it and passes on to the notification without any toggling.
    const int column = FindItemById(row, id);
    if (auto* box = column >= 0 ? dynamic_cast<CILB_CheckBox*>(GetItem(row, column)) : nullptr)
      box->m_nCheck = box->m_nCheck ? 0 : 1;
  }
  // This must follow the toggle, because the page handlers read the new state with IsChecked.
  OnItemNotify(row, id);
  InvalidateList();
}

// ---- Window page ------------------------------------------------------------

CTCLectWndDlg::CTCLectWndDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(481, kHelpWindowPage), model_(params) {}

void CTCLectWndDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  autostart_ = Check(this, kStrAutostart);
  splash_ = Check(this, kStrSplash);
  layout->addWidget(autostart_);
  layout->addWidget(splash_);
  auto* form = new QFormLayout();
  language_ = new QComboBox(this);
  form->addRow(S(kStrUiLanguage), language_);
  viewSize_ = new QLineEdit(this);
  // Only the length is limited here. Whether the text is a usable size is decided by the model's
  // Validate, called from UpdateData.
  viewSize_->setMaxLength(9);
  viewSize_->setFixedWidth(60);
  form->addRow(S(kStrViewSize), viewSize_);
  auto* fontRow = new QHBoxLayout();
  font_ = new QLabel(this);
  auto* fontButton = new QPushButton(S(646), this);
  fontRow->addWidget(font_, 1);
  fontRow->addWidget(fontButton);
  form->addRow(S(kStrFont), fontRow);
  layout->addLayout(form);
  tray_ = Check(this, kStrTray);
  taskbar_ = Check(this, kStrTaskbar);
  layout->addWidget(tray_);
  layout->addWidget(taskbar_);
  layout->addStretch();
  model_.Init();
  Show();
  // The signals connected to this lambda are sent for the user's actions only. The setChecked,
  // setCurrentIndex and setText calls in Show do not send them, so filling the page leaves it
  // unmodified.
  auto modified = [this] { SetModified(true); };
  connect(autostart_, &QCheckBox::clicked, this, modified);
  connect(splash_, &QCheckBox::clicked, this, modified);
  connect(language_, &QComboBox::activated, this, modified);
  connect(viewSize_, &QLineEdit::textEdited, this, modified);
  connect(tray_, &QCheckBox::clicked, this, [this](bool on) {
    // The model may change the taskbar option in answer to the tray option, so the other box is
    // read back from it. setChecked sends no clicked signal, which keeps the two handlers from
    // calling each other in turn.
    model_.OnTrayClicked(on);
    taskbar_->setChecked(model_.taskbar);
    SetModified(true);
  });
  connect(taskbar_, &QCheckBox::clicked, this, [this](bool on) {
    model_.OnTaskbarClicked(on);
    tray_->setChecked(model_.tray);
    SetModified(true);
  });
  // The chosen font goes straight into the model, and only the label has to be refreshed. That is
  // why UpdateData reads nothing back for the font.
  connect(fontButton, &QPushButton::clicked, this, [this] {
    if (!ChooseReadingFont(model_.font, this)) return;
    font_->setText(Q(model_.FontDescription()));
    SetModified(true);
  });
}

// Shows the font dialog and writes the choice into record. If the dialog is cancelled the result
// is false and record is untouched. Weight is reduced to 400 or 700 and slant to 0 or 1, so finer
// differences between styles are not kept.
bool ChooseReadingFont(LogFontRecord& record, QWidget* parent) {
  QFont current = FontOfRecord(record);
  // The dialog finds the style by its name: the family's own name for this
  // weight and slant ("Book", not a "Normal" the family lacks, which made
  // the dialog fall on another style such as "Oblique"). Of equal styles
  // the plainest (shortest) name wins over "Condensed" and the like.
  const QString family = current.family();
  // From 600 upwards a weight counts as bold. The loop below uses the same limit, DemiBold, for
  // the family's styles, and so does the conversion back after the dialog; the three have to
  // agree.
  const int weight = record.weight >= 600 ? QFont::Bold : QFont::Normal;
  QString best;
  // For a plain record, "Condensed" followed by "Book" ends with "Book", 4 letters against 9. Of
  // two names of equal length the first stays. If no style has the right slant and weight, best
  // stays empty and the font keeps the style it came with.
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::italic(family, style) != (record.italic != 0)) continue;
    if ((QFontDatabase::weight(family, style) >= QFont::DemiBold) != (weight == QFont::Bold)) continue;
    if (best.isEmpty() || style.size() < best.size()) best = style;
  }
  if (!best.isEmpty()) current.setStyleName(best);
  QFontDialog dialog(current, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  record.facename = chosen.family().toStdU16String();
  // The height is stored as negative pixels, which in a LOGFONT means character height and not
  // cell height. pixelSize is -1 for a font set in points, so points are converted at 96 per inch:
  // 12 points give 12 * 96 / 72 = 16, stored as -16. The division is whole, so 10 points give 13.
  record.height = -(chosen.pixelSize() > 0 ? chosen.pixelSize() : chosen.pointSize() * 96 / 72);
  record.weight = chosen.weight() >= QFont::DemiBold ? 700 : 400;
  record.italic = chosen.style() != QFont::StyleNormal ? 1 : 0;
  return true;
}

void CTCLectWndDlg::Show() {
  autostart_->setChecked(model_.autostart);
  splash_->setChecked(model_.splash);
  tray_->setChecked(model_.tray);
  taskbar_->setChecked(model_.taskbar);
  // Emptied first, so that a repeated Show does not add the names twice. The entries follow the
  // order of model_.languages, so the combo box index and languageIndex mean the same entry, which
  // UpdateData relies on.
  language_->clear();
  for (const FileNamePair& l : model_.languages) language_->addItem(Q(l.displayName));
  language_->setCurrentIndex(model_.languageIndex);
  viewSize_->setText(Q(model_.viewSizeText));
  font_->setText(Q(model_.FontDescription()));
}

// Copies the widgets into the model before checking, so after a failure the model holds the
// rejected text as well. The view size is the field typed by hand, so it gets the focus with its
// text selected for retyping.
bool CTCLectWndDlg::UpdateData() {
  model_.autostart = autostart_->isChecked();
  model_.splash = splash_->isChecked();
  model_.tray = tray_->isChecked();
  model_.taskbar = taskbar_->isChecked();
  model_.languageIndex = language_->currentIndex();
  model_.viewSizeText = viewSize_->text().toStdU16String();
  if (model_.Validate()) return true;
  viewSize_->setFocus();
  viewSize_->selectAll();
  return false;
}

// When validation fails, none of the page's options is applied, not even the valid ones.
void CTCLectWndDlg::ApplySettings() {
  if (UpdateData()) model_.Apply();
}

// ---- Voices page ------------------------------------------------------------

CTCSynthDlg::CTCSynthDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(1210, u"konf_mowa.htm"), model_(params) {}

CTCSynthDlg::~CTCSynthDlg() = default;

// Each entry carries its language number as item data, which the callers read back with
// currentData. If select is not among the offered languages, the combo box stays on its first
// entry. Setting the index from code does not send activated, so the caller has to filter the
// model and call Fill itself.
void CTCSynthDlg::FillFilter(int select) {
  filter_->clear();
  for (int language : model_.FilterLanguages(UiNameOrder())) {
    const QString name = language == kFilterAll     ? S(kStrAll)
                         : language == kFilterOther ? UiText(kStrOtherLanguages, u"Other languages")
                                                    : Q(LanguageShownName(language));
    filter_->addItem(name, language);
    if (language == select) filter_->setCurrentIndex(filter_->count() - 1);
  }
}

void CTCSynthDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  filter_ = new QComboBox(this);
  layout->addWidget(filter_);
  list_ = new COptionsList(this);
  layout->addWidget(list_, 1);
  model_.Init();
  FillFilter(kFilterAll);
  Fill();
  connect(filter_, &QComboBox::activated, this, [this] {
    model_.FilterByLanguage(filter_->currentData().toInt());
    Fill();
  });
  list_->onItem = [this](int row, int id) {
    if (row < 0 || row >= int(listRows_.size())) return;
    const int modelRow = listRows_[row];
    if (id == kItemListen) {
      // The voice becomes the current one, as choosing its row does, and
      // says its sample with the reader's speed and volume.
      const int voice = model_.Rows()[modelRow].voice;
      // ChooseVoice returns the model row that really became selected. A different row means the
      // voice was not taken, and then nothing is spoken.
      if (ChooseVoice(voice) != modelRow) return;
      const std::shared_ptr<CVTTSThread> thread =
          model_.Params().speechThread ? model_.Params().speechThread->Get() : nullptr;
      // Created at the first Listen and reused afterwards, so a page on which nobody listens never
      // makes a speaker. Without a speech thread holder in the parameters, the speaker is given a
      // null thread.
      if (!speaker_) speaker_ = std::make_unique<CDictSpeaker>(thread.get(), nullptr, model_.Params().config);
      speaker_->Stop();
      speaker_->Speak(model_.SampleSentence(modelRow));
      return;
    }
    if (id == kItemEngineProperties || id == kItemEngineDictionary || id == kItemEngineGeneral) {
      // The call takes no row, so which engine's dialog opens rests on the model's own state. A
      // prompt is shown only when the outcome is a failure.
      const COutcome shown = model_.ShowEngineDialog(id, this);
      if (!shown.ok()) Prompter().Show(shown.prompt);
      return;
    }
    if (id != kItemLanguage) return;
    CChooseLangDlg chooser(model_.Rows()[modelRow].language, this);
    chooser.SetLanguagesWithVoices(model_.FilterLanguages());
    if (chooser.DoModal() != plat::IDOK) return;
    // The order matters. The new language can change the list of filter languages, so the filter
    // is rebuilt after the assignment and moved to the chosen language, where the voice now
    // belongs. The model is then filtered by what the combo box really shows, which is its first
    // entry if the chosen language is not offered.
    model_.AssignLanguage(modelRow, chooser.Chosen());
    FillFilter(chooser.Chosen());
    model_.FilterByLanguage(filter_->currentData().toInt());
    Fill();
    SetModified(true);
  };
  list_->onSelect = [this](int row) {
    // Fill and ChooseVoice select rows themselves while filling_ is set. Without this test such a
    // selection would come back here, call ChooseVoice again and mark the page as modified.
    if (filling_ || row < 0 || row >= int(listRows_.size())) return;
    const int voice = model_.Rows()[listRows_[row]].voice;
    if (voice >= 0) ChooseVoice(voice);
  };
}

// Rebuilds the list from the model rows that pass the filter and records in listRows_ which model
// row each list row shows. If model row 1 is hidden, list row 1 shows model row 2. Handlers get
// list rows and must translate them before asking the model.
void CTCSynthDlg::Fill() {
  filling_ = true;
  list_->ResetContent();
  listRows_.clear();
  const auto& rows = model_.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const VoiceListRow& r = rows[i];
    if (!r.visible) continue;
    // A negative voice marks a heading. It gets a title only, with no links and no menu, and
    // onSelect ignores it.
    if (r.voice < 0) {
      list_->AddOptionRow(-1, false, true, S(r.headerString), {});
    } else {
      // Two lines a voice: its name with its description, then its
      // language, its author and what can be done with it.
      const QString language =
          r.language >= 0 ? Q(LanguageShownName(r.language)) : UiText(kStrOtherLanguages, u"Other languages");
      std::vector<COptionsList::Line> pieces = {
          {QString(), S(kStrLanguageLink) + QStringLiteral(": ") + language, kItemLanguage},
          {S(kStrAuthor), Q(r.description.vendor)},
          {QString(), UiText(kStrListen, u"Listen"), kItemListen},
      };
      // The links differ from voice to voice, so the model is asked for each row. An id other than
      // kItemEngineProperties is shown with the dictionary label.
      for (int link : model_.EngineLinks(int(i)))
        pieces.push_back(
            {QString(), S(link == kItemEngineProperties ? kStrConfigure : kStrEngineDictionary), link});
      // The condition reads as a whole: picture 1 if the engine is kEngineOwn or the voice has an
      // icon, otherwise no picture.
      const int row = list_->AddCompactRow(Q(r.shownName), Q(r.description.description), pieces,
                                           r.description.engineType == kEngineOwn || r.hasIcon ? 1 : -1);
      // A language the catalogue names cannot be changed here.
      if (r.languageFixed) list_->SetLinkEnabled(row, kItemLanguage, false);
      // The row's menu runs the same items as its links.
      const int menu = model_.ContextMenuOf(int(i));
      ItemsListRowInfo style;
      // A negative menu number means the row has no menu. The style is read from the row, changed
      // and written back, so settings not named here are kept.
      if (menu >= 0 && list_->GetRowStyle(row, style)) {
        style.menuId = kListMenus;
        style.subMenu = menu;
        style.commandMap = {{kCmdVoiceProperties, kItemEngineProperties},
                            {kCmdVoiceDictionary, kItemEngineDictionary},
                            {kCmdVoiceGeneral, kItemEngineGeneral},
                            {kCmdVoiceLanguage, kItemLanguage}};
        if (r.languageFixed) style.flagMap = {{kCmdVoiceLanguage, ctl::MF_GRAYED}};
        list_->SetRowStyle(row, style);
      }
    }
    // Runs once for each row added, headings included, and is skipped for hidden rows. This keeps
    // the index in listRows_ equal to the row number in the list.
    listRows_.push_back(int(i));
  }
  list_->RecalcRows(true);
  // The test for a current voice of 0 or more is needed: headings have a negative voice too, and
  // without it a heading could be selected when no voice is current. Notifications are off because
  // showing the present choice is not a new one.
  for (size_t i = 0; i < listRows_.size(); ++i)
    if (rows[listRows_[i]].voice == model_.CurrentVoice() && model_.CurrentVoice() >= 0) {
      list_->SetNotifications(false);
      list_->SelectRow(int(i));
      list_->SetNotifications(true);
    }
  filling_ = false;
}

// Makes a voice current in the model and lets the list follow the row the model settled on, which
// is also the result. The page counts as modified only if that row's voice is now the current one.
// If the filter hides the row, the list selection stays as it was.
int CTCSynthDlg::ChooseVoice(int voice) {
  const int modelRow = model_.SelectRow(model_.RowOfVoice(voice));
  if (modelRow >= 0 && model_.Rows()[modelRow].voice == model_.CurrentVoice()) SetModified(true);
  filling_ = true;
  for (size_t i = 0; i < listRows_.size(); ++i)
    if (listRows_[i] == modelRow) list_->SelectRow(int(i));
  filling_ = false;
  return modelRow;
}

// The row is looked up from the current voice and not taken from the list, since the filter may
// hide that voice. OnCancel does the same.
void CTCSynthDlg::ApplySettings() { model_.Apply(model_.RowOfVoice(model_.CurrentVoice())); }

void CTCSynthDlg::OnCancel() { model_.Cancel(model_.RowOfVoice(model_.CurrentVoice())); }

// ---- Voice settings page ----------------------------------------------------

CTCSynthCfgDlg::CTCSynthCfgDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(480, u"konf_mowa.htm"), model_(params) {}

void CTCSynthCfgDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  // Each group box is the parent of its own radio buttons. Qt makes radio buttons exclusive within
  // one parent, so the pause choice and the dictionary choice do not switch each other off.
  auto* pause = new QGroupBox(S(kStrPause), this);
  auto* pauseLayout = new QVBoxLayout(pause);
  for (int i = 0; i < 3; ++i)
    pauseLayout->addWidget(pause_[i] = new QRadioButton(S(kStrPauseModes + i), pause));
  auto* mode = new QGroupBox(S(kStrDictMode), this);
  auto* modeLayout = new QVBoxLayout(mode);
  for (int i = 0; i < 2; ++i) modeLayout->addWidget(mode_[i] = new QRadioButton(S(kStrDictModes + i), mode));
  layout->addWidget(pause);
  layout->addWidget(mode);
  layout->addStretch();
  model_.Init();
  // Both modes are used as array indexes without a check: pauseMode has to be 0 to 2 and
  // dictionaryMode 0 or 1 after Init.
  pause_[model_.pauseMode]->setChecked(true);
  mode_[model_.dictionaryMode]->setChecked(true);
  for (QRadioButton* b : {pause_[0], pause_[1], pause_[2], mode_[0], mode_[1]})
    connect(b, &QRadioButton::clicked, this, [this] { SetModified(true); });
}

// Uses click and not setChecked, so that the clicked signal is sent and the page is marked as
// modified, just as by the user's hand. mode has to be 0 to 2.
void CTCSynthCfgDlg::SetPauseMode(int mode) { pause_[mode]->click(); }

void CTCSynthCfgDlg::ApplySettings() {
  for (int i = 0; i < 3; ++i)
    if (pause_[i]->isChecked()) model_.pauseMode = i;
  model_.dictionaryMode = mode_[1]->isChecked() ? 1 : 0;
  model_.Apply();
}

// ---- Converters page --------------------------------------------------------

CTCConvDlg::CTCConvDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(479, u"konwertery.htm"), model_(params) {}

void CTCConvDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  list_ = new COptionsList(this);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout();
  add_ = new QPushButton(S(kStrDlgAdd), this);
  remove_ = new QPushButton(S(kStrDlgRemove), this);
  buttons->addStretch();
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  layout->addLayout(buttons);
  remove_->setEnabled(false);
  model_.Init();
  Fill();
  list_->onItem = [this](int row, int id) {
    if (id == kItemCheck) {
      // The box has already changed when this runs, so the model takes over the list's state.
      model_.SetEnabled(row, list_->IsChecked(row));
      SetModified(true);
    } else if (id == kItemEdit) {
      const ConverterEntry* e = model_.EntryOfRow(row);
      if (!e) return;
      // The dialog edits its own copies of the three texts. The entry is changed only after IDOK,
      // so cancelling leaves model and list as they were.
      CConvCfgDlg edit(this);
      edit.program = e->file;
      edit.commandLine = e->commandLine;
      edit.extensions = e->info[ConverterEntry::kExtensions];
      if (edit.DoModal() != plat::IDOK) return;
      model_.EditCommandConverter(row, edit.program, edit.commandLine, edit.extensions);
      Fill();
      SetModified(true);
    } else if (id == kItemRights) {
      const ConverterEntry* e = model_.EntryOfRow(row);
      if (e) ShowHelpTopic(nullptr);
    }
  };
  connect(add_, &QPushButton::clicked, this, [this] {
    CConvCfgDlg add(this);
    if (add.DoModal() != plat::IDOK) return;
    model_.AddCommandConverter(add.program, add.commandLine, add.extensions);
    Fill();
    SetModified(true);
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    if (model_.RemoveRow(list_->GetCurSel())) Fill();
  });
}

// Model rows are added one for one and none is hidden, so a list row number serves directly as a
// model row number. A skipped or additional row here would break the handlers and ToggleRow.
void CTCConvDlg::Fill() {
  list_->ResetContent();
  for (int row = 0; row < int(model_.Rows().size()); ++row) {
    const ConverterEntry& e = *model_.EntryOfRow(row);
    std::vector<COptionsList::Line> lines;
    if (!e.info[ConverterEntry::kAuthor].empty()) {
      lines.push_back({S(kStrAuthor), Q(e.info[ConverterEntry::kAuthor])});
      const std::u16string& rights = e.info[ConverterEntry::kRightsHolder];
      // The rights holder becomes a link only when both the name and a web address are present.
      // Otherwise the link id is -1 and the line is plain text.
      lines.push_back({S(kStrRights), rights.empty() ? S(kStrNoRights) : Q(rights),
                       !rights.empty() && !e.info[ConverterEntry::kWebAddress].empty() ? kItemRights : -1});
    }
    if (e.kind == kConverterModule) lines.push_back({S(kStrKind), S(kStrKindValue)});
    lines.push_back({S(kStrExtensions), Q(e.info[ConverterEntry::kExtensions])});
    if (e.kind == kConverterCommand) lines.push_back({QString(), S(kStrDlgEdit), kItemEdit});
    const int listRow = list_->AddOptionRow(kItemCheck, e.enabled != 0, true, Q(model_.Title(row)), lines);
    // The menu toggles the check box and offers the row's links.
    ItemsListRowInfo style;
    if (!list_->GetRowStyle(listRow, style)) continue;
    style.menuId = kListMenus;
    style.subMenu = kListMenuConverter;
    style.selectOnCommand = true;
    style.checkMap = {{kCmdConverterEnabled, 0}};
    style.commandMap = {{kCmdConverterEnabled, kItemCheck}};
    // The menu entry depends on the web address alone, while the link in the row also needs an
    // author and a rights holder. The menu can therefore offer the address on a row that shows no
    // link.
    if (!e.info[ConverterEntry::kWebAddress].empty()) {
      QString text = S(kStrRights);
      text.chop(1);  // without the label's colon
      style.commandMap[kCmdConverterWeb] = kItemRights;
      style.extraItems.push_back({kCmdConverterWeb, text.toStdU16String()});
    }
    if (e.kind == kConverterCommand) {
      style.commandMap[kCmdConverterEdit] = kItemEdit;
      style.extraItems.push_back({kCmdConverterEdit, LoadLanguageString(kStrConfigure)});
    }
    list_->SetRowStyle(listRow, style);
  }
  list_->RecalcRows(true);
  // Stays off until a selection names a row for which CanRemove is true.
  remove_->setEnabled(false);
  list_->onSelect = [this](int row) { remove_->setEnabled(model_.CanRemove(row)); };
}

// Does from code what a click on the check box does. SetChecked sends no notification, so the
// model and the modified mark are updated here by hand.
void CTCConvDlg::ToggleRow(int row) {
  list_->SelectRow(row);
  list_->SetChecked(row, !list_->IsChecked(row));
  model_.SetEnabled(row, list_->IsChecked(row));
  SetModified(true);
}

CConvCfgDlg::CConvCfgDlg(QWidget* parent) : CGradDialog(487, parent) {
  setWindowTitle(S(508));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(14, 12, 14, 12);
  auto* programRow = new QHBoxLayout();
  program_ = new QLineEdit(this);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  programRow->addWidget(program_, 1);
  programRow->addWidget(browse);
  form->addRow(S(641), programRow);
  auto* lineRow = new QHBoxLayout();
  commandLine_ = new QLineEdit(this);
  auto* defaults = new QPushButton(S(642), this);
  lineRow->addWidget(commandLine_, 1);
  lineRow->addWidget(defaults);
  form->addRow(S(643), lineRow);
  extensions_ = new QLineEdit(this);
  form->addRow(S(kStrExtensions), extensions_);
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(S(617), this);
  auto* cancel = new QPushButton(S(618), this);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(defaults, &QPushButton::clicked, this,
          [this] { commandLine_->setText(Q(kDefaultConverterCommandLine)); });
  connect(browse, &QPushButton::clicked, this, [this] {
    // Cancelling the file dialog gives an empty name, and then the path already typed is kept.
    const QString file = QFileDialog::getOpenFileName(this, QString(), program_->text());
    if (!file.isEmpty()) program_->setText(file);
  });
  resize(460, 170);
}

// program, commandLine and extensions carry the data in and out: a caller sets them before DoModal
// and reads them after IDOK. An empty command line is replaced by the default one, so a new
// converter starts with a usable example.
bool CConvCfgDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  program_->setText(Q(program));
  commandLine_->setText(Q(commandLine.empty() ? std::u16string(kDefaultConverterCommandLine) : commandLine));
  extensions_->setText(Q(extensions));
  return true;
}

// The typed texts are checked before any of them is stored. On failure the dialog stays open, its
// public fields keep their old values, and the focus goes to the field the check named: 0 is the
// program, 1 the command line, anything else the extensions.
void CConvCfgDlg::OnOK() {
  int focus = 0;
  const COutcome checked =
      ValidateCommandConverter(program_->text().toStdU16String(), commandLine_->text().toStdU16String(),
                               extensions_->text().toStdU16String(), &focus);
  if (!checked.ok()) {
    Prompter().Show(checked.prompt);
    (focus == 0 ? program_ : focus == 1 ? commandLine_ : extensions_)->setFocus();
    return;
  }
  program = program_->text().toStdU16String();
  commandLine = commandLine_->text().toStdU16String();
  extensions = extensions_->text().toStdU16String();
  EndDialog(plat::IDOK);
}

// ---- Plug-ins page ----------------------------------------------------------

CTCPluginsDlg::CTCPluginsDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(1208, u"menadzerWtyczek.htm"), model_(params), params_(params) {}

void CTCPluginsDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  list_ = new COptionsList(this);
  layout->addWidget(list_, 1);
  rescan_ = new QPushButton(S(kStrRescan), this);
  layout->addWidget(rescan_, 0, Qt::AlignRight);
  model_.Fill();
  Fill();
  list_->onItem = [this](int row, int id) {
    if (id == kItemCheck) {
      model_.SetEnabled(row, list_->IsChecked(row));
      SetModified(true);
    } else if (id == kItemEdit && params_.plugins && row >= 0 && row < int(model_.Rows().size())) {
      params_.plugins->PostToPlugin(model_.Rows()[row].id, 3, 0);
    }
  };
  connect(rescan_, &QPushButton::clicked, this, [this] { OnRescan(); });
  // Twice a second the model is asked whether a plug-in's configure link has changed. Only links
  // and menus are then updated, not the whole list, which would disturb the user's selection and
  // scrolling.
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!model_.RefreshLinks()) return;
    for (int r = 0; r < int(model_.Rows().size()); ++r) {
      list_->SetLinkEnabled(r, kItemEdit, model_.Rows()[r].configurable);
      StyleRow(r);
    }
  });
  timer_.start();
}

void CTCPluginsDlg::OnRescan() {
  // The tick addresses list rows by model row number. It is held back while the rescan may have
  // changed the model's rows and the list still shows the old ones.
  timer_.stop();
  if (model_.Rescan()) Fill();
  // The links are kept right again whether or not the rescan found anything.
  timer_.start();
}

// Adds one list row for each model row, in the same order, as StyleRow and the handlers expect.
// The version, if known, follows the name in brackets, as in "Name (1.2)".
void CTCPluginsDlg::Fill() {
  list_->ResetContent();
  for (const PluginListRow& r : model_.Rows()) {
    const QString title =
        r.version.empty() ? Q(r.name) : Q(r.name) + QStringLiteral(" (") + Q(r.version) + ")";
    const int row = list_->AddOptionRow(kItemCheck, r.enabled, true, title,
                                        {{S(kStrAuthor), Q(r.vendor)},
                                         {S(kStrDescription), Q(r.description)},
                                         {QString(), S(kStrConfigure), kItemEdit}},
                                        3);
    list_->SetLinkEnabled(row, kItemEdit, r.configurable);
    StyleRow(row);
  }
  list_->RecalcRows(true);
}

// Gives a row its menu and is called again by the timer whenever links have changed. The configure
// command has to be greyed together with the link, so the two are always set side by side by the
// callers.
void CTCPluginsDlg::StyleRow(int row) {
  ItemsListRowInfo style;
  if (row >= int(model_.Rows().size()) || !list_->GetRowStyle(row, style)) return;
  style.menuId = kListMenus;
  style.subMenu = kListMenuPlugin;
  style.checkMap = {{kCmdPluginEnabled, 0}};
  style.commandMap = {{kCmdPluginEnabled, kItemCheck}, {kCmdPluginConfigure, kItemEdit}};
  // The style comes back with the flags of the last call. Without clearing them, a plug-in that
  // has become configurable would keep its greyed menu entry.
  style.flagMap.clear();
  if (!model_.Rows()[size_t(row)].configurable) style.flagMap[kCmdPluginConfigure] = ctl::MF_GRAYED;
  list_->SetRowStyle(row, style);
}

// ---- Sounds page ------------------------------------------------------------

CTCSoundsDlg::CTCSoundsDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(482, u"dzwieki.htm"), model_(params) {}

void CTCSoundsDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(3);
  list_->setHeaderLabels({S(kStrSoundColumns), S(kStrSoundColumns + 1), S(kStrSoundColumns + 2)});
  list_->header()->resizeSection(0, 270);
  list_->header()->resizeSection(1, 60);
  layout->addWidget(list_, 1);
  mute_ = Check(this, kStrMute);
  layout->addWidget(mute_);
  model_.Init();
  // The two sounds use the same number throughout: as index into model_.rows, as top-level item
  // and as the offset of their label's string id. The buttons capture it by value, so the rows
  // must not be sorted or moved.
  for (int i = 0; i < 2; ++i) {
    auto* item = new QTreeWidgetItem(list_, {S(kStrSoundRows + i)});
    item->setCheckState(0, model_.rows[i].on ? Qt::Checked : Qt::Unchecked);
    auto* play = new QPushButton(QStringLiteral(">>>"), list_);
    auto* pick = new QPushButton(QStringLiteral("..."), list_);
    list_->setItemWidget(item, 1, play);
    list_->setItemWidget(item, 2, pick);
    connect(play, &QPushButton::clicked, this, [this, i] { model_.Play(i); });
    connect(pick, &QPushButton::clicked, this, [this, i] { Choose(i); });
  }
  mute_->setChecked(model_.mute);
  layout->addStretch();
  // The context key reaches the list, the right button its viewport.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
}

// Only the path in the model changes here, and it is saved by ApplySettings. A cancelled dialog
// changes nothing.
void CTCSoundsDlg::Choose(int row) {
  const QString file = QFileDialog::getOpenFileName(this, QString(), Q(model_.rows[row].file), S(499));
  if (file.isEmpty()) return;
  model_.rows[row].file = file.toStdU16String();
  SetModified(true);
}

// Runs a menu command for one row; false means there is no such row or the command is unknown.
// Switching a sound on or off changes only the item's check mark, which ApplySettings later copies
// into the model.
bool CTCSoundsDlg::RunMenuCommand(int row, int command) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return false;
  switch (command) {
    case kCmdSoundOn:
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      SetModified(true);
      return true;
    case kCmdSoundPlay:
      model_.Play(row);
      return true;
    case kCmdSoundChoose:
      Choose(row);
      return true;
  }
  return false;
}

// Opens the row menu for the mouse and the keyboard. Returning true ends the handling of the
// event, even where no menu appears because no row was hit or the menu could not be loaded.
bool CTCSoundsDlg::eventFilter(QObject* watched, QEvent* event) {
  if ((watched != list_ && watched != list_->viewport()) || event->type() != QEvent::ContextMenu)
    return CSAPrefsSubDlg::eventFilter(watched, event);
  auto* e = static_cast<QContextMenuEvent*>(event);
  QTreeWidgetItem* item = nullptr;
  QPoint at = e->globalPos();
  if (e->reason() == QContextMenuEvent::Mouse) {
    // The event gives a screen position, while itemAt expects one relative to the viewport.
    item = list_->itemAt(list_->viewport()->mapFromGlobal(at));
  } else if ((item = list_->currentItem())) {
    // From the keyboard the menu opens under the selected row.
    at = list_->viewport()->mapToGlobal(list_->visualItemRect(item).bottomLeft());
  }
  if (!item) return true;
  const int row = list_->indexOfTopLevelItem(item);
  list_->setCurrentItem(item);
  CNewMenu menu;
  if (!menu.LoadMenuById(kListMenus)) return true;
  auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(kListMenuSound));
  if (!sub) return true;
  ctl::CheckMenuItem(sub->GetSafeHmenu(), kCmdSoundOn,
                     item->checkState(0) == Qt::Checked ? ctl::MF_CHECKED : ctl::MF_UNCHECKED);
  // With TPM_RETURNCMD the chosen command is the return value and is not sent as a message. 0
  // means the menu was closed without a choice.
  const ctl::UINT command = ctl::TrackPopupMenu(sub, ctl::TPM_RETURNCMD, at.x(), at.y(), this);
  if (command) RunMenuCommand(row, int(command));
  return true;
}

// The check marks live in the tree until now and are copied over here. The file names are already
// in the model, put there by Choose.
void CTCSoundsDlg::ApplySettings() {
  for (int i = 0; i < 2; ++i) model_.rows[i].on = list_->topLevelItem(i)->checkState(0) == Qt::Checked;
  model_.mute = mute_->isChecked();
  model_.Apply();
}

// ---- Integration page -------------------------------------------------------

CTCIntegrDlg::CTCIntegrDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(484, u"integracja.htm"), model_(params), params_(params) {}

void CTCIntegrDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  list_ = new COptionsList(this);
  layout->addWidget(list_, 1);
  model_.Build();
  Fill();
  list_->onItem = [this](int row, int id) {
    // Plug-in links carry the plug-in's id above kLinkBase: id 7 becomes 2007 and is turned back
    // into 7 here. The check boxes use 1000 plus the row, which stays below 2000 as long as there
    // are fewer than 1000 rows.
    if (id >= kLinkBase) {
      if (params_.plugins) params_.plugins->PostToPlugin(id - kLinkBase, 3, 0);
      return;
    }
    // The box has already flipped when the model is asked. If the model refuses the change, the
    // box is put back to the model's state and the page's modified mark is left alone.
    if (!model_.SetChecked(row, list_->IsChecked(row))) {
      list_->SetChecked(row, model_.Rows()[size_t(row)].checked);
      return;
    }
    // The model decides, so the mark can also be taken away again, not only set.
    SetModified(model_.Modified());
  };
}

void CTCIntegrDlg::Fill() {
  // Filled again after an apply: the rows the user looked at stay in view.
  const int top = list_->GetTopIndex();
  list_->ResetContent();
  for (const IntegrationRow& r : model_.Rows()) {
    // One line of the list for each line of the description (a greyed row's
    // reason stands on a line of its own).
    std::vector<COptionsList::Line> lines;
    // Splitting keeps empty parts, so a blank line in the text stays a blank line in the row, and
    // an empty description still yields one empty line.
    for (const QString& line : Q(r.description).split(QLatin1Char('\n'))) lines.push_back({QString(), line});
    if (r.type == 9) lines.push_back({QString(), S(kStrConfigure), r.pluginId + kLinkBase});
    const int row = list_->AddOptionRow(1000 + r.row, r.checked, r.enabled, Q(r.title), lines, 7);
    if (r.type == 9) list_->SetLinkEnabled(row, r.pluginId + kLinkBase, r.configurable);
    // Plug-in rows always have their menu, targets only while they can be changed.
    ItemsListRowInfo style;
    if ((r.type != 9 && !r.enabled) || !list_->GetRowStyle(row, style)) continue;
    style.menuId = kListMenus;
    style.subMenu = r.type == 9 ? kListMenuIntegrationPlugin : kListMenuIntegrationTarget;
    style.selectOnCommand = true;
    style.checkMap = {{kCmdIntegrate, 0}};
    style.commandMap = {{kCmdIntegrate, 1000 + r.row}};
    if (r.type == 9) {
      style.commandMap[kCmdIntegrationConfigure] = r.pluginId + kLinkBase;
      if (!r.configurable) style.flagMap[kCmdIntegrationConfigure] = ctl::MF_GRAYED;
    }
    list_->SetRowStyle(row, style);
  }
  list_->RecalcRows(true);
  // Restored last, once the new rows are in place and laid out; ResetContent has emptied the list
  // in between.
  list_->SetTopIndex(top);
}

void CTCIntegrDlg::ApplySettings() {
  // Either way the boxes show the state after the apply: what the tool left,
  // or, when it failed, every box its saved state again.
  model_.Apply(plat::PumpWaitingMessages);
  Fill();
  SetModified(model_.Modified());
}

// failed_ records whether the apply went wrong. After a failure the boxes show their saved states
// again, so there is nothing left to save and the modified mark is cleared. After a success the
// list is not refilled.
void CTCIntegrDlg::OnOK() {
  failed_ = !model_.Apply(plat::PumpWaitingMessages);
  if (failed_) {
    Fill();
    SetModified(false);
  }
}
