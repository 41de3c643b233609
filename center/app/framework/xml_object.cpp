/*
 * Turns XML text into a tree of named nodes with string properties, prints such a tree back, and
 * walks it with a cursor. ParseXml has TinyXML build its document, then Convert copies that
 * recursively into shared nodes; a ParseFailure thrown at any depth becomes the code and position
 * in the result. WriteXml goes the other way through Build. The cursor keeps a stack with one
 * frame for each node entered and not yet left, and the frame's records of properties read and
 * children entered are what checkFullyRead judges.
 */
#include "center/app/framework/xml_object.h"

#include <tinyxml.h>

#include <algorithm>

#include "center/app/framework/text.h"
#include "platform/text.h"
#include "platform/xml/guarded_parse.h"

namespace center {

// ---- ObjectNode ---------------------------------------------------------------

std::shared_ptr<ObjectNode> ObjectNode::create(std::u16string name) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership from the
  // start is what lets addChild and getProperty hand out pointers to this node.
  return std::shared_ptr<ObjectNode>(new ObjectNode(std::move(name)));
}

std::shared_ptr<ObjectNode> ObjectNode::addChild(std::u16string name) {
  std::shared_ptr<ObjectNode> child = create(std::move(name));
  // Weak on purpose: a strong link up beside the strong link down would form a cycle that never
  // frees the tree.
  child->parent_ = weak_from_this();
  children_.push_back(child);
  return child;
}

bool ObjectNode::setProperty(const std::u16string& name, std::u16string value, bool overwrite) {
  // try_emplace gets a copy of value, so the argument is still whole for the move below when the
  // name already exists.
  const auto [it, inserted] = properties_.try_emplace(name, value);
  if (!inserted && overwrite) it->second = std::move(value);
  return inserted;
}

bool ObjectNode::hasProperty(const std::u16string& name) const { return properties_.count(name) != 0; }

bool ObjectNode::tryGetProperty(const std::u16string& name, std::u16string& value) const {
  const auto it = properties_.find(name);
  if (it == properties_.end()) return false;
  value = it->second;
  return true;
}

const std::u16string& ObjectNode::getProperty(const std::u16string& name) const {
  const auto it = properties_.find(name);
  if (it == properties_.end()) throw XmlObjectException(kPropertyNotFound, shared_from_this(), name);
  return it->second;
}

// ---- Parsing ------------------------------------------------------------------

namespace {

// Names and values of the document are UTF-8; anything else is refused
// rather than turned into replacement characters.
std::u16string FromUtf8(const char* text) {
  return text ? ToWide(std::string_view(text), kUtf8) : std::u16string();
}

std::string ToUtf8(const std::u16string& text) { return plat::U16ToUtf8(text); }

struct ParseFailure {
  const char* code;
  int row;
  int column;
};

std::u16string TextOf(const TiXmlElement& element) {
  // Looks at the first child only, so text that follows a child element or a comment yields an
  // empty string.
  const TiXmlNode* first = element.FirstChild();
  const TiXmlText* text = first ? first->ToText() : nullptr;
  return text ? FromUtf8(text->Value()) : std::u16string();
}

void Convert(const TiXmlElement& element, const std::shared_ptr<ObjectNode>& parent,
             std::shared_ptr<ObjectNode>& root) {
  std::u16string name = FromUtf8(element.Value());
  const std::u16string text = TextOf(element);
  // Text alone makes an element a property. An empty element fails the last test and becomes a
  // child node without properties instead.
  if (!element.FirstAttribute() && !element.FirstChildElement() && !text.empty()) {
    if (!parent) throw ParseFailure{kRootToProperty, element.Row(), element.Column()};
    // "Product.Name" inside "Product" is the property "Name".
    const std::u16string prefix = parent->name() + u".";
    // The strict size test keeps the name from becoming empty: "Product." stays whole, while
    // "Product.Name" loses its first 8 characters.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
      name.erase(0, prefix.size());
    // The parent's attributes are already set when its child elements are converted, so a text
    // element repeating an attribute's name is refused, as is a second text element of the same
    // name.
    if (!parent->setProperty(name, text, false))
      throw ParseFailure{kPropertyNotUnique, element.Row(), element.Column()};
    return;
  }
  std::shared_ptr<ObjectNode> node =
      parent ? parent->addChild(std::move(name)) : ObjectNode::create(std::move(name));
  if (!parent) root = node;
  // Set before the attributes, so an element with both text and an attribute called Value is
  // refused below as a duplicate.
  if (!text.empty()) node->setProperty(u"Value", text, false);
  for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    if (!node->setProperty(FromUtf8(a->Name()), FromUtf8(a->Value()), false))
      throw ParseFailure{kPropertyNotUnique, a->Row(), a->Column()};
  }
  for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
    Convert(*child, node, root);
}

}  // namespace

std::shared_ptr<ObjectNode> ParseXml(const MemoryView& bytes, XmlParseResult* result) {
  XmlParseResult scratch;
  XmlParseResult& out = result ? *result : scratch;
  // Clears what an earlier call left behind, so success stays false even when a conversion error
  // is thrown out of Convert.
  out = XmlParseResult();
  std::string text(bytes.bytes());
  TiXmlDocument doc;
  if (!ParseXmlGuarded(doc, text, TIXML_ENCODING_UNKNOWN)) {
    out.code = plat::U16ToUtf8(ToWide(std::string_view(doc.ErrorDesc() ? doc.ErrorDesc() : ""), kAnsi));
    out.row = doc.ErrorRow();
    out.column = doc.ErrorCol();
    return nullptr;
  }
  const TiXmlElement* rootElement = doc.FirstChildElement();
  if (!rootElement) {
    out.code = kNoRootNode;
    return nullptr;
  }
  if (rootElement->NextSiblingElement()) {
    out.code = kMultipleRootNodes;
    return nullptr;
  }
  std::shared_ptr<ObjectNode> root;
  try {
    Convert(*rootElement, nullptr, root);
  } catch (const ParseFailure& failure) {
    out.code = failure.code;
    out.row = failure.row;
    out.column = failure.column;
    return nullptr;
  }
  out.success = true;
  return root;
}

