// The reader's settings documents: an XML tree with the file it came from and
// the Windows code page of the bytes stored in it, and a value handle on one
// element addressed by "\"-separated paths of names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TiXmlDocument;
class TiXmlNode;
class XmlConfigElement;

class XmlConfig {
 public:
  XmlConfig();
  ~XmlConfig();
  XmlConfig(const XmlConfig&) = delete;
  XmlConfig& operator=(const XmlConfig&) = delete;

  // Reads and parses a file; false when it cannot be opened or parsed. A file
  // whose declared encoding is not known is read as the ANSI code page and
  // kept beside itself ("<file>.unknown-encoding") before it is first saved.
  bool Load(const std::u16string& path);
  // Parses XML bytes in the code page their declaration names (the ANSI code
  // page without one or for an unknown name). The tree always holds UTF-8.
  // Text nested deeper than kMaxXmlNesting or with more than
  // kMaxXmlAttributes on one element is refused as damaged.
  bool Parse(std::string text);
  // Parses XML held in a wide string.
  bool ParseWide(const std::u16string& text);
  // Replaces the tree by a UTF-8 declaration and one empty root element.
  bool Create(const char16_t* rootName);
  // Writes the tree to the loaded file / to `path`; nothing is written while
  // the error flag is set, so a file that failed to load is never overwritten
  // by a half-read tree. Saves replace the file atomically (through a
  // symbolic link, the file it points to).
  bool Save();
  bool SaveAs(const std::u16string& path);
  // Writes the tree as a new file beside what was kept before: at `path`, or
  // at "<path>-2", "-3" ... when that name is taken (a copy kept in the same
  // second, say), never replacing a file. Returns the name written; empty
  // when nothing was (the error flag set, or the folder not writable).
  std::u16string SaveAside(const std::u16string& path);
  // The first top-level element, or the first whose name matches (ASCII case
  // ignored); an invalid handle when there is none.
  XmlConfigElement GetRoot(const char16_t* name = nullptr);

  // Keeps the content of the root's child element `name` (the dictionaries'
  // word list) as its text instead of as nodes, from the next parse on,
  // when it is a plain list: empty elements with attributes and blanks
  // between them (see XmlConfigElement::ReadAttributePairs). TinyXML's nodes
  // take some 440 bytes a word, the text some 50. The list is made into
  // nodes, transparently, the first time anything asks for its children as
  // nodes; it is read and replaced as a whole without them, and saved as it
  // stands.
  void KeepListAsText(const std::u16string& name);

  const std::u16string& ErrorText() const { return errorText_; }
  bool HasError() const { return error_; }
  const std::u16string& Path() const { return path_; }
  int CodePage() const { return codePage_; }
  // The whole tree as TinyXML nodes (lists kept as text made into nodes).
  TiXmlDocument* Tree();

  // Parses text as the reader's parser does: a byte-order mark selects UTF-8,
  // a leading declaration's charset selects the code page of character
  // references, and everything else is TinyXML's. Exposed for the plug-ins'
  // documents, which share the extension.
  static bool ParseWithCodePage(TiXmlDocument& doc, const std::string& text, bool* sawBom = nullptr);
  // The same on a text that is not needed afterwards (parsed without a copy).
  static bool ParseWithCodePage(TiXmlDocument& doc, std::string&& text, bool* sawBom);

 private:
  // ParseWithCodePage, or a parse as UTF-8 when `isUtf8`; a text refused
  // before TinyXML saw it gives the row and column of the refusal in
  // `refusedAt`. `text` may be changed (a legacy code page's references
  // decoded).
  static bool ParseChecked(TiXmlDocument& doc, std::string& text, bool isUtf8, bool* sawBom,
                           std::pair<int, int>* refusedAt);
  // Parses UTF-8 text whatever its declaration says.
  bool ParseUtf8(std::string text);
  void FormatError();
  // Keeps the file at `path` aside before it is replaced; false when it
  // exists and could not be kept.
  bool KeepOriginal(const std::string& path);

  friend class XmlConfigElement;
  // An element whose children are kept as text.
  struct TextList {
    const TiXmlNode* element;
    std::string text;  // UTF-8, as in the file
    int count;         // its elements
  };
  // The content of the list kept for `node`, null when it has none.
  const TextList* ListOf(const TiXmlNode* node) const;
  // ListOf's text, for the printer.
  std::function<const std::string*(const TiXmlNode*)> ListTextOf() const;
  // Makes the list kept for `node` into its child nodes.
  void MakeNodes(const TiXmlNode* node);
  // Makes every list kept at or below `node` into nodes.
  void MakeNodesBelow(const TiXmlNode* node);
  // Forgets the lists of `node` and of the nodes below it (being removed).
  void ForgetListsBelow(const TiXmlNode* node);
  // Takes the list named listName_ out of `text` when it is plain;
  // `at` is where it was, `index` its element's place among the root's
  // child elements. False when there is none to take.
  bool CutList(std::string& text, size_t* at, int* index, TextList* list) const;

