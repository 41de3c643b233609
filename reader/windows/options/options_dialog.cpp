/*
 * Runs the options dialog: a tree selects one of several pages, each built when first shown, and
 * the buttons pass Apply, OK, Cancel and Help on to the pages. The list of page records is the
 * shared state, tying each page to its tree item, and pages must be added before the dialog is
 * initialized. Leaving a page, Apply and OK first let created pages take their controls' values,
 * and a refusal keeps the user on the failing page. The pages belong to the caller and must
 * outlive the dialog. The reader's file dialogs and bookmark manager are started here too.
 */
#include "reader/windows/options/options_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/messages.h"
#include "reader/controls/png_tree.h"
#include "reader/controls/sys_colors.h"
#include "reader/core/language.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/windows/dialogs/bookmark_manager_dlg.h"
#include "reader/windows/dialogs/dialog_strings.h"
#include "reader/windows/dialogs/file_dialogs.h"
#include "reader/windows/options/options_pages.h"
#include "reader/windows/qt/qt_text.h"

namespace {

constexpr int kStrOptionsTitle = 339;
constexpr int kStrApply = 619, kStrHelp = 620;
constexpr char16_t kProductName[] = u"Lectavo";

// The page tree's icons in the options strip (PNG 485).
enum TreeIcon {
  kIconWindow = 0,
  kIconVoices = 1,
  kIconVoiceSettings = 2,
  kIconPlugins = 3,
  kIconSounds = 4,
  kIconHotKeys = 5,
  kIconConverters = 6,
  kIconIntegration = 7
};

}  // namespace

// ---- Pages ------------------------------------------------------------------

void CSAPrefsSubDlg::SetModified(bool on) {
  // A page not yet added to a dialog has no one to tell, so the call does nothing.
  if (dialog_) dialog_->OnPageModified(on);
}

void CSAPrefsSubDlg::Create() {
  if (created_) return;
  // Set before OnInitDialog runs, so a nested call cannot build the controls twice, and Created()
  // is already true while they are being built.
  created_ = true;
  OnInitDialog();
}

// ---- Caption strip ----------------------------------------------------------

CSAPrefsStatic::CSAPrefsStatic(QWidget* parent) : QWidget(parent) { setFixedHeight(30); }

void CSAPrefsStatic::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void CSAPrefsStatic::SetConstantText(const QString& text) {
  constant_ = text;
  update();
}

QColor CSAPrefsStatic::StripColour(int e, int width) {
  // Each channel falls quadratically from the face colour at the right edge
  // to black at the left.
  const QColor face = ctl::ToQColor(ctl::GetSysColor(ctl::COLOR_BTNFACE));
  // Avoids dividing by zero below for a strip that has no width.
  if (width <= 0) return face;
  // With c = 240 and width 100, e = 0 gives 240, e = 50 gives 240 - 60 = 180 and e = 100 gives 0.
  // The 64-bit product is needed because 255 * e * e passes the int range at about 2900 pixels.
  auto fall = [&](int c) { return int(c - int64_t(c) * e * e / (int64_t(width) * width)); };
  return QColor(fall(face.red()), fall(face.green()), fall(face.blue()));
}

