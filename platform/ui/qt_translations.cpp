#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/log.h"

namespace plat::ui {

bool InstallQtTranslations(const std::string& code) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (code.empty() || !QCoreApplication::instance()) return false;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  // "qtbase" holds the texts of the widgets, dialogs and message boxes.
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code), folder)) {
    LogInfo("language", "Qt has no translation for \"%s\" in %s; its own texts stay English", code.c_str(),
            folder.toUtf8().constData());
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace plat::ui
