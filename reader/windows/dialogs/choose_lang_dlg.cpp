/*
 * Lets the user pick a language from a combo box. OnInitDialog fills the box in the chooser's
 * order and stores each language's index as the item's data, because ordering and the separator
 * make positions differ from indexes. OnOK reads that data back into language_. The languages with
 * voices must be set before OnInitDialog runs.
 */
#include "reader/windows/dialogs/choose_lang_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/message_box.h"
#include "reader/core/language.h"
#include "reader/speech/voices/language_names.h"
#include "reader/speech/voices/language_table.h"
#include "reader/windows/qt/qt_text.h"
#include "reader/windows/qt/window_util.h"

namespace {
constexpr int kStrChooseTitle = 644, kStrChooseLabel = 645, kStrOk = 617, kStrCancel = 618;
}  // namespace

CChooseLangDlg::CChooseLangDlg(int language, QWidget* parent)
    : CGradDialog(kTemplateChooseLanguage, parent), language_(language) {
  setWindowTitle(S(kStrChooseTitle));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->addWidget(new QLabel(S(kStrChooseLabel), this));
  combo_ = new QComboBox(this);
  layout->addWidget(combo_);
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(S(kStrOk), this);
  auto* cancel = new QPushButton(S(kStrCancel), this);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  resize(320, 130);
}

bool CChooseLangDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  std::vector<int> all;
  for (int i = 0; i < kLanguageCount; ++i) all.push_back(i);
  const auto hasVoices = [this](int language) {
    return std::find(withVoices_.begin(), withVoices_.end(), language) != withVoices_.end();
  };
  // voiced holds the previous entry's state: for yes, yes, no, no a separator goes in before the
  // third entry, and if no language has voices there is none.
  bool voiced = false, selected = false;
  for (int language : OrderForChooser(all, hasVoices, UiNameOrder())) {
    // A line between the languages with voices and the rest.
    if (voiced && !hasVoices(language)) combo_->insertSeparator(combo_->count());
    voiced = hasVoices(language);
    combo_->addItem(QString::fromStdU16String(LanguageShownName(language)), language);
    if (language == language_) {
      // The separator counts as an item too, so the entry's position is taken from the box and not
      // from a loop counter.
      combo_->setCurrentIndex(combo_->count() - 1);
      selected = true;
    }
  }
  // No language given: none is selected (the first added became current).
  if (!selected) combo_->setCurrentIndex(-1);
  return true;
}

void CChooseLangDlg::OnOK() {
  // With nothing selected the index is -1: language_ keeps the constructor's value and the dialog
  // still ends with OK.
  if (combo_->currentIndex() >= 0) language_ = combo_->currentData().toInt();
  EndDialog(plat::IDOK);
}