  std::unique_ptr<TiXmlDocument> tree_;
  std::string listName_;  // UTF-8; empty: no list is kept as text
  std::vector<TextList> lists_;
  std::u16string errorText_;
  bool error_ = false;
  std::u16string path_;
  int codePage_ = 0;
  bool bom_ = false;              // a parsed text began with a UTF-8 byte-order mark
  bool unknownEncoding_ = false;  // the last parsed text declared an encoding not known here
  bool keepOriginal_ = false;     // the file at path_ is to be kept before it is first replaced
};

class XmlConfigElement {
 public:
  XmlConfigElement() = default;
  XmlConfigElement(XmlConfig* doc, TiXmlNode* node, int codePage)
      : doc_(doc), node_(node), codePage_(codePage) {}

  bool IsValid() const { return doc_ && node_; }
  XmlConfigElement GetElement(const std::u16string& path, bool create) const;

  int GetChildCount() const;
  XmlConfigElement GetChild(int index) const;
  XmlConfigElement GetNextSibling() const;
  bool AddChild(const std::u16string& name, XmlConfigElement* out = nullptr) const;
  bool AppendCopy(const XmlConfigElement& other) const;
  bool RemoveChildAt(int index) const;
  bool RemoveChild(const std::u16string& name) const;
  bool Clear() const;

  std::u16string GetName() const;
  std::u16string GetText() const;
  bool SetText(const std::u16string& text) const;

  // Missing attribute: GetInt reports false and gives 0; the others report
  // false and leave their output alone.
  bool GetInt(const std::u16string& name, int* out) const;
  bool GetUInt(const std::u16string& name, uint32_t* out) const;
  bool GetFloat(const std::u16string& name, float* out) const;
  bool GetString(const std::u16string& name, std::u16string* out) const;
  bool SetInt(const std::u16string& name, int value) const;
  bool SetUInt(const std::u16string& name, uint32_t value) const;
  bool SetFloat(const std::u16string& name, float value) const;
  bool SetString(const std::u16string& name, const std::u16string& value) const;
  bool RemoveAttribute(const std::u16string& name) const;

  // Calls take(first, second) with the values of the two attributes (as
  // GetString gives them) of each child element that has both, in order.
  // A list kept as text is read from its text, without making its nodes.
  void ReadAttributePairs(const std::u16string& first, const std::u16string& second,
                          const std::function<void(std::u16string&, std::u16string&)>& take) const;
  // Replaces the child elements by one element `childName` for each pair
  // that `next` gives (until it returns false), the pair in the attributes
  // `first` and `second`; printed as the tree would print those elements. In
  // a document that keeps this list as text the new list is kept as text.
  bool SetAttributePairs(
      const std::u16string& childName, const std::u16string& first, const std::u16string& second,
      const std::function<bool(const std::u16string*&, const std::u16string*&)>& next) const;

  void CopyFrom(const XmlConfigElement& other) { *this = other; }
  void Assign(const XmlConfigElement& other) { *this = other; }

  XmlConfig* Document() const { return doc_; }
  // The node with its children as nodes.
  TiXmlNode* Node() const;
  int CodePage() const { return codePage_; }

 private:
  class TiXmlElement* Element() const;
  // node_ with its children as nodes (a list kept as text made into them).
  TiXmlNode* WithNodes() const;
  std::string ToTree(const std::u16string& s) const;
  std::u16string FromTree(const char* s) const;

  XmlConfig* doc_ = nullptr;
  TiXmlNode* node_ = nullptr;
  int codePage_ = 0;
};

// Conversions shared by the reader's components. The Alloc forms return a
// new[]-allocated zero-terminated copy (delete[] by the caller), null for null.
char16_t* NarrowToWideAlloc(const char* text, int codePage);
char* WideToNarrowAlloc(const char16_t* text, int codePage);
char* WideToUtf8Alloc(const char16_t* text);

// The encoding named in the leading XML declaration (either quote style), as
// written; empty without one. Every parse reads the declaration this way.
std::string GetXmlDeclEncoding(const std::string& text);
// Replaces the declared encoding's name; a text without one is left alone.
void SetXmlDeclEncoding(std::string& text, const std::u16string& name);
// The Windows code page of a charset name (blanks around it and ASCII case
// ignored; "utf8" is taken for UTF-8), 0 when unknown.
int CodePageFromCharset(const std::string& name);
