// The reader's main window as a plug-in host test needs it: a window of the
// platform's message layer that takes the popups the host hands it
// (recorded as UTF-8 markup, and passed to `onPopup`), records the plug-ins'
// closings of their named popups, and answers the
// host's other notices; and the text a popup's READ_TEXT element asks to
// be spoken.
#pragma once

#include <tinyxml.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/text.h"
#include "reader/core/reader_ids.h"

namespace reader::test {

class PopupWindow {
 public:
  PopupWindow()
      : window_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m == kMsgShowPopup) {
            const std::u16string markup = reinterpret_cast<const char16_t*>(w);
            popups.push_back(plat::U16ToUtf8(markup));
            if (onPopup) onPopup(markup);
            return 1;
          }
          if (m == kMsgClosePopups) {
            // Taken as one popup of that name closed.
            closed.push_back(std::to_string(l) + " " + plat::U16ToUtf8(reinterpret_cast<const char16_t*>(w)));
            return 1;
          }
          if (m == kMsgPluginMenuChanged || m == kMsgQuietMode || m == kMsgPluginModal) return 0;
          return plat::DefWindowProc(h, m, w, l);
        }) {}
  plat::HWND hwnd() const { return window_.hwnd(); }

  std::vector<std::string> popups;
  // The plug-ins' closings of their named popups: "<plug-in id> <name>".
  std::vector<std::string> closed;
  std::function<void(const std::u16string&)> onPopup;

 private:
  plat::MsgWindow window_;
};

// The text of the READ_TEXT element of a popup's markup; empty without one.
inline std::u16string PopupReadText(const std::u16string& markup) {
  TiXmlDocument doc;
  const std::string text = "<popupData>" + plat::U16ToUtf8(markup) + "</popupData>";
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  for (const TiXmlElement* e = doc.RootElement() ? doc.RootElement()->FirstChildElement() : nullptr; e;
       e = e->NextSiblingElement())
    if (std::string(e->Value()) == "READ_TEXT" && e->Attribute("text"))
      return plat::Utf8ToU16(e->Attribute("text"));
  return {};
}

}  // namespace reader::test
