/*
 * Sits between a view of the HTML engine and the window that shows it. The engine calls one
 * callback, which finds the host and picks an operation by the notification's code; what this host
 * leaves climbs to the parent host. A data request has its address split first, and the result
 * decides whether it is discarded, left to the engine or answered with bytes for the view or for
 * one element. A control request has its element's attributes turned into style bits and ends in a
 * virtual operation that a window overrides. Loads set the media type first, so a changed contrast
 * setting shows from the next load on.
 */
#include "center/ui/host/html_host.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "center/app/framework/text.h"
#include "center/ui/behaviors/behavior.h"

namespace center {

namespace {

std::atomic<bool> g_highContrast{false};

// Lowers the text and not the prefix, so the prefix must be given in lower case. The size test
// comes first: a text shorter than the prefix never matches.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && ToLowerCopy(text.substr(0, prefix.size())) == prefix;
}

// True for whatever exists and is not a directory. A failed stat gives false, which sends the
// callers on to the default module.
bool IsPlainFile(const std::u16string& path) {
  struct stat st {};
  const std::string narrow = ToNarrow(path, TextEncoding::kUtf8);
  return stat(narrow.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A null element, a failed read and a missing attribute give the same empty string as an attribute
// without a value. Where that difference matters, ask HasAttribute.
std::u16string Attribute(HELEMENT he, const char* name) {
  const char16_t* value = nullptr;
  if (!he || HTMLayoutGetAttributeByName(he, name, &value) != HLDOM_OK || !value) return {};
  return value;
}

}  // namespace

bool HighContrast() { return g_highContrast.load(); }
void SetHighContrast(bool on) { g_highContrast = on; }

const StyleTable& WindowStyleNames() {
  // Built at the first call and kept, so the reference stays valid. Some names share bits: GROUP
  // equals MINIMIZEBOX, TABSTOP equals MAXIMIZEBOX, and CAPTION is BORDER and DLGFRAME together
  // (0x00800000 | 0x00400000 = 0x00C00000). OVERLAPPED is 0 and changes nothing.
  static const StyleTable table = {
      {"OVERLAPPED", 0},
      {"POPUP", 0x80000000},
      {"CHILD", 0x40000000},
      {"VISIBLE", 0x10000000},
      {"DISABLED", 0x08000000},
      {"CLIPSIBLINGS", 0x04000000},
      {"CLIPCHILDREN", 0x02000000},
      {"MINIMIZE", 0x20000000},
      {"MAXIMIZE", 0x01000000},
      {"CAPTION", 0x00C00000},
      {"BORDER", 0x00800000},
      {"DLGFRAME", 0x00400000},
      {"VSCROLL", 0x00200000},
      {"HSCROLL", 0x00100000},
      {"SYSMENU", 0x00080000},
      {"THICKFRAME", 0x00040000},
      {"GROUP", 0x00020000},
      {"TABSTOP", 0x00010000},
      {"MINIMIZEBOX", 0x00020000},
      {"MAXIMIZEBOX", 0x00010000},
  };
  return table;
}

const StyleTable& ExtendedStyleNames() {
  static const StyleTable table = {
      {"DLGMODALFRAME", 0x1},  {"NOPARENTNOTIFY", 0x4},    {"TOPMOST", 0x8},
      {"ACCEPTFILES", 0x10},   {"TRANSPARENT", 0x20},      {"MDICHILD", 0x40},
      {"TOOLWINDOW", 0x80},    {"WINDOWEDGE", 0x100},      {"CLIENTEDGE", 0x200},
      {"CONTEXTHELP", 0x400},  {"RIGHT", 0x1000},          {"LEFT", 0},
      {"RTLREADING", 0x2000},  {"LTRREADING", 0},          {"LEFTSCROLLBAR", 0x4000},
      {"RIGHTSCROLLBAR", 0},   {"CONTROLPARENT", 0x10000}, {"STATICEDGE", 0x20000},
      {"APPWINDOW", 0x40000},  {"LAYERED", 0x80000},       {"NOINHERITLAYOUT", 0x100000},
      {"LAYOUTRTL", 0x400000}, {"NOACTIVATE", 0x08000000}, {"COMPOSITED", 0x02000000},
  };
  return table;
}

const StyleTable& DateTimeStyleNames() {
  // Some entries contain others: TIMEFORMAT (0x9) includes UPDOWN (0x1), and
  // SHORTDATECENTURYFORMAT (0xC) includes LONGDATEFORMAT (0x4). These bits lie below 0x10000 and
  // the window styles at or above it, so both fit in one style word.
  static const StyleTable table = {
      {"UPDOWN", 0x1},
      {"SHOWNONE", 0x2},
      {"SHORTDATEFORMAT", 0},
      {"LONGDATEFORMAT", 0x4},
      {"SHORTDATECENTURYFORMAT", 0xC},
      {"TIMEFORMAT", 0x9},
      {"APPCANPARSE", 0x10},
      {"RIGHTALIGN", 0x20},
  };
  return table;
}

const StyleTable& CalendarStyleNames() {
  static const StyleTable table = {
      {"DAYSTATE", 0x1},      {"MULTISELECT", 0x2}, {"WEEKNUMBERS", 0x4},
      {"NOTODAYCIRCLE", 0x8}, {"NOTODAY", 0x10},
  };
  return table;
}

HELEMENT FindElementById(HELEMENT root, const std::u16string& id) {
  if (!root) return nullptr;
  HELEMENT found = nullptr;
  // The engine matches the "id" value itself, for any tag. The callback has no captures, so that
  // it converts to a plain function pointer; the result travels through the parameter and stays
  // null when nothing matches.
  HTMLayoutVisitElements(
      root, nullptr, "id", id.c_str(),
      [](HELEMENT he, void* param) -> int {
        *static_cast<HELEMENT*>(param) = he;
        return 1;  // the first one ends the walk
      },
      &found, 0);
  return found;
}

bool ElementContainsPoint(HELEMENT he, int x, int y) {
  HL_RECT r{};
  if (!he || HTMLayoutGetElementLocation(he, &r, ROOT_RELATIVE | BORDER_BOX) != HLDOM_OK) return false;
  // Left and top belong to the box, right and bottom do not: a box from 10 to 20 holds 10 and 19
  // but not 20, so two boxes that touch never both hold a point.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

int GetIntAttribute(HELEMENT he, const char* name, int fallback) {
  const std::u16string value = Attribute(he, name);
  // Fallback covers only a missing or empty value. Text without leading digits, such as "abc",
  // runs through the loop zero times and gives 0.
  if (value.empty()) return fallback;
  size_t i = 0;
  while (i < value.size() && (value[i] == u' ' || value[i] == u'\t')) ++i;
  bool negative = false;
  // The index moves past the character only when it is a sign. " -17x" skips the space, notes the
  // minus, reads 1 and then 17, stops at "x" and gives -17.
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  int64_t n = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    n = n * 10 + (value[i] - u'0');
    // Capping in every round also keeps the next n * 10 well inside 64 bits, however many digits
    // follow.
    if (n > INT32_MAX) n = INT32_MAX;  // held at the largest value, as the C library's reader does
  }
  return static_cast<int>(negative ? -n : n);
}

bool HasAttribute(HELEMENT he, const char* name) {
  unsigned count = 0;
  if (!he || HTMLayoutGetAttributeCount(he, &count) != HLDOM_OK) return false;
  // Both sides are lowered before comparing, and the value is never looked at, so an attribute
  // written without a value counts as present.
  const std::u16string wanted = ToLowerCopy(ToWide(name, TextEncoding::kUtf8));
  for (unsigned i = 0; i < count; ++i) {
    const char* attr = nullptr;
    const char16_t* value = nullptr;
    // An entry that cannot be read is skipped, so the ones after it are still compared.
    if (HTMLayoutGetNthAttribute(he, i, &attr, &value) != HLDOM_OK || !attr) continue;
    if (ToLowerCopy(ToWide(attr, TextEncoding::kUtf8)) == wanted) return true;
  }
  return false;
}

uint32_t StyleBitsFromAttributes(HELEMENT he, const StyleTable& table, uint32_t fallback) {
  uint32_t bits = fallback;
  for (const StyleName& entry : table) {
    // Bits are only added: no attribute can clear one that the fallback already holds. TABSTOP on
    // kDefaultWindowStyle changes nothing, because 0x00010000 is part of it.
    if (HasAttribute(he, entry.name)) bits |= entry.bits;
  }
  return bits;
}

ResourceAddress ParseResourceAddress(std::u16string_view address) {
  ResourceAddress out;
  if (address.empty()) return out;
  // "http:" does not cover "https:", since the colon must follow at once; both have to be listed.
  if (StartsWithNoCase(address, u"file:") || StartsWithNoCase(address, u"http:") ||
      StartsWithNoCase(address, u"https:")) {
    out.kind = ResourceAddress::Kind::kEngine;
    return out;
  }
  out.kind = ResourceAddress::Kind::kResource;
  if (StartsWithNoCase(address, u"res:")) address.remove_prefix(4);
  // The cut comes before the split, so library, name and extension share the 259 characters.
  std::u16string name(address.substr(0, kResourceNameCapacity - 1));
  // The library is taken off before the dot is searched for, or a dot in its path could be read as
  // the start of the type. "/opt/x/lib.rcc/OkSign.image" gives the library "/opt/x/lib.rcc", the
  // name "OkSign" and the type from "image".
  const size_t slash = name.rfind(u'/');
  if (slash != std::u16string::npos) {
    out.library = name.substr(0, slash);
    name.erase(0, slash + 1);
  }
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) {
    std::u16string type = name.substr(dot + 1);
    name.erase(dot);
    // "html" in any letter case keeps the default type, as does a name without a dot. A trailing
    // dot, as in "x.", gives an empty type instead.
    if (ToLowerCopy(type) != u"html") out.type = ResourceId(std::move(type));
  }
  out.name = std::move(name);
  return out;
}

// Takes the callback off the view, which would otherwise keep a pointer to a destroyed host. A
// window that destroys its view earlier must detach it before that.
CHTMLayoutHost::~CHTMLayoutHost() { attachView(nullptr); }

void CHTMLayoutHost::attachView(HLVIEW view, bool answer) {
  // Runs before view_ is replaced, and only when this host registered the callback; otherwise it
  // would remove a registration that belongs to someone else.
  if (view_ && answering_) HTMLayoutSetCallback(view_, nullptr, nullptr);
  view_ = view;
  answering_ = view_ && answer;
  if (answering_) HTMLayoutSetCallback(view_, &CHTMLayoutHost::notifyCallback, this);
}

uintptr_t CHTMLayoutHost::notifyCallback(NMHL_HEADER* record, void* host) {
  return host && record ? static_cast<CHTMLayoutHost*>(host)->onNotify(record) : 0;
}

// The casts rely on every record beginning with its NMHL_HEADER. The code alone tells which record
// it is, so a case must cast to the type that belongs to its code.
uintptr_t CHTMLayoutHost::onNotify(NMHL_HEADER* record) {
  switch (record->code) {
    case HLN_CREATE_CONTROL:
      return onCreateControl(reinterpret_cast<NMHL_CREATE_CONTROL*>(record));
    case HLN_LOAD_DATA:
      return onLoadData(reinterpret_cast<NMHL_LOAD_DATA*>(record));
    case HLN_CONTROL_CREATED:
      return onControlCreated(reinterpret_cast<NMHL_CREATE_CONTROL*>(record));
    case HLN_DATA_LOADED:
      return onDataLoaded(reinterpret_cast<NMHL_DATA_LOADED*>(record));
    case HLN_DOCUMENT_COMPLETE:
      return onDocumentComplete();
    case HLN_DESTROY_CONTROL:
      return onDestroyControl(reinterpret_cast<NMHL_CREATE_CONTROL*>(record));
    case HLN_ATTACH_BEHAVIOR:
      return onAttachBehavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(record));
    case HLN_HTTP_REQUEST:
      return onHttpRequest(reinterpret_cast<NMHL_HTTP_REQUEST*>(record));
    // These stop here with 0 and do not reach the parent host, unlike the codes of the default
    // branch.
    case HLN_BEHAVIOR_CHANGED:
    case HLN_DIALOG_CREATED:
    case HLN_DIALOG_CLOSE_RQ:
    case HLN_DOCUMENT_LOADED:
      return 0;
    default:
      return onDefaultNotify(record);
  }
}