// Paints the background from right to left in about 128 bands, then the texts over it. At width
// 530 each band is 4 pixels wide and the last one, at the left edge, only 2. Below 128 pixels the
// step stays at 1, since a step of 0 would never end the loop.
void CSAPrefsStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width();
  const int step = std::max(1, w / 128);
  int e = 0;
  for (int x = w; x > 0; x -= step, e += step)
    p.fillRect(std::max(0, x - step), 0, std::min(step, x), height(), StripColour(e, w));
  QFont big = font();
  big.setBold(true);
  big.setPixelSize(18);
  p.setFont(big);
  const QRect right = rect().adjusted(0, 0, -5, 0);
  p.setPen(ctl::ToQColor(ctl::GetSysColor(ctl::COLOR_BTNHIGHLIGHT)));
  // The same text is drawn twice, first in the highlight colour one pixel lower and to the right,
  // then in the shadow colour on top, which gives it an engraved look.
  p.drawText(right.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter, constant_);
  p.setPen(ctl::ToQColor(ctl::GetSysColor(ctl::COLOR_BTNSHADOW)));
  p.drawText(right, Qt::AlignRight | Qt::AlignVCenter, constant_);
  QFont cap = font();
  cap.setBold(true);
  cap.setPixelSize(14);
  p.setFont(cap);
  p.setPen(ctl::ToQColor(ctl::GetSysColor(ctl::COLOR_BTNFACE)));
  p.drawText(rect().adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

// ---- The dialog -------------------------------------------------------------

CSAPrefsDialog::CSAPrefsDialog(QWidget* parent) : CGradDialog(kTemplateOptions, parent) {
  setWindowTitle(Q(LoadLanguageString(kStrOptionsTitle)));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);
  auto* body = new QHBoxLayout();
  tree_ = new CPngTreeCtrl(this);
  tree_->setHeaderHidden(true);
  tree_->setFixedWidth(190);
  body->addWidget(tree_);
  auto* right = new QVBoxLayout();
  strip_ = new CSAPrefsStatic(this);
  right->addWidget(strip_);
  frame_ = new QWidget(this);
  frame_->setLayout(new QVBoxLayout());
  frame_->layout()->setContentsMargins(0, 4, 0, 0);
  right->addWidget(frame_, 1);
  body->addLayout(right, 1);
  outer->addLayout(body, 1);
  auto* buttons = new QHBoxLayout();
  help_ = new QPushButton(Q(LoadLanguageString(kStrHelp)), this);
  buttons->addWidget(help_);
  buttons->addStretch();
  ok_ = new QPushButton(Q(LoadLanguageString(kStrDlgOk)), this);
  cancel_ = new QPushButton(Q(LoadLanguageString(kStrDlgCancel)), this);
  apply_ = new QPushButton(Q(LoadLanguageString(kStrApply)), this);
  ok_->setDefault(true);
  for (QPushButton* b : {ok_, cancel_, apply_}) buttons->addWidget(b);
  outer->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { PressOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { PressCancel(); });
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  connect(help_, &QPushButton::clicked, this, [this] {
    // A page may have a null help topic; the button then does nothing.
    if (current_ >= 0 && pages_[current_].page->HelpTopic())
      ShowHelpTopic(pages_[current_].page->HelpTopic());
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            // Set while the code itself moves the tree's selection, so that the change does not
            // come back here as a user's choice.
            if (changingSelection_) return;
            const int index = IndexOfItem(now);
            if (index < 0 || index == current_) return;
            // The page being left must take its values before another is shown.
            if (validate && current_ >= 0 && pages_[current_].page->Created() &&
                !pages_[current_].page->UpdateData()) {
              // The tree has already moved to the new item when this signal arrives, so a refused
              // change has to be undone by selecting the former item again.
              changingSelection_ = true;
              tree_->setCurrentItem(before);
              changingSelection_ = false;
              return;
            }
            ShowPage(index);
          });
  resize(720, 500);
}

// A Qt parent deletes its children, and a shown page is a child of the frame. Detaching the pages
// prevents a page that is a local variable or held by a unique_ptr from being deleted a second
// time. The records are dereferenced here, so the pages must still exist.
CSAPrefsDialog::~CSAPrefsDialog() {
  // The pages belong to the caller; they leave the dialog's widgets first.
  for (PageRecord& r : pages_) r.page->setParent(nullptr);
}

bool CSAPrefsDialog::AddPage(CSAPrefsSubDlg* page, const std::u16string& caption, CSAPrefsSubDlg* parent,
                             int icon) {
  // Tree items are made once, at initialization, so a page added later would have none.
  if (!page || IsInitialized()) return false;
  // The parent must already be in the list, since OnInitDialog makes the items in list order and a
  // child needs its parent's item to exist.
  if (parent &&
      std::none_of(pages_.begin(), pages_.end(), [&](const PageRecord& r) { return r.page == parent; }))
    return false;
  pages_.push_back({page, caption, parent, icon < 0 ? 0 : icon});
  page->SetDialog(this);
  return true;
}

