// A look at XML text before TinyXML parses it. TinyXML parses nested elements
// by recursion (a document nested tens of thousands of levels deep overflows
// the stack) and checks every new attribute of an element against all the
// earlier ones (an element with hundreds of thousands of attributes takes
// minutes). The scan walks the text the way TinyXML's parser does, without
// recursion, and measures the deepest nesting and the most attributes of one
// element that TinyXML would build, so that such text can be refused as
// damaged before TinyXML sees it. Every XML file of the suite is read through
// ParseXmlGuarded (guarded_parse.h), which applies this scan.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Far deeper than any document of the suite (settings nest six levels, the
// dictionaries four), far shallower than what exhausts a thread's stack.
inline constexpr int kMaxXmlNesting = 256;
// Far more than any element of the suite carries (settings elements have a
// few dozen); TinyXML's cost per element grows with the square of this.
inline constexpr int kMaxXmlAttributes = 1024;

struct XmlShape {
  int maxDepth = 0;       // deepest element nesting (a root element alone is 1)
  int maxAttributes = 0;  // most attributes on one element
  // Where the nesting or attribute limit was first passed; npos when never.
  size_t hazardAt = std::string_view::npos;
};

// Scans `text` as TinyXML parses it in UTF-8 (`utf8`) or legacy mode, up to
// the first point where TinyXML's parse would fail or the end. The scan stops
// early once a limit is passed (with maxDepth or maxAttributes over it).
XmlShape ScanXmlShape(std::string_view text, bool utf8, int maxDepth = kMaxXmlNesting,
                      int maxAttributes = kMaxXmlAttributes);

// A child element of the first top-level element, as the scan found it.
struct XmlChildSpan {
  std::string_view name;
  int index = 0;                                 // among that element's child elements
  size_t contentBegin = std::string_view::npos;  // after its start tag; npos for "<name ... />"
  size_t contentEnd = std::string_view::npos;    // where its end tag begins
};

// The child elements of the first top-level element of `text`, walked as
// ScanXmlShape walks it; the list ends where TinyXML's parse would fail.
std::vector<XmlChildSpan> ScanRootChildren(std::string_view text, bool utf8);