uintptr_t CHTMLayoutHost::onDefaultNotify(NMHL_HEADER* record) {
  CHTMLayoutHost* parent = parentHost();
  // The parent runs its whole dispatch on the record, so a notification climbs from host to host
  // until one answers it or has no parent.
  return parent ? parent->onNotify(record) : 0;
}

uintptr_t CHTMLayoutHost::onHttpRequest(NMHL_HTTP_REQUEST* record) {
  if (!requests_) return onDefaultNotify(&record->hdr);
  requests_->handle(&record->hdr);
  return 0;
}

void CHTMLayoutHost::enablePageRequests(PageRequests::Deliver deliver) {
  requests_ = std::make_unique<PageRequests>(std::move(deliver));
}

uintptr_t CHTMLayoutHost::onAttachBehavior(NMHL_ATTACH_BEHAVIOR* record) {
  htmlayout::attach_behavior(record);
  return 0;
}

uintptr_t CHTMLayoutHost::createControl(NMHL_CREATE_CONTROL* record) {
  HELEMENT he = record->helement;
  if (!he) return 0;
  ControlRequest request;
  request.exStyle = StyleBitsFromAttributes(he, ExtendedStyleNames(), 0);
  // Read for every element, before its type is known. The control's own names are then ORed in:
  // SHOWNONE makes 0x56010000 into 0x56010002.
  request.style = StyleBitsFromAttributes(he, WindowStyleNames(), kDefaultWindowStyle);
  request.id = GetIntAttribute(he, "id", 0);
  const std::u16string type = Attribute(he, "type");
  // The type is compared exactly, letter case included, and before the tag, so an iframe with one
  // of these types gets that control and no frame.
  if (type == u"sys-datetime") {
    request.style |= StyleBitsFromAttributes(he, DateTimeStyleNames(), 0);
    return createDateTimePicker(record, request);
  }
  if (type == u"sys-calendar") {
    request.style |= StyleBitsFromAttributes(he, CalendarStyleNames(), 0);
    return createCalendar(record, request);
  }
  const char* tag = nullptr;
  if (HTMLayoutGetElementType(he, &tag) == HLDOM_OK && tag && std::strcmp(tag, "iframe") == 0) {
    return createFrame(record, request);
  }
  return 0;
}

