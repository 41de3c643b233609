// What every test of the toolkit shares: one offscreen QApplication for the
// test program (created before the first test), the staged language packs
// (with the skin pictures the build draws) as the loaded pack, and a few
// helpers to drive widgets.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

class LanguagePack;

namespace ctl::test {

// The staged English pack (falling back to the common pictures), loaded
// once; it serves CPngResource and the menu resources.
const LanguagePack* StagedPack();
// Renders a widget (without showing it) into an image of its size.
QImage Render(QWidget* w);
// Processes posted events until none is left (posted messages included).
void Drain();

}  // namespace ctl::test