void CSAPrefsDialog::SetConstantText(const std::u16string& text) { strip_->SetConstantText(Q(text)); }

// Before initialization the records have null items, so a null argument is ruled out explicitly
// and gives -1 instead of the first page.
int CSAPrefsDialog::IndexOfItem(QTreeWidgetItem* item) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].item == item && item) return int(i);
  return -1;
}

bool CSAPrefsDialog::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  for (PageRecord& r : pages_) {
    QTreeWidgetItem* parentItem = nullptr;
    for (const PageRecord& p : pages_)
      if (p.page == r.parent) parentItem = p.item;
    // A page whose parent is null matches no record and becomes a top-level item.
    r.item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree_);
    r.item->setText(0, Q(r.caption));
    CPngTreeCtrl::SetItemImage(r.item, r.icon);
  }
  tree_->expandAll();
  // An initialPage that is null or was not added leaves the first page selected.
  int first = 0;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].page == initialPage) first = int(i);
  if (!pages_.empty()) ShowPage(first);
  // Done after ShowPage, because building the first page may already have reported a change, and
  // nothing has been altered by the user yet.
  apply_->setEnabled(false);
  return true;
}

// Hides the page shown before, builds the new one on its first showing and brings the tree's
// selection in line. The tree's handler, the start of the dialog and a failed check all come
// through here, so the selection is set under the guard flag to keep the handler out.
bool CSAPrefsDialog::ShowPage(int index) {
  strip_->SetCaption(QString());
  // The page shown again stays shown: hiding it would take the focus from
  // the control its check has just given it to.
  if (current_ >= 0 && current_ < int(pages_.size()) && current_ != index) pages_[current_].page->hide();
  if (index < 0 || index >= int(pages_.size())) return false;
  PageRecord& r = pages_[index];
  strip_->SetCaption(Q(r.caption));
  if (!r.page->Created()) {
    // Pages are made when first shown, so pages never opened write nothing.
    r.page->setParent(frame_);
    // The page gets its parent and its place in the layout before Create, so its controls are
    // built inside the dialog.
    frame_->layout()->addWidget(r.page);
    r.page->Create();
  }
  r.page->show();
  current_ = index;
  changingSelection_ = true;
  tree_->setCurrentItem(r.item);
  changingSelection_ = false;
  return true;
}

bool CSAPrefsDialog::CheckPages() {
  for (size_t i = 0; i < pages_.size(); ++i) {
    // Pages never opened have no controls to read and are skipped. The first refusal ends the
    // search, so later pages are not asked until the next attempt.
    if (!pages_[i].page->Created() || pages_[i].page->UpdateData()) continue;
    ShowPage(int(i));
    return false;
  }
  return true;
}

bool CSAPrefsDialog::ApplyEnabled() const { return apply_->isEnabled(); }

void CSAPrefsDialog::OnPageModified(bool on) { apply_->setEnabled(on); }

void CSAPrefsDialog::Apply() {
  // All pages are checked before one is applied, so a refused value on one page leaves the
  // settings of the others unwritten as well.
  if (!CheckPages()) return;
  for (PageRecord& r : pages_)
    if (r.page->Created()) r.page->ApplySettings();
  // The message goes out after the last page has applied, so the receiver finds the new settings;
  // the pointer given to SetNotify travels in wParam.
  if (notifyWindow_)
    plat::SendMessage(notifyWindow_, kMsgApplyOptions, reinterpret_cast<plat::WPARAM>(notifyParameter_), 0);
  apply_->setEnabled(false);
}

void CSAPrefsDialog::PressOK() {
  if (!CheckPages()) return;
  for (PageRecord& r : pages_) {
    if (!r.page->Created()) continue;
    // OnOK is ApplySettings unless a page overrides it. CanClose is asked after it, so a page can
    // refuse on the outcome; the dialog then stays open and the pages after it are not reached.
    r.page->OnOK();
    if (!r.page->CanClose()) return;
  }
  EndDialog(plat::IDOK);
}

