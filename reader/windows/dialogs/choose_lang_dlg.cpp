#include "reader/windows/dialogs/choose_lang_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "reader/core/language.h"
#include "reader/speech/voices/language_table.h"

namespace {
QString S(int id) { return QString::fromStdU16String(LoadLanguageString(id)); }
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
  for (int i = 0; i < kLanguageCount; ++i) {
    // The table names languages in lower case; the list shows them as names.
    QString name = QString::fromUtf16(LanguageAt(i).name);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    combo_->addItem(name, i);
    if (i == language_) combo_->setCurrentIndex(i);
  }
  if (language_ < 0 || language_ >= kLanguageCount) combo_->setCurrentIndex(-1);
  return true;
}

void CChooseLangDlg::OnOK() {
  if (combo_->currentIndex() >= 0) language_ = combo_->currentData().toInt();
  EndDialog(plat::IDOK);
}
