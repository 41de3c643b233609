// Where the faces stand and how the main window's bars are laid out, kept in
// the "home" settings: the bands' order and widths as ";"-separated
// sequences, and whether the buttons show their texts.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"
#include "reader/home/home_faces.h"

namespace {

// Up to four integers of a ";"-separated sequence.
std::vector<int> ParseSequence(const std::u16string& text, bool* valid, bool distinctBands) {
  // A token that does not start with a number reads as 0 through atoi. With distinctBands that 0,
  // an id above kBandCount or a repeat ends the parse with valid false, and out then holds just
  // the ids before it, so "2;2" is refused. Without distinctBands each value is taken as it is.
  std::vector<int> out;
  *valid = true;
  size_t at = 0;
  // Stopping at kBandCount values lets the caller copy the result into an array of that size
  // without a further check.
  while (out.size() < size_t(kBandCount)) {
    const size_t end = text.find(u';', at);
    const std::u16string token =
        text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
    const int value = std::atoi(plat::U16ToUtf8(token).c_str());
    if (distinctBands &&
        (value < 1 || value > kBandCount || std::find(out.begin(), out.end(), value) != out.end())) {
      *valid = false;
      return out;
    }
    out.push_back(value);
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

void CHomeFaces::ApplyToolbarLayout() {
  int order[kBandCount] = {1, 2, 3, 4};
  const XmlConfigElement main = config_.GetRoot().GetElement(u"home", true).GetElement(u"mainWindow", false);
  const XmlConfigElement bar = main.IsValid() ? main.GetElement(u"toolBar", false) : XmlConfigElement();
  // With no saved toolBar element the default order goes in with a count of 3 and no widths, and
  // the button style is left alone.
  if (!bar.IsValid()) {
    main_.SetBarLayout(order, nullptr, 3);
    return;
  }
  std::u16string types, widths;
  // Both sequences are needed: if either is missing, the bars and the button style stay as they
  // are.
  if (!bar.GetString(u"typeSequence", &types) || !bar.GetString(u"widthSequence", &widths)) return;
  bool valid = true;
  const std::vector<int> ids = ParseSequence(types, &valid, true);
  if (valid) {
    // Positions the sequence does not name take the missing bands in
    // ascending order, hidden (width 0).
    int width[kBandCount] = {};
    bool ignored = true;
    const std::vector<int> w = ParseSequence(widths, &ignored, false);
    // Widths go by position, not by band id: "3;1" with "200;150" gives the order 3, 1, 2, 4 and
    // the widths 200, 150, 0, 0.
    for (size_t i = 0; i < w.size(); ++i) width[i] = w[i];
    size_t n = 0;
    for (int id : ids) order[n++] = id;
    for (int id = 1; id <= kBandCount && n < size_t(kBandCount); ++id)
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) order[n++] = id;
    main_.SetBarLayout(order, width, kBandCount);
  } else {
    // The order is still 1, 2, 3, 4 here, since it is overwritten only after a valid parse.
    main_.SetBarLayout(order, nullptr, kBandCount);
  }
  int icons = 0;
  if (bar.GetInt(u"iconsPlusText", &icons)) {
    // Only styles 1 and 2 are exchanged for one another; another current style survives whatever
    // was saved.
    if (icons >= 1 && main_.GetButtonsBarStyle() == 2)
      main_.SetButtonsBarStyle(1);
    else if (icons == 0 && main_.GetButtonsBarStyle() == 1)
      main_.SetButtonsBarStyle(2);
  }
}

// Writes the settings ApplyToolbarLayout reads. If GetBarLayout answers false, the saved ones are
// left untouched.
void CHomeFaces::SaveToolbarLayout() {
  int ids[kBandCount], widths[kBandCount];
  if (!main_.GetBarLayout(ids, widths)) return;
  std::u16string types, sizes;
  for (int i = 0; i < kBandCount; ++i) {
    types += (i ? u";" : u"") + plat::Utf8ToU16(std::to_string(ids[i]));
    sizes += (i ? u";" : u"") + plat::Utf8ToU16(std::to_string(widths[i]));
  }
  const XmlConfigElement bar =
      config_.GetRoot().GetElement(u"home", true).GetElement(u"mainWindow\\toolBar", true);
  bar.SetString(u"typeSequence", types);
  bar.SetString(u"widthSequence", sizes);
  bar.SetInt(u"iconsPlusText", main_.IsButtonsBarTextShown() ? 1 : 0);
}

// The main window keeps its place and size, the applet window only its place.
void CHomeFaces::SaveWindowPositions() {
  const XmlConfigElement home = config_.GetRoot().GetElement(u"home", true);
  const XmlConfigElement main = home.GetElement(u"mainWindow", true);
  const FaceRect& r = main_.Rect();
  main.SetInt(u"posX", r.left);
  main.SetInt(u"posY", r.top);
  main.SetInt(u"sizeX", r.width);
  main.SetInt(u"sizeY", r.height);
  const XmlConfigElement applet = home.GetElement(u"appletWindow", true);
  applet.SetInt(u"posX", applet_.Rect().left);
  applet.SetInt(u"posY", applet_.Rect().top);
}