void CSAPrefsDialog::PressCancel() {
  // Pages never opened have nothing to take back, so only created ones are told.
  for (PageRecord& r : pages_)
    if (r.page->Created()) r.page->OnCancel();
  EndDialog(plat::IDCANCEL);
}

// ---- Building and running ---------------------------------------------------

int RunOptionsDialog(OptionsDialogParams& params, const std::function<void(CSAPrefsDialog&)>& prepare) {
  // Without a speaking thread the pages are not even constructed, and the caller sees the same
  // result as for Cancel.
  if (!params.speechThread || !params.speechThread->Get()) return plat::IDCANCEL;
  CTCSynthDlg voices(params);
  CTCSynthCfgDlg voiceSettings(params);
  CTCPluginsDlg plugins(params);
  CTCLectWndDlg window(params);
  CTCSoundsDlg sounds(params);
  CTCIntegrDlg integration(params);
  std::unique_ptr<CSAPrefsSubDlg> hotKeys = MakeHotKeysPage(params);
  CTCConvDlg converters(params);
  // Declared after the pages so that it is destroyed before them; its destructor still uses them.
  CSAPrefsDialog dialog;
  dialog.SetNotify(params.mainWindow, &params);
  dialog.SetConstantText(kProductName);
  dialog.validate = true;
  dialog.AddPage(&window, LoadLanguageString(468), nullptr, kIconWindow);
  dialog.AddPage(&voices, LoadLanguageString(469), nullptr, kIconVoices);
  // The voices page has to be added before this one, which names it as its parent.
  dialog.AddPage(&voiceSettings, LoadLanguageString(486), &voices, kIconVoiceSettings);
  dialog.AddPage(&converters, LoadLanguageString(508), nullptr, kIconConverters);
  dialog.AddPage(&plugins, LoadLanguageString(470), nullptr, kIconPlugins);
  dialog.AddPage(&sounds, LoadLanguageString(471), nullptr, kIconSounds);
  dialog.AddPage(&integration, LoadLanguageString(473), nullptr, kIconIntegration);
  // MakeHotKeysPage gives null when the parameters carry no hot keys, and the tree then has no
  // such page.
  if (hotKeys) dialog.AddPage(hotKeys.get(), LoadLanguageString(474), nullptr, kIconHotKeys);
  if (prepare) {
    // Driven by the caller: shown without a loop of its own.
    dialog.EnsureInitialized();
    prepare(dialog);
    // With no loop to return a code, the result is read from the dialog; anything but IDOK,
    // including a dialog left open, counts as Cancel.
    return dialog.result() == plat::IDOK ? plat::IDOK : plat::IDCANCEL;
  }
  return dialog.DoModal();
}

bool CReaderWindowDialogs::OpenFiles(const std::u16string& filter, bool multiple,
                                     std::vector<std::u16string>& files) {
  // An answer prepared for this dialog is taken by the base class without a window.
  if (plat::HeadlessAnswer(kDialogOpenFile))
    return CHeadlessReaderDialogs::OpenFiles(filter, multiple, files);
  // Over the window the user works in.
  return RunOpenFileDialog(QApplication::activeWindow(), filter, multiple, files);
}

bool CReaderWindowDialogs::SaveFile(const std::u16string& defaultName, const std::u16string& defaultExtension,
                                    const std::u16string& filter, std::u16string& path) {
  if (plat::HeadlessAnswer(kDialogSaveFile))
    return CHeadlessReaderDialogs::SaveFile(defaultName, defaultExtension, filter, path);
  return RunSaveFileDialog(nullptr, defaultName, defaultExtension, filter, path);
}

int CReaderWindowDialogs::RunBookmarkManager(BookmarkStore& store) {
  CBookmarkMngrDlg dialog(store);
  return dialog.Run();
}