uintptr_t CHTMLayoutHost::createFrame(NMHL_CREATE_CONTROL* record, const ControlRequest&) {
  // The marker is not null, so a record that was answered without a control differs from one that
  // createControl left untouched.
  record->outControl = kNoControl;
  return 0;
}

uintptr_t CHTMLayoutHost::createDateTimePicker(NMHL_CREATE_CONTROL* record, const ControlRequest&) {
  record->outControl = kNoControl;
  return 0;
}

uintptr_t CHTMLayoutHost::createCalendar(NMHL_CREATE_CONTROL* record, const ControlRequest&) {
  record->outControl = kNoControl;
  return 0;
}

void CHTMLayoutHost::loadFrame(CHTMLayoutHost& frame, HELEMENT element) {
  frame.applyMediaType();
  // Loaded first, so the frame has a document when there is no "src" or its page cannot be loaded.
  frame.loadHtml(reinterpret_cast<const uint8_t*>(kFramePlaceholder), sizeof kFramePlaceholder);
  if (!HasAttribute(element, "src")) return;
  std::u16string src = Attribute(element, "src");
  src.resize(std::min(src.size(), kFrameAddressCapacity - 1));
  std::u16string buffer = src;
  // The engine writes the combined address over the relative one in the same buffer, so the string
  // is widened to the full capacity that the call is told. Afterwards it is cut at the first NUL
  // to drop the padding.
  buffer.resize(kFrameAddressCapacity, u'\0');
  HTMLayoutCombineURL(element, buffer.data(), static_cast<unsigned>(kFrameAddressCapacity));
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  frame.loadFile(buffer);
}