namespace {

void Build(const ObjectNode& node, TiXmlElement& element) {
  for (const auto& [name, value] : node.properties())
    element.SetAttribute(ToUtf8(name).c_str(), ToUtf8(value).c_str());
  for (const auto& child : node.children()) {
    TiXmlElement childElement(ToUtf8(child->name()).c_str());
    // InsertEndChild stores a clone, so the child must be filled before it is inserted; later
    // changes would not reach the parent.
    Build(*child, childElement);
    element.InsertEndChild(childElement);
  }
}

}  // namespace

std::u16string WriteXml(const ObjectNode& node) {
  TiXmlDocument doc;
  TiXmlElement root(ToUtf8(node.name()).c_str());
  Build(node, root);
  doc.InsertEndChild(root);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return plat::Utf8ToU16(printer.Str());
}

// ---- XmlObjectReader --------------------------------------------------------------

XmlObjectReader::XmlObjectReader(std::shared_ptr<ObjectNode> root) {
  Frame frame;
  frame.entered.assign(root->children().size(), false);
  frame.node = std::move(root);
  frames_.push_back(std::move(frame));
}

XmlObjectReader::Frame& XmlObjectReader::top() {
  if (frames_.empty()) throw std::logic_error("the XML cursor has left its root");
  return frames_.back();
}

const XmlObjectReader::Frame& XmlObjectReader::top() const {
  if (frames_.empty()) throw std::logic_error("the XML cursor has left its root");
  return frames_.back();
}

bool XmlObjectReader::enterWhere(const std::function<bool(const ObjectNode&)>& wanted) {
  // This reference holds only until the push_back below, which may move the frames, so all marks
  // are set before it.
  Frame& frame = top();
  const auto& children = frame.node->children();
  // position is the lowest index not yet entered; entered marks children taken out of order beyond
  // it. With children A, B, A, entering B marks index 1 and leaves position at 0; entering A then
  // takes index 0 and position moves on to 2, the second A.
  for (size_t i = frame.position; i < children.size(); ++i) {
    if (frame.entered[i] || !wanted(*children[i])) continue;
    frame.entered[i] = true;
    while (frame.position < children.size() && frame.entered[frame.position]) ++frame.position;
    Frame child;
    child.node = children[i];
    child.entered.assign(child.node->children().size(), false);
    frames_.push_back(std::move(child));
    return true;
  }
  return false;
}

bool XmlObjectReader::enterChild(const std::u16string& name) {
  return enterWhere([&](const ObjectNode& child) { return child.name() == name; });
}

void XmlObjectReader::enterRequiredChild(const std::u16string& name) {
  if (!enterChild(name)) raiseError(kChildEnterFailure, u"");
}

bool XmlObjectReader::enterNextChild() {
  return enterWhere([](const ObjectNode&) { return true; });
}

bool XmlObjectReader::tryReadProperty(const std::u16string& name, std::u16string& value) {
  Frame& frame = top();
  if (std::find(frame.read.begin(), frame.read.end(), name) != frame.read.end())
    raiseError(kPropertyReadTwice, name);
  // A missing name is not recorded, so it may be asked for again, and value keeps its old content.
  if (!frame.node->tryGetProperty(name, value)) return false;
  frame.read.push_back(name);
  return true;
}

std::u16string XmlObjectReader::readProperty(const std::u16string& name) {
  std::u16string value;
  if (!tryReadProperty(name, value)) raiseError(kPropertyNotFound, name);
  return value;
}

std::u16string XmlObjectReader::readPropertyOr(const std::u16string& name, const std::u16string& fallback) {
  std::u16string value;
  return tryReadProperty(name, value) ? value : fallback;
}

void XmlObjectReader::checkFullyRead() const {
  const Frame& frame = top();
  // Only names the node holds are recorded, so equal counts mean every
  // property was read.
  if (frame.read.size() < frame.node->properties().size()) {
    // Named by the first property left unread, so a caller can say which.
    for (const auto& property : frame.node->properties())
      if (std::find(frame.read.begin(), frame.read.end(), property.first) == frame.read.end())
        raiseError(kPartialRead, property.first);
  }
  // position stops at the first child not entered, so it falls short of the end even when later
  // children were entered.
  if (frame.position < frame.node->children().size()) raiseError(kPartialRead, u"");
}

void XmlObjectReader::leaveChild() {
  // Called for its check alone, since popping an empty vector is undefined. Leaving the root is
  // allowed and empties the stack.
  top();
  frames_.pop_back();
}

void XmlObjectReader::leaveCheckedChild() {
  // Throws before the pop, so after a failure the cursor still stands in this node.
  checkFullyRead();
  frames_.pop_back();
}

// The reference points into the top frame and may dangle after the next enter or leave; copy the
// pointer to keep it.
const std::shared_ptr<ObjectNode>& XmlObjectReader::currentNode() const { return top().node; }

const std::u16string& XmlObjectReader::currentName() const { return top().node->name(); }

void XmlObjectReader::raiseError(const std::string& code, const std::u16string& name) const {
  // Reads frames_ directly because top() would throw its own error once the cursor has left the
  // root.
  throw XmlObjectException(code, frames_.empty() ? nullptr : frames_.back().node, name);
}

}  // namespace center
