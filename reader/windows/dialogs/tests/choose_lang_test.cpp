// The language chooser: every language of the table, the given one
// selected, and the choice read back after OK.
#include "reader/windows/dialogs/choose_lang_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/testing/shots.h"
#include "reader/speech/voices/language_table.h"

TEST(ChooseLanguage, ListsEveryLanguageWithTheGivenOneSelected) {
  int language = -1;
  FindLanguageByCode(u"pl", &language);
  CChooseLangDlg dialog(language);
  ASSERT_TRUE(dialog.EnsureInitialized());
  EXPECT_EQ(dialog.Combo()->count(), kLanguageCount);
  EXPECT_EQ(dialog.Combo()->currentData().toInt(), language);
  plat::test::Shot(dialog, LECTAVO_SHOTS "/choose-language.png");
  int english = -1;
  FindLanguageByCode(u"en", &english);
  dialog.Combo()->setCurrentIndex(english);
  static_cast<QDialog&>(dialog).accept();
  EXPECT_EQ(dialog.result(), plat::IDOK);
  EXPECT_EQ(dialog.Chosen(), english);
  CChooseLangDlg none(-1);
  ASSERT_TRUE(none.EnsureInitialized());
  static_cast<QDialog&>(none).accept();
  EXPECT_EQ(none.Chosen(), -1);  // nothing selected keeps the given language
}
