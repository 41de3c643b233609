/*
 * Turns the XML of a menu or dialog resource into plain structs. Both readers work the same way:
 * check the root's name, walk its direct children in document order, and build one entry or
 * control from each child's attributes. Any unknown element, bad number or XML error rejects the
 * whole resource, so a caller never receives a partly filled result.
 */
#include "center/ui/menu_resource.h"

#include <QXmlStreamReader>

namespace center {

std::optional<std::vector<MenuEntry>> ReadMenuResource(const MemoryView& bytes) {
  // fromRawData copies nothing, so the bytes must stay valid for as long as the reader is used;
  // the texts kept in the result are copies.
  QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!xml.readNextStartElement() || xml.name() != u"Menu") return std::nullopt;
  std::vector<MenuEntry> entries;
  while (xml.readNextStartElement()) {
    MenuEntry entry;
    if (xml.name() == u"Item") {
      bool ok = false;
      entry.id = xml.attributes().value(QStringLiteral("Id")).toInt(&ok);
      const QString text = xml.attributes().value(QStringLiteral("Text")).toString();
      // toInt yields 0 with ok false for a missing or malformed Id. An Id of 0 is refused too,
      // because 0 marks a separator.
      if (!ok || entry.id <= 0 || text.isEmpty()) return std::nullopt;
      entry.text = text.toStdU16String();
      // Only the exact text "true" counts; "True", "1" or no attribute leave the item an ordinary
      // one.
      entry.isDefault = xml.attributes().value(QStringLiteral("Default")) == u"true";
    } else if (xml.name() != u"Separator") {
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
    // Moves past the element's end tag, ignoring anything nested in it. Without this the next
    // readNextStartElement would meet that end tag, return false and end the loop after one entry.
    xml.skipCurrentElement();
  }
  // The loop ends alike at the root's end tag and at malformed XML; only hasError tells them
  // apart.
  if (xml.hasError()) return std::nullopt;
  return entries;
}

std::optional<DialogTemplate> ReadDialogResource(const MemoryView& bytes) {
  QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!xml.readNextStartElement() || xml.name() != u"Dialog") return std::nullopt;
  DialogTemplate dialog;
  bool widthOk = false, heightOk = false;
  dialog.caption = xml.attributes().value(QStringLiteral("Caption")).toString().toStdU16String();
  dialog.width = xml.attributes().value(QStringLiteral("Width")).toInt(&widthOk);
  dialog.height = xml.attributes().value(QStringLiteral("Height")).toInt(&heightOk);
  if (!widthOk || !heightOk || dialog.width <= 0 || dialog.height <= 0) return std::nullopt;
  while (xml.readNextStartElement()) {
    DialogControl control;
    if (xml.name() == u"Label")
      control.kind = DialogControl::Kind::Label;
    else if (xml.name() == u"List")
      control.kind = DialogControl::Kind::List;
    else if (xml.name() == u"Progress")
      control.kind = DialogControl::Kind::Progress;
    else if (xml.name() == u"Button")
      control.kind = DialogControl::Kind::Button;
    else
      return std::nullopt;
    bool ok = false;
    control.id = xml.attributes().value(QStringLiteral("Id")).toInt(&ok);
    // Unlike a menu item, a control may have a negative or zero id and may lack a text.
    if (!ok) return std::nullopt;
    control.text = xml.attributes().value(QStringLiteral("Text")).toString().toStdU16String();
    control.isDefault = xml.attributes().value(QStringLiteral("Default")) == u"true";
    dialog.controls.push_back(std::move(control));
    xml.skipCurrentElement();
  }
  if (xml.hasError()) return std::nullopt;
  return dialog;
}

}  // namespace center
