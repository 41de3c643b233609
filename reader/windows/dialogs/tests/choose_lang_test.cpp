// The language chooser: every language of the table by its name in the
// interface language, the ones that have voices first, each group in that
// language's alphabetical order; the given one selected, and the choice
// read back after OK. Pictures in English and Polish (at 200 % too when run
// with QT_SCALE_FACTOR=2).
#include "reader/windows/dialogs/choose_lang_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QLocale>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/testing/shots.h"
#include "reader/core/testing/language.h"
#include "reader/speech/voices/language_names.h"
#include "reader/speech/voices/language_table.h"

TEST(ChooseLanguage, ListsTheLanguagesWithVoicesFirstThenEveryOtherByNameWithTheGivenOneSelected) {
  int polish = -1, english = -1;
  ASSERT_TRUE(FindLanguageByCode(u"pl", &polish));
  ASSERT_TRUE(FindLanguageByCode(u"en", &english));
  const struct {
    const char* pack;
    const char* locale;
    const char* english;
    const char* polish;
  } packs[] = {{"english", "en_US", "English", "Polish"}, {"polish", "pl_PL", "angielski", "polski"}};
  for (const auto& p : packs) {
    SCOPED_TRACE(p.pack);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", p.pack);
    ASSERT_TRUE(pack.ok());
    CChooseLangDlg dialog(polish);
    dialog.SetLanguagesWithVoices({polish, english});
    ASSERT_TRUE(dialog.EnsureInitialized());
    QComboBox* combo = dialog.Combo();
    // The two with voices by name, a separator line, then the rest.
    std::vector<QString> names;
    int separators = 0, separatorAt = -1;
    for (int i = 0; i < combo->count(); ++i) {
      if (combo->itemData(i).isValid()) {
        names.push_back(combo->itemText(i));
      } else {
        ++separators;
        separatorAt = i;
      }
    }
    EXPECT_EQ(int(names.size()), kLanguageCount);
    ASSERT_EQ(separators, 1);
    EXPECT_EQ(separatorAt, 2);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], QString::fromUtf8(p.english));
    EXPECT_EQ(names[1], QString::fromUtf8(p.polish));
    QCollator order{QLocale(QString::fromLatin1(p.locale))};
    order.setCaseSensitivity(Qt::CaseInsensitive);
    for (size_t i = 3; i < names.size(); ++i)
      EXPECT_LE(order.compare(names[i - 1], names[i]), 0)
          << names[i - 1].toStdString() << " before " << names[i].toStdString();
    // No table spelling is left ("latvian;lettish", "bengali, bangla").
    for (const QString& name : names) {
      EXPECT_FALSE(name.contains(QLatin1Char(';')) || name.contains(QLatin1Char(','))) << name.toStdString();
    }
    EXPECT_EQ(combo->currentData().toInt(), polish);
    plat::test::Shot(
        dialog, LECTAVO_SHOTS "/choose-language_" + std::string(p.pack) + plat::test::ScaleSuffix() + ".png");
    combo->setCurrentIndex(combo->findData(english));
    static_cast<QDialog&>(dialog).accept();
    EXPECT_EQ(dialog.result(), plat::IDOK);
    EXPECT_EQ(dialog.Chosen(), english);
  }
  CChooseLangDlg none(-1);
  ASSERT_TRUE(none.EnsureInitialized());
  EXPECT_EQ(none.Combo()->currentIndex(), -1);
  static_cast<QDialog&>(none).accept();
  EXPECT_EQ(none.Chosen(), -1);  // nothing selected keeps the given language
}
