// The word processor add-in's logic: a ribbon tab with three large buttons
// that hand the selected text, or the whole document when nothing is
// selected, to the reader. The word processor exists only on Windows: what
// the add-in needs of it is the document interface below, and the only back
// end here says so.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "addins/common/handover.h"
#include "addins/common/module_strings.h"

namespace addins {

inline constexpr char kWordFilePrefix[] = "MSW";

// The ribbon's buttons in their order: id, label string, screen tip string,
// icon, callback, action.
struct RibbonButton {
  const char16_t* id;
  int labelString;
  int tipString;
  int icon;
  const char16_t* callback;
  HandOverAction action;
};
inline constexpr RibbonButton kRibbonButtons[] = {
    {u"BtnPlay", 106, 103, 201, u"OnBtnPlay", HandOverAction::ReadAloud},
    {u"BtnSend", 108, 105, 203, u"OnBtnSend", HandOverAction::AddToPanel},
    {u"BtnSave", 107, 104, 202, u"OnBtnSave", HandOverAction::SaveToSound},
};

// Label and screen tip of each button, in the order of kRibbonButtons.
using RibbonStrings = std::array<std::u16string, 6>;
RibbonStrings LoadRibbonStrings(uint16_t language);

// The custom-UI document of the ribbon with the strings filled in, each
// escaped for XML and never cut.
std::u16string BuildRibbonXml(const RibbonStrings& strings);

// The icon of a control id (compared with case); nullopt for an unknown id.
std::optional<int> RibbonImage(std::u16string_view controlId);

// The active document of the word processor.
class IWordDocument {
 public:
  virtual ~IWordDocument() = default;
  virtual bool HasActiveDocument() = 0;
  struct Selection {
    long start = 0, end = 0;
    std::optional<std::u16string> text;
  };
  // The active window's selection; nullopt without a window or selection.
  virtual std::optional<Selection> ActiveSelection() = 0;
  // The text of the document's content range; nullopt without one.
  virtual std::optional<std::u16string> ContentText() = 0;
};

class UnavailableWordDocument : public IWordDocument {
 public:
  bool HasActiveDocument() override { return false; }
  std::optional<Selection> ActiveSelection() override { return std::nullopt; }
  std::optional<std::u16string> ContentText() override { return std::nullopt; }
  static const char* Reason() { return "Microsoft Word is not available on this system"; }
};

// The text a button hands over: the selection's when it is not a bare
// insertion point, else the whole document's; nullopt when there is none.
std::optional<std::u16string> ChooseDocumentText(IWordDocument& document);

struct WordOutcome {
  std::string file;
  bool started = false;
};

// One button: the text as UTF-16LE with its byte-order mark, handed over with
// the action. An empty document writes no file.
WordOutcome SendToReader(IWordDocument& document, HandOverAction action);

}  // namespace addins
