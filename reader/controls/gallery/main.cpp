// controls_gallery [--shots DIR]
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ui/toolkit_start.h"
#include "platform/usage.h"
#include "reader/controls/gallery/gallery.h"
#include "reader/controls/menu_theme.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"

namespace {

// Only collects the names, captions and functions, in the order of the groups; nothing is painted
// until a shot's make is called.
std::vector<gallery::Shot> AllShots() {
  std::vector<gallery::Shot> all;
  for (auto group : {gallery::MenuShots, gallery::DialogShots, gallery::ListShots, gallery::ButtonShots,
                     gallery::OtherShots}) {
    auto shots = group();
    all.insert(all.end(), shots.begin(), shots.end());
  }
  return all;
}

// The language packs staged beside the program (build/stage/lang), for the
// skin pictures.
std::unique_ptr<LanguagePack> OpenPack(const char* argv0) {
  // A relative argv0 is resolved against the current directory. For build/bin/controls_gallery the
  // first candidate is build/bin/../stage/lang, that is build/stage/lang.
  QDir dir = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteDir();
  for (const QString& candidate :
       {dir.filePath(QStringLiteral("../stage/lang")), dir.filePath(QStringLiteral("lang"))}) {
    if (QDir(candidate).exists()) {
      std::string error;
      if (auto pack = LanguagePack::Open(QDir(candidate).absolutePath().toStdString(), "english", &error))
        return pack;
      // A directory that exists but does not open as a pack is reported, and the next candidate is
      // still tried.
      std::fprintf(stderr, "controls_gallery: %s\n", error.c_str());
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: controls_gallery [--shots DIR]\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  const char* shotsDir = nullptr;
  for (int i = 1; i < argc; ++i) {
    // A trailing --shots without a directory fails this test and ends in the usage message with
    // code 2, like an unknown argument.
    if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) {
      shotsDir = argv[++i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // Must come before the application object is created, as Qt chooses its platform plugin then.
  // The last argument 0 keeps a value already set in the environment.
  if (shotsDir) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The gallery's windows need a display; without one, one line says so.
  const auto app = plat::ui::StartToolkit<QApplication>(argc, argv, "controls_gallery");
  std::unique_ptr<LanguagePack> pack = OpenPack(argv[0]);
  if (!pack) {
    std::fprintf(stderr, "controls_gallery: no staged language packs beside the program\n");
    return 1;
  }
  SetCurrentLanguagePack(pack.get());
  ctl::SelectMenuTheme(13);

  if (shotsDir) {
    if (!QDir().mkpath(QString::fromLocal8Bit(shotsDir))) {
      std::fprintf(stderr, "controls_gallery: cannot make %s\n", shotsDir);
      return 1;
    }
    int written = 0;
    // Stops at the first picture that is null or cannot be saved; files written before it stay in
    // the directory.
    for (const gallery::Shot& shot : AllShots()) {
      const QImage image = shot.make();
      const QString path =
          QDir(QString::fromLocal8Bit(shotsDir)).filePath(shot.name + QStringLiteral(".png"));
      if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "controls_gallery: cannot write %s\n", path.toLocal8Bit().constData());
        return 1;
      }
      ++written;
    }
    std::printf("%d shots written to %s\n", written, shotsDir);
    // The current pack is a plain pointer to an object owned by this function, so it is cleared
    // before that object is destroyed on return.
    SetCurrentLanguagePack(nullptr);
    return 0;
  }

  // Interactive: the shots one under the other.
  QScrollArea area;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  for (const gallery::Shot& shot : AllShots()) {
    auto* title = new QLabel(shot.caption);
    layout->addWidget(title);
    auto* picture = new QLabel;
    // Each picture is rendered here, before the window opens; the label keeps only the pixels, not
    // the widgets they came from.
    picture->setPixmap(QPixmap::fromImage(shot.make()));
    layout->addWidget(picture);
  }
  // The scroll area takes ownership of the page. It is set after the layout is filled, so the page
  // gets its full size.
  area.setWidget(page);
  area.resize(900, 700);
  area.setWindowTitle(QStringLiteral("Controls gallery"));
  area.show();
  const int code = QApplication::exec();
  SetCurrentLanguagePack(nullptr);
  return code;
}
