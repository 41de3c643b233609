// The copy litehtml lays out, checked as litehtml will read it before it is given the copy: parsed
// by gumbo as litehtml parses it (gumbo_parse of its text, up to its first NUL), the elements must
// be those the engine wrote, each once, and every style text and style attribute must hold nothing
// past the bounds (css_text.cpp reads them, lengths.cpp bounds them). The writer makes the copy so;
// the check holds it to that, so that a fault of the writer refuses a page instead of handing
// litehtml what was never counted or clamped.
#include <gumbo.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/htmlayout/render.h"
#include "platform/htmlayout/tree.h"

namespace htmlengine {

namespace {

const GumboAttribute* find_attribute(const GumboElement& el, const char* name) {
  return gumbo_get_attribute(&el.attributes, name);
}

std::string text_of(const GumboElement& el) {
  std::string out;
  for (unsigned i = 0; i < el.children.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(el.children.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE || c->type == GUMBO_NODE_CDATA)
      out += c->v.text.text;
  }
  return out;
}

std::string why_not(const GumboNode* root, size_t numbered, const std::string& css) {
  std::vector<bool> seen(numbered, false);
  bool sheet = false;
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* g = stack.back();
    stack.pop_back();
    // Charged as it is read, never cut: litehtml reads the copy whole.
    if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE) {
      if (g->type != GUMBO_NODE_DOCUMENT) spend(scan_steps(std::strlen(g->v.text.text)));
      continue;
    }
    const GumboElement& el = g->v.element;
    spend(1 + el.attributes.length);
    const bool style = el.tag == GUMBO_TAG_STYLE;
    if (const GumboAttribute* number = find_attribute(el, kHTMLayoutCopyIdAttribute)) {
      // Each at most once: an element the parser left out was counted all the same (its content goes
      // elsewhere), one it made twice (a formatting element it reopens) was not.
      char* end = nullptr;
      const unsigned long index = std::strtoul(number->value, &end, 10);
      if (!*number->value || *end || index >= numbered || seen[index])
        return "an element made twice (" + std::string(gumbo_normalized_tagname(el.tag)) + ")";
      seen[index] = true;
      // litehtml reads any style element's text as a style sheet: only the copy's own holds any.
      if (style && !text_of(el).empty()) return "text in a style element of the page";
    } else if (style && !sheet && el.tag_namespace == GUMBO_NAMESPACE_HTML && el.attributes.length == 0) {
      sheet = true;
      if (text_of(el) != css) return "a style sheet that ends before its end";
    } else if (!(g->parse_flags & GUMBO_INSERTION_BY_PARSER) || el.attributes.length != 0 || style) {
      return std::string("an element the engine did not write (") + gumbo_normalized_tagname(el.tag) + ")";
    }
    if (const GumboAttribute* inline_style = find_attribute(el, "style"))
      if (std::string why = declarations_problem(stepped(std::string_view(inline_style->value)));
          !why.empty())
        return why;
    for (unsigned i = el.children.length; i-- > 0;)
      stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
  }
  if (sheet != !css.empty()) return "no style sheet";
  return style_sheet_problem(stepped(css));
}

}  // namespace

std::string copy_problem(const std::string& html, size_t numbered, const std::string& css) {
  GumboOutput* output = gumbo_parse(html.c_str());
  std::string why = why_not(output->root, numbered, css);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return why;
}

}  // namespace htmlengine
