#include "platform/xml/guarded_parse.h"

#include "platform/log.h"
#include "platform/text.h"

namespace {

// Zero bytes after the text TinyXML parses. In UTF-8 mode TinyXML steps over
// a multi-byte character in one go, so a lead byte at the very end would take
// it past the terminator; the padding gives it zeros to stop at.
constexpr size_t kParsePadding = 4;

thread_local uint64_t g_handedToTinyXml = 0;

}  // namespace

uint64_t XmlTextsHandedToTinyXml() { return g_handedToTinyXml; }

bool ParseXmlGuarded(TiXmlDocument& doc, std::string& text, TiXmlEncoding encoding, size_t* refusedAt) {
  if (refusedAt) *refusedAt = std::string::npos;
  const bool utf8 = encoding != TIXML_ENCODING_LEGACY;
  const XmlShape shape = ScanXmlShape(text, utf8);
  if (shape.hazardAt != std::string::npos) {
    // Too deep or too many attributes for TinyXML: refused as damaged, as a
    // text TinyXML cannot parse is.
    doc.Clear();
    doc.ClearError();
    doc.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, encoding);
    if (refusedAt) *refusedAt = shape.hazardAt;
    if (shape.maxDepth > kMaxXmlNesting)
      plat::LogWarning("xml", "a document nesting elements deeper than %d levels is refused", kMaxXmlNesting);
    else
      plat::LogWarning("xml", "a document with more than %d attributes on one element is refused",
                       kMaxXmlAttributes);
    return false;
  }
  const size_t size = text.size();
  ++g_handedToTinyXml;
  text.append(kParsePadding, '\0');
  {
    // TinyXML lower-cases the words of the declaration ("<?xml", "version", "encoding") with the
    // C library's tolower, which follows the locale (a Turkish "VERSION" would stay unread): it
    // reads in the C locale, as the shape above was scanned.
    plat::ScopedThreadLocale c_locale("C");
    doc.Parse(text.c_str(), nullptr, encoding);
  }
  text.resize(size);
  return !doc.Error();
}
