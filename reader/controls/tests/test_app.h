// What every test of the toolkit shares: one offscreen QApplication for the
// test program (created before the first test), the staged language packs
// (with the skin pictures the build draws) as the loaded pack, and a few
// helpers to drive widgets.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch.h"

class LanguagePack;

namespace ctl::test {

// The staged English pack (falling back to the common pictures), loaded
// once; it serves CPngResource and the menu resources.
const LanguagePack* StagedPack();
// A language pack of the test's own: the staged English pack's manifest and
// strings plus `files` (relative name -> content, e.g. "menus.xml"), in a
// scratch folder beside the staged common pictures. Loaded while it lives.
class ScratchPack {
 public:
  explicit ScratchPack(const std::vector<std::pair<std::string, std::string>>& files);
  ~ScratchPack();
  const LanguagePack* pack() const { return pack_.get(); }

 private:
  plat::test::ScratchFolder folder_;
  std::unique_ptr<LanguagePack> pack_;
};

// Renders a widget (without showing it) into an image of its size.
QImage Render(QWidget* w);
// A mouse move straight to the widget (no window system involved).
void MoveMouse(QWidget* w, QPoint at);

// Answers the next popup menu that opens while `open` runs: waits for it
// (up to two seconds), sends `key` to it, and closes it if it is still open
// then. True when a popup opened.
bool ChooseInNextPopup(Qt::Key key, const std::function<void()>& open);

// Processes posted events until none is left (posted messages included).
void Drain();

}  // namespace ctl::test