void CHTMLayoutHost::applyMediaType() {
  if (view_) HTMLayoutSetMediaType(view_, HighContrast() ? u"contrast-screen" : u"screen");
}

bool CHTMLayoutHost::loadHtml(const uint8_t* bytes, size_t size, const char16_t* baseAddress) {
  applyMediaType();
  // The base address gives relative links in the markup something to resolve against.
  if (baseAddress) return HTMLayoutLoadHtmlEx(view_, bytes, size, baseAddress) != 0;
  return HTMLayoutLoadHtml(view_, bytes, size) != 0;
}

void CHTMLayoutHost::loadHtmlResource(const std::u16string& name, const ResourceModule* module) {
  applyMediaType();
  // Declared outside the branch so that the default module stays alive until loadHtml has read the
  // bytes found in it.
  std::shared_ptr<ResourceModule> fallback;
  if (!module) {
    fallback = DefaultResourceModule();
    module = fallback.get();
  }
  if (!module) return;
  const auto bytes = module->find(kHtmlResourceType, name);
  if (!bytes || bytes->size() == 0) return;
  loadHtml(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

bool CHTMLayoutHost::loadFile(const std::u16string& address) {
  applyMediaType();
  // With this host answering, the engine asks back for the address through onLoadData, so a "res:"
  // address ends in loadResourceData.
  return HTMLayoutLoadFile(view_, address.c_str()) == 1;
}

unsigned CHTMLayoutHost::loadResourceData(HLVIEW view, const char16_t* address) {
  if (!address) return LOAD_DISCARD;
  const ResourceAddress parsed = ParseResourceAddress(address);
  if (parsed.kind == ResourceAddress::Kind::kDiscard) return LOAD_DISCARD;
  if (parsed.kind == ResourceAddress::Kind::kEngine) return LOAD_OK;
  // A library named in the address is loaded for this request only.
  std::shared_ptr<ResourceModule> module;
  // A library that is missing, or is a directory, is not an error: the same name is then looked up
  // in the default module.
  if (!parsed.library.empty() && IsPlainFile(parsed.library)) module = ResourceModule::load(parsed.library);
  if (!module) module = DefaultResourceModule();
  const auto bytes = module ? module->find(parsed.type, parsed.name) : std::nullopt;
  if (!bytes) return LOAD_OK;  // the engine tries the address itself
  // A resource that exists but is empty stops the load, while one that was not found goes back to
  // the engine.
  if (bytes->size() == 0) return LOAD_DISCARD;
  std::u16string_view answered(address);
  // The engine gets the data under the address without "res:", with library and extension still in
  // it.
  if (StartsWithNoCase(answered, u"res:")) answered.remove_prefix(4);
  HTMLayoutDataReady(view, std::u16string(answered).c_str(), reinterpret_cast<const uint8_t*>(bytes->data()),
                     bytes->size());
  return LOAD_OK;
}

unsigned CHTMLayoutHost::loadElementData(NMHL_LOAD_DATA* record) {
  HELEMENT principal = record->principal;
  if (!record->uri || !principal) return LOAD_DISCARD;
  const std::u16string address = record->uri;
  const ResourceAddress parsed = ParseResourceAddress(address);
  std::optional<std::string> bytes;
  if (parsed.kind == ResourceAddress::Kind::kDiscard) return LOAD_DISCARD;
  if (parsed.kind == ResourceAddress::Kind::kEngine) {
    if (StartsWithNoCase(address, u"file:")) {
      // Only what the engine itself may read: a regular file of the resources, within its bound.
      std::string read;
      if (!HTMLayoutReadFile(u"file:" + address.substr(5), &read)) return LOAD_DISCARD;
      bytes = std::move(read);
    } else {
      if (!requests_) return LOAD_DISCARD;
      NMHL_HTTP_REQUEST get{{record->hdr.view, HLN_HTTP_REQUEST},
                            record->uri,
                            GET_ASYNC,
                            nullptr,
                            0,
                            record->dataType,
                            principal};
      // Goes straight to the page requests and not through onHttpRequest, so neither an override
      // nor the parent host sees it. LOAD_OK here says that the request was handed over, not that
      // data has come.
      requests_->handle(&get.hdr);
      return LOAD_OK;
    }
  } else {
    std::shared_ptr<ResourceModule> module;
    if (!parsed.library.empty() && IsPlainFile(parsed.library)) module = ResourceModule::load(parsed.library);
    if (!module) module = DefaultResourceModule();
    const auto found = module ? module->find(parsed.type, parsed.name) : std::nullopt;
    // Unlike loadResourceData, a missing resource is discarded here and not left to the engine. An
    // empty one is delivered as zero bytes.
    if (!found) return LOAD_DISCARD;
    // Copied, because the module may be freed at the end of this block, before the bytes are
    // handed over.
    bytes = std::string(reinterpret_cast<const char*>(found->data()), found->size());
  }
  HTMLayoutElementDataReady(principal, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(),
                            record->dataType, nullptr);
  return LOAD_OK;
}

}  // namespace center
