// The reader's file dialogs with windows: Qt's file dialog comes up with the
// reader's filters, and what the user chooses there (one file, several, a
// name to save under, or nothing) is what the reader gets. Pictures of the
// open and save dialogs in English and Polish go to build/shots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "platform/testing/scratch.h"
#include "platform/testing/shots.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/testing/language.h"
#include "reader/windows/options/options_dialog.h"

using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// Runs `fn` on the file dialog once it is shown (up to five seconds); false
// when none came up.
bool DriveNextFileDialog(const std::function<void(QFileDialog&)>& fn, bool* shown) {
  auto* poll = new QTimer;
  int waited = 0;
  QObject::connect(poll, &QTimer::timeout, [=]() mutable {
    waited += 10;
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      *shown = true;
      fn(*dialog);
    } else if (waited > 5000) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(10);
  return true;
}

std::string Shots(const std::string& name) {
  return std::string(LECTAVO_SHOTS) + "/file_dialogs/" + name + ".png";
}

}  // namespace

TEST(ReaderFileDialogs, OpenAndSaveShowTheDialogWithTheReadersFiltersAndGiveWhatIsChosen) {
  ScratchFolder folder;
  for (const char* name : {"a.txt", "b.rtf", "c.doc"}) WriteFileBytes(folder / name, "x");
  const std::u16string openFilter =
      u"All documents (*.doc; *.rtf)|*.doc; *.rtf|Word (*.doc)|*.doc|Text (*.txt)|*.txt|All files "
      u"(*.*)|*.*||";
  const std::u16string dir = plat::Utf8ToU16(folder.path()) + u"/";
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    CReaderWindowDialogs dialogs;
    const struct {
      const char* what;
      bool multiple;
      const char* typed;  // null: cancelled
      std::vector<std::u16string> files;
    } opens[] = {
        {"one document", false, "c.doc", {dir + u"c.doc"}},
        {"several", true, "\"b.rtf\" \"c.doc\"", {dir + u"b.rtf", dir + u"c.doc"}},
        {"cancelled", true, nullptr, {}},
    };
    for (const auto& c : opens) {
      SCOPED_TRACE(c.what);
      bool shown = false;
      QStringList filters;
      QFileDialog::FileMode mode = QFileDialog::AnyFile;
      DriveNextFileDialog(
          [&](QFileDialog& d) {
            filters = d.nameFilters();
            mode = d.fileMode();
            d.setDirectory(QString::fromStdString(folder.path()));
            if (!c.typed) {
              d.reject();
              return;
            }
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(c.typed));
            if (c.multiple) plat::test::Shot(d, Shots(std::string("open_") + language));
            QMetaObject::invokeMethod(&d, "accept");
          },
          &shown);
      std::vector<std::u16string> files;
      EXPECT_EQ(dialogs.OpenFiles(openFilter, c.multiple, files), !c.files.empty());
      EXPECT_TRUE(shown) << "the dialog came up";
      EXPECT_EQ(files, c.files);
      EXPECT_EQ(filters, (QStringList{"All documents (*.doc *.rtf)", "Word (*.doc)", "Text (*.txt)",
                                      "All files (*)"}));
      EXPECT_EQ(mode, c.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }

    // Save as text: the default name is offered, the extension added to a
    // name typed without one; the filter is the pack's own.
    bool shown = false;
    QString offered;
    QStringList filters;
    DriveNextFileDialog(
        [&](QFileDialog& d) {
          filters = d.nameFilters();
          d.setDirectory(QString::fromStdString(folder.path()));
          auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          offered = name->text();
          plat::test::Shot(d, Shots(std::string("save_") + language));
          name->setText(QStringLiteral("copy"));
          QMetaObject::invokeMethod(&d, "accept");
        },
        &shown);
    std::u16string saved;
    EXPECT_TRUE(dialogs.SaveFile(u"Novel.txt", u"txt", LoadLanguageString(549), saved));
    EXPECT_TRUE(shown);
    EXPECT_EQ(offered, QStringLiteral("Novel.txt"));
    EXPECT_EQ(saved, dir + u"copy.txt");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].endsWith(QStringLiteral(" (*.txt)"))) << filters[0].toStdString();
    EXPECT_TRUE(filters[1].endsWith(QStringLiteral(" (*)"))) << filters[1].toStdString();
  }
}
