// The control center reads XML only as trees of `ObjectNode`s: each node has
// a name, string properties and child nodes. `ParseXml` turns a document into
// such a tree (attributes, text and childless text elements all become
// properties), `WriteXml` prints a tree back as XML that reads into the same
// tree, and `XmlObjectReader` walks a tree as a cursor that enters children by
// name, reads each property once and can check that nothing was left unread.
// `ReadXmlObject` picks the reader registered for a document's root name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/files.h"

namespace center {

class ObjectNode : public std::enable_shared_from_this<ObjectNode> {
 public:
  using Properties = std::map<std::u16string, std::u16string>;
  using Children = std::vector<std::shared_ptr<ObjectNode>>;

  // A root: no parent.
  static std::shared_ptr<ObjectNode> create(std::u16string name);
  // A new last child of this node.
  std::shared_ptr<ObjectNode> addChild(std::u16string name);

  const std::u16string& name() const { return name_; }
  // Null for a root, and once the parent is gone.
  std::shared_ptr<ObjectNode> parent() const { return parent_.lock(); }
  const Properties& properties() const { return properties_; }
  const Children& children() const { return children_; }

  // True when `name` was new. An existing value is replaced only when
  // `overwrite` is set (the result is false either way).
  bool setProperty(const std::u16string& name, std::u16string value, bool overwrite = true);
  bool hasProperty(const std::u16string& name) const;
  bool tryGetProperty(const std::u16string& name, std::u16string& value) const;
  // Throws XmlObjectException "PropertyNotFound" naming this node and `name`.
  const std::u16string& getProperty(const std::u16string& name) const;

 private:
  explicit ObjectNode(std::u16string name) : name_(std::move(name)) {}
  std::u16string name_;
  std::weak_ptr<ObjectNode> parent_;
  Properties properties_;
  Children children_;
};

// The outcome of ParseXml: on failure a code (TinyXML's description, or one
// of kNoRootNode ... kRootToProperty) with a 1-based row and column, or -1
// where no place applies.
struct XmlParseResult {
  bool success = false;
  std::string code;
  int row = -1;
  int column = -1;
};

inline constexpr const char* kNoRootNode = "NoRootNode";
inline constexpr const char* kMultipleRootNodes = "MultipleRootNodes";
inline constexpr const char* kPropertyNotUnique = "PropertyNotUnique";
inline constexpr const char* kRootToProperty = "RootToPropertyTranslationImpossible";

// The document's tree, or null with `result` telling why. Text that is not
// valid UTF-8 throws the conversion error (std::runtime_error).
std::shared_ptr<ObjectNode> ParseXml(const MemoryView& bytes, XmlParseResult* result = nullptr);
// The tree as XML text: properties as attributes in name order, children as
// elements, indented one element a line, no declaration.
std::u16string WriteXml(const ObjectNode& node);

// The cursor's own failure codes (XmlObjectException::objectCode).
inline constexpr const char* kPropertyNotFound = "PropertyNotFound";
inline constexpr const char* kPropertyReadTwice = "PropertyReadTwice";
inline constexpr const char* kChildEnterFailure = "ChildEnterFailure";
inline constexpr const char* kPartialRead = "PartialRead";

class XmlObjectReader {
 public:
  explicit XmlObjectReader(std::shared_ptr<ObjectNode> root);
  XmlObjectReader(const XmlObjectReader&) = delete;
  XmlObjectReader& operator=(const XmlObjectReader&) = delete;

  // Enters the first child named `name` (exactly) that has not been entered,
  // from the first child not yet entered onward. False: nothing changes.
  bool enterChild(const std::u16string& name);
  // As enterChild; throws "ChildEnterFailure" when there is none.
  void enterRequiredChild(const std::u16string& name);
  // The first child not yet entered, whatever its name.
  bool enterNextChild();
  // Each property can be read once per entered node ("PropertyReadTwice");
  // a missing one throws "PropertyNotFound".
  std::u16string readProperty(const std::u16string& name);
  // False for a missing property, which then counts as not read.
  bool tryReadProperty(const std::u16string& name, std::u16string& value);
  std::u16string readPropertyOr(const std::u16string& name, const std::u16string& fallback);
  // Throws "PartialRead" unless every property was read and every child entered.
  void checkFullyRead() const;
  void leaveChild();
  void leaveCheckedChild();
  const std::u16string& currentName() const;
  const std::shared_ptr<ObjectNode>& currentNode() const;
  // Throws XmlObjectException with `code` at the current node (null when
  // the cursor has left its root).
  [[noreturn]] void raiseError(const std::string& code, const std::u16string& name) const;

 private:
  struct Frame {
    std::shared_ptr<ObjectNode> node;
    std::vector<std::u16string> read;
    std::vector<bool> entered;
    size_t position = 0;
  };
  bool enterWhere(const std::function<bool(const ObjectNode&)>& wanted);
  Frame& top();
  const Frame& top() const;
  std::vector<Frame> frames_;
};

inline constexpr const char* kXmlReaderNotFound = "XML object reader not found.";

// Readers build objects of one result type `T` from documents by the name of
// their root element; each result type has its own registry.
template <typename T>
using XmlObjectReaderFunction = std::function<std::shared_ptr<T>(XmlObjectReader&, void* context)>;

template <typename T>
class XmlReaderRegistry {
 public:
  static XmlReaderRegistry& instance() {
    static XmlReaderRegistry registry;
    return registry;
  }
  // A second reader for the same root name is ignored: the first stays.
  void add(const std::u16string& rootName, XmlObjectReaderFunction<T> reader) {
    readers_.emplace(rootName, std::move(reader));
  }
  const XmlObjectReaderFunction<T>* find(const std::u16string& rootName) const {
    const auto it = readers_.find(rootName);
    return it == readers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::u16string, XmlObjectReaderFunction<T>> readers_;
};

// Registers a reader when constructed; meant for objects at namespace scope.
template <typename T>
struct RegisterXmlObjectReader {
  RegisterXmlObjectReader(const std::u16string& rootName, XmlObjectReaderFunction<T> reader) {
    XmlReaderRegistry<T>::instance().add(rootName, std::move(reader));
  }
};

// The object the reader registered for the root's name builds; throws
// std::runtime_error kXmlReaderNotFound when none is registered for `T`.
template <typename T>
std::shared_ptr<T> ReadXmlObject(const std::shared_ptr<ObjectNode>& root, void* context = nullptr) {
  XmlObjectReader reader(root);
  const XmlObjectReaderFunction<T>* read = XmlReaderRegistry<T>::instance().find(root->name());
  if (!read) throw std::runtime_error(kXmlReaderNotFound);
  return (*read)(reader, context);
}

}  // namespace center
