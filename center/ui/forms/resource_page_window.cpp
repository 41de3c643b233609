/*
 * Answers the page's requests by the prefix of their address, compared without regard to case:
 * "tr:" gets a translated phrase as UTF-8, "res:" gets bytes from the libraries, and the rest goes
 * to HtmlHostWindow. The gallery loads its page from the neutral library and then fills it in.
 */
#include "center/ui/forms/resource_page_window.h"

#include "center/app/framework/text.h"
#include "center/app/resources.h"
#include "center/ui/resource_manager.h"

namespace center {

uintptr_t ResourcePageWindow::onLoadData(NMHL_LOAD_DATA* record) {
  const std::u16string uri = record->uri ? record->uri : u"";
  const std::u16string lower = ToLowerCopy(uri);
  if (lower.rfind(u"tr:", 0) == 0) {
    // The phrase is cut from the address as written, not from the lowered copy, so its case
    // survives.
    const std::string text = ToNarrow(resources_.translate(uri.substr(3)), TextEncoding::kUtf8);
    HTMLayoutDataReady(record->hdr.view, uri.c_str(), reinterpret_cast<const uint8_t*>(text.data()),
                       text.size());
    return LOAD_OK;
  }
  if (lower.rfind(u"res:", 0) == 0) {
    const std::u16string rest = uri.substr(4);
    // The last dot parts name and type: "FLAG-PL.IMAGE" is name FLAG-PL, type IMAGE. Without a dot
    // the type is HTML.
    const size_t dot = rest.rfind(u'.');
    const std::u16string name = dot == std::u16string::npos ? rest : rest.substr(0, dot);
    const std::u16string type = dot == std::u16string::npos ? u"HTML" : rest.substr(dot + 1);
    if (!name.empty() && !type.empty()) {
      try {
        const MemoryView bytes = ToLowerCopy(type) == u"html" ? resources_.resource(kHtmlResourceType, name)
                                                              : resources_.resource(type, name);
        HTMLayoutDataReady(record->hdr.view, rest.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size());
        return LOAD_OK;
      } catch (const ResourceException&) {
        // A picture the libraries do not have is left out of the page.
        return LOAD_DISCARD;
      }
    }
  }
  return HtmlHostWindow::onLoadData(record);
}

bool GalleryWindow::load() {
  const auto module = resources_.neutralModule();
  // Checked before loading, so a failed call leaves the view untouched.
  if (!module || !module->find(kHtmlResourceType, std::u16string(kGalleryPage))) return false;
  loadHtmlResource(kGalleryPage, module.get());
  PrepareGalleryPage(view(), [this](const std::u16string& phrase) { return resources_.translate(phrase); });
  return true;
}

}  // namespace center
