// The layer between a window of the control center and the HTML engine: loads documents with the
// media type that matches the high-contrast setting, answers the engine's notifications (data
// requests, control creation, behaviour attachment) and offers the element look-ups the forms use.
// A window class derives from it and hands it the view it shows; the window supplies the native
// controls and frames (createDateTimePicker, createCalendar, createFrame).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "center/ui/requests/page_requests.h"
#include "center/ui/resource_library.h"
#include "platform/htmlayout/htmlayout.h"

namespace center {

// One name of a style table: an element carrying an attribute of that name (any letter case, any
// value) sets the bits.
struct StyleName {
  const char* name;
  uint32_t bits;
};
using StyleTable = std::vector<StyleName>;

// The window, extended-window, date-time-picker and month-calendar style names, with the bits of
// the Windows constants of the same names.
const StyleTable& WindowStyleNames();
const StyleTable& ExtendedStyleNames();
const StyleTable& DateTimeStyleNames();
const StyleTable& CalendarStyleNames();
// Child, visible, clip-siblings, clip-children and tab-stop.
inline constexpr uint32_t kDefaultWindowStyle = 0x56010000;

// The placeholder document of a frame before its own page arrives.
inline constexpr char kFramePlaceholder[] =
    "<html><body leftmargin=1 topmargin=1 rightmargin=1 bottommargin=1>&nbsp;</body></html>";
// A frame's "src" is read into this many characters at most (the terminating NUL included).
inline constexpr size_t kFrameAddressCapacity = 2048;
// A resource address's name is cut to this many characters (the terminating NUL included).
inline constexpr size_t kResourceNameCapacity = 260;
// The handle a control record receives when no control could be made.
inline void* const kNoControl = reinterpret_cast<void*>(uintptr_t{1});

// The first element of root's subtree (root included) whose "id" is `id`; null when none. The
// handle is borrowed: take a use to keep it.
HELEMENT FindElementById(HELEMENT root, const std::u16string& id);
// The element's border box, relative to the root, holds the point.
bool ElementContainsPoint(HELEMENT he, int x, int y);
// The attribute as a whole number read like _wtoi (leading spaces and a sign, digits up to the first
// other character, 0 when none); `fallback` when the attribute is missing or empty.
int GetIntAttribute(HELEMENT he, const char* name, int fallback);
// Any attribute of the element has this name, compared without regard to letter case.
bool HasAttribute(HELEMENT he, const char* name);
// `fallback` ORed with the bits of every table name the element carries.
uint32_t StyleBitsFromAttributes(HELEMENT he, const StyleTable& table, uint32_t fallback);

// A data request's address as the default loader reads it.
struct ResourceAddress {
  enum class Kind {
    kDiscard,   // empty: answer "discard"
    kEngine,    // "file:", "http:", "https:": the engine loads it itself
    kResource,  // a resource of a library
  };
  Kind kind = Kind::kDiscard;
  std::u16string library;  // the part before the last "/", or empty
  std::u16string name;
  ResourceId type = kHtmlResourceType;
};
ResourceAddress ParseResourceAddress(std::u16string_view address);

// What the window makes for an element that asks for a native control.
struct ControlRequest {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int id = 0;
};

class CHTMLayoutHost {
 public:
  CHTMLayoutHost() = default;
  virtual ~CHTMLayoutHost();
  CHTMLayoutHost(const CHTMLayoutHost&) = delete;
  CHTMLayoutHost& operator=(const CHTMLayoutHost&) = delete;

  // The view this host loads documents into. With `answer` the view's notifications come to this
  // host; without, whoever registers the view's callback decides. Null detaches it.
  void attachView(HLVIEW view, bool answer = true);
  HLVIEW view() const { return view_; }

  // The engine's callback: routes the record to the host given as its parameter.
  static uintptr_t notifyCallback(NMHL_HEADER* record, void* host);

  virtual uintptr_t onNotify(NMHL_HEADER* record);
  // The parent host's answer to the same notification; 0 without a parent.
  virtual uintptr_t onDefaultNotify(NMHL_HEADER* record);
  virtual uintptr_t onCreateControl(NMHL_CREATE_CONTROL* record) { return createControl(record); }
  virtual uintptr_t onControlCreated(NMHL_CREATE_CONTROL*) { return 0; }
  virtual uintptr_t onDestroyControl(NMHL_CREATE_CONTROL*) { return 0; }
  // A request for an element (its principal) is answered to that element; one for the view's
  // document to the view.
  virtual uintptr_t onLoadData(NMHL_LOAD_DATA* record) {
    return record->principal ? loadElementData(record) : loadResourceData(record->hdr.view, record->uri);
  }
  // A page's request of a server: sent when page requests are enabled, else the parent host's.
  virtual uintptr_t onHttpRequest(NMHL_HTTP_REQUEST* record);
  virtual uintptr_t onDataLoaded(NMHL_DATA_LOADED*) { return 0; }
  virtual uintptr_t onDocumentComplete() { return 0; }
  virtual uintptr_t onAttachBehavior(NMHL_ATTACH_BEHAVIOR* record);
  uintptr_t createControl(NMHL_CREATE_CONTROL* record);
  // The window's native controls and frames: each stores the new control in the record (kNoControl
  // when it cannot be made) and answers 0. Without a window nothing can be made.
  virtual uintptr_t createFrame(NMHL_CREATE_CONTROL* record, const ControlRequest& request);
  virtual uintptr_t createDateTimePicker(NMHL_CREATE_CONTROL* record, const ControlRequest& request);
  virtual uintptr_t createCalendar(NMHL_CREATE_CONTROL* record, const ControlRequest& request);

  // "contrast-screen" while high contrast is on, else "screen", for the documents loaded next.
  void applyMediaType();
  bool loadHtml(const uint8_t* bytes, size_t size, const char16_t* baseAddress = nullptr);
  // The HTML resource of that name from `module` (the default resource module when null); a
  // missing or empty resource leaves the document as it is.
  void loadHtmlResource(const std::u16string& name, const ResourceModule* module = nullptr);
  bool loadFile(const std::u16string& address);
  // The default answer to a data request: LOAD_DISCARD, or LOAD_OK after handing the bytes over
  // (or leaving the address to the engine).
  unsigned loadResourceData(HLVIEW view, const char16_t* address);
  // The answer to a data request for an element: a resource or a file at once, an "http:" or
  // "https:" address through the page requests (GET) when they are enabled. The data reaches the
  // element with HTMLayoutElementDataReady; LOAD_DISCARD when nothing will.
  unsigned loadElementData(NMHL_LOAD_DATA* record);
  // Lets the pages' requests reach servers; `deliver` runs their answers on the view's thread.
  void enablePageRequests(PageRequests::Deliver deliver);

  // The host of the enclosing window, which answers what this one leaves.
  virtual CHTMLayoutHost* parentHost() const { return nullptr; }

 protected:
  // Loads a frame's placeholder and its "src" into the frame's view.
  void loadFrame(CHTMLayoutHost& frame, HELEMENT element);

 private:
  HLVIEW view_ = nullptr;
  bool answering_ = false;
  std::unique_ptr<PageRequests> requests_;
};

// The desktop's high-contrast setting as the hosts read it.
bool HighContrast();
void SetHighContrast(bool on);

}  // namespace center
