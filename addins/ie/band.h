// The browser band's logic: three buttons hand the page's selected text, or
// the whole text of the page when nothing is selected, to the reader. The
// browser that hosts the band on Windows does not exist on this system: what
// the band needs of it is the page interface below, and the only back end
// here is one that says the browser is not available.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "addins/common/handover.h"
#include "addins/common/module_strings.h"

namespace addins {

// The band's commands, one per button, in the toolbar's order.
inline constexpr int kBandReadAloud = 0x8000;
inline constexpr int kBandAddToPanel = 0x8001;
inline constexpr int kBandSave = 0x8002;
// The prefix of the band's hand-over files.
inline constexpr char kBandFilePrefix[] = "IEK";
// The band's sweep removes its own hand-over files older than this.
inline constexpr std::chrono::hours kBandFileMaxAge{1};

// What the browser gives the band: the current page.
class IBrowserPage {
 public:
  virtual ~IBrowserPage() = default;
  // False while the browser shows no document.
  virtual bool HasDocument() const = 0;
  // The selection's type ("None", "Text", "Control"); nullopt without a selection.
  virtual std::optional<std::u16string> SelectionType() const = 0;
  // The text of a range made from the selection; nullopt when the range has
  // none (an image or control selection).
  virtual std::optional<std::u16string> SelectionText() const = 0;
  // The body's whole outer text; nullopt without a body.
  virtual std::optional<std::u16string> BodyText() const = 0;
};

// The page of a browser that does not exist on this system.
class UnavailableBrowserPage : public IBrowserPage {
 public:
  bool HasDocument() const override { return false; }
  std::optional<std::u16string> SelectionType() const override { return std::nullopt; }
  std::optional<std::u16string> SelectionText() const override { return std::nullopt; }
  std::optional<std::u16string> BodyText() const override { return std::nullopt; }
  static const char* Reason() { return "Internet Explorer is not available on this system"; }
};

enum class PageTextResult { Text, NoDocument, NoSelection, RangeWithoutText, NoBody };

// The text a command hands over: the selection's text when the selection's
// type is not "none" (any case), else the body's outer text.
PageTextResult ChoosePageText(const IBrowserPage& page, std::u16string* text);

// The action of a command id; nullopt for another id.
std::optional<HandOverAction> BandAction(int command);

// The tooltip of a command id in `language`; empty for another id.
std::u16string BandTooltip(int command, uint16_t language);

struct BandOutcome {
  PageTextResult text = PageTextResult::NoDocument;
  std::string file;      // the hand-over file; empty when none was written
  bool started = false;  // a reader was started
};

// One click: the text as UTF-16LE with its byte-order mark (every character
// of the page arrives), handed to the reader from "exe-path". Nothing is
// started when the reader's path is unknown.
BandOutcome RunBandCommand(const IBrowserPage& page, int command);

// Removes the band's own hand-over files older than kBandFileMaxAge from
// `dir`: regular files (never links) named with the band's prefix and owned
// by this user. Returns how many went.
int SweepBandFiles(const std::string& dir, std::chrono::system_clock::time_point now);

}  // namespace addins
