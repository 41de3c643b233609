/*
 * Turns the header's button table into a ribbon, and a button press into a file for the reader.
 * One path looks up each button's label and tip for a language and writes them, escaped, into the
 * custom-UI document; both steps find a string by the button's place in the table, so they must
 * share one layout. The other path picks the text, encodes it and hands it over. Nothing is kept
 * between calls.
 */
#include "addins/word/ribbon.h"

#include "platform/text.h"

namespace addins {

namespace {

constexpr StringNumber kWordStrings[] = {
    {103, AddinText::ReadAloudTip}, {104, AddinText::SaveTip},   {105, AddinText::AddToPanelTip},
    {106, AddinText::ReadLabel},    {107, AddinText::SaveLabel}, {108, AddinText::AppendLabel},
};

// Text for an XML attribute value between double quotes.
std::u16string EscapeAttribute(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        out += u"&apos;";
        break;
      // Line breaks and tabs go out as character references because an XML parser turns a literal
      // one inside an attribute into a space.
      case u'\n':
        out += u"&#10;";
        break;
      case u'\r':
        out += u"&#13;";
        break;
      case u'\t':
        out += u"&#9;";
        break;
      default:
        // Other control characters cannot appear in XML 1.0 at all.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
          out += u' ';
        else
          out += c;
    }
  }
  return out;
}

}  // namespace

RibbonStrings LoadRibbonStrings(uint16_t language) {
  const std::vector<ModuleString> table = SharedTable(kWordStrings);
  RibbonStrings strings;
  for (size_t i = 0; i < std::size(kRibbonButtons); ++i) {
    // Button i owns slot 2i for its label and 2i + 1 for its tip: the third button fills slots 4
    // and 5, the last of the six. A fourth button needs a larger RibbonStrings. A string that is
    // not found becomes empty.
    strings[2 * i] = LoadModuleString(table, kRibbonButtons[i].labelString, language).value_or(u"");
    strings[2 * i + 1] = LoadModuleString(table, kRibbonButtons[i].tipString, language).value_or(u"");
  }
  return strings;
}

std::u16string BuildRibbonXml(const RibbonStrings& strings) {
  std::u16string xml =
      u"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\">"
      u"<ribbon><tabs><tab id=\"LectavoTab\" label=\"Lectavo\">"
      u"<group id=\"IntegrationGroup\" label=\"Lectavo\">";
  for (size_t i = 0; i < std::size(kRibbonButtons); ++i) {
    const RibbonButton& b = kRibbonButtons[i];
    xml += u"<button id=\"" + std::u16string(b.id) + u"\" label=\"" + EscapeAttribute(strings[2 * i]) +
           u"\" screentip=\"" + EscapeAttribute(strings[2 * i + 1]) +
           u"\" size=\"large\" getImage=\"GetImage\" onAction=\"" + std::u16string(b.callback) + u"\"/>";
  }
  xml += u"</group></tab></tabs></ribbon></customUI>";
  return xml;
}

std::optional<int> RibbonImage(std::u16string_view controlId) {
  for (const RibbonButton& b : kRibbonButtons)
    if (controlId == b.id) return b.icon;
  return std::nullopt;
}

std::optional<std::u16string> ChooseDocumentText(IWordDocument& document) {
  if (!document.HasActiveDocument()) return std::nullopt;
  std::optional<std::u16string> text;
  if (const auto selection = document.ActiveSelection(); selection && selection->start != selection->end)
    text = selection->text;
  // Reached by an insertion point, by a missing selection and by one whose text is absent or
  // empty.
  if (!text || text->empty()) text = document.ContentText();
  if (!text || text->empty()) return std::nullopt;
  return text;
}

WordOutcome SendToReader(IWordDocument& document, HandOverAction action) {
  WordOutcome outcome;
  const std::optional<std::u16string> text = ChooseDocumentText(document);
  // The untouched outcome, with no file name and started false, tells the caller that there was
  // nothing to send.
  if (!text) return outcome;
  outcome.file = HandOver(kWordFilePrefix, ".txt", Utf16LeWithBom(*text), action, &outcome.started);
  return outcome;
}

}  // namespace addins
