// A host window whose page reads its "res:" addresses (pages, pictures) and its "tr:" texts from
// the control center's resource libraries, through the resource manager: the main window and the
// developers' gallery show what the libraries hold, in the language in effect. A picture the
// libraries do not have is left out of the page.
#pragma once

#include "center/ui/window/html_host_window.h"

namespace center {

class IResourceManager;

class ResourcePageWindow : public HtmlHostWindow {
 public:
  explicit ResourcePageWindow(IResourceManager& resources) : resources_(resources) {}

  uintptr_t onLoadData(NMHL_LOAD_DATA* record) override;

 protected:
  IResourceManager& resources_;
};

// The developers' gallery as the program shows it (--gallery): the gallery page of the neutral
// library with its pictures, its texts in the language in effect and its chart's figures.
class GalleryWindow : public ResourcePageWindow {
 public:
  explicit GalleryWindow(IResourceManager& resources) : ResourcePageWindow(resources) {}
  // Loads the page and readies it; false when the libraries hold no gallery page.
  bool load();
};

}  // namespace center
