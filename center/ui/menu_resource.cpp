#include "center/ui/menu_resource.h"

#include <QXmlStreamReader>

namespace center {

std::optional<std::vector<MenuEntry>> ReadMenuResource(const MemoryView& bytes) {
  QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!xml.readNextStartElement() || xml.name() != u"Menu") return std::nullopt;
  std::vector<MenuEntry> entries;
  while (xml.readNextStartElement()) {
    MenuEntry entry;
    if (xml.name() == u"Item") {
      bool ok = false;
      entry.id = xml.attributes().value(QStringLiteral("Id")).toInt(&ok);
      const QString text = xml.attributes().value(QStringLiteral("Text")).toString();
      if (!ok || entry.id <= 0 || text.isEmpty()) return std::nullopt;
      entry.text = text.toStdU16String();
      entry.isDefault = xml.attributes().value(QStringLiteral("Default")) == u"true";
    } else if (xml.name() != u"Separator") {
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
    xml.skipCurrentElement();
  }
  if (xml.hasError()) return std::nullopt;
  return entries;
}

}  // namespace center
