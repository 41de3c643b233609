// The controls gallery: every control of the toolkit in its states. Each
// shot is a named picture made by a function; the program shows them in a
// window or, with --shots DIR, renders each offscreen into DIR/<name>.png.
#pragma once

#include <QImage>
#include <QString>
#include <functional>

class QWidget;
#include <vector>

namespace gallery {

struct Shot {
  QString name;     // file name without ".png"
  QString caption;  // what the shot shows
  std::function<QImage()> make;
};

// The shots of each group of controls.
std::vector<Shot> MenuShots();
std::vector<Shot> DialogShots();
std::vector<Shot> ListShots();
std::vector<Shot> ButtonShots();
std::vector<Shot> OtherShots();

// A light "desktop" behind a picture, so translucent edges (shadows) show.
QImage OnBackdrop(const QImage& picture, int margin = 16);
// Lets Qt lay out and paint shown windows.
void Settle();
// Shows the window, lets it paint, grabs it and hides it again: the picture
// on the backdrop.
QImage GrabShown(QWidget& window);

}  // namespace gallery
