// The one way the suite parses XML text with TinyXML: the text's shape is
// looked at first (ScanXmlShape), and text nested deeper than kMaxXmlNesting
// or with more than kMaxXmlAttributes attributes on one element is refused as
// damaged, as text TinyXML cannot parse is, before TinyXML's recursive parser
// could run out of stack or time on it. Settings documents, the task list,
// the mail accounts and imported account files all come through here.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xml/xml_shape.h"

// Parses `text` into `doc` in `encoding` (TIXML_ENCODING_LEGACY reads it in
// the legacy mode, any other as UTF-8). False when the document has an error
// (doc.Error()), a refused shape included; `refusedAt`, when given, is then
// the offset where a limit was passed (npos for any other error). `text` is
// padded with a few zero bytes while TinyXML reads it and given back as it
// was.
bool ParseXmlGuarded(TiXmlDocument& doc, std::string& text, TiXmlEncoding encoding,
                     size_t* refusedAt = nullptr);

// The texts ParseXmlGuarded has handed to TinyXML on this thread so far: a
// text its scan refuses costs the scan alone.
uint64_t XmlTextsHandedToTinyXml();
