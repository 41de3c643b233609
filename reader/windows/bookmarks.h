// Where the user stopped reading each document: bookmarks kept in the
// configuration document ("bookmarks"), found again by the file's content
// digest and name, so a moved document is still recognised and a changed
// one is not; and the recent-documents part of a menu built from them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/core/menu_items.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"

struct BookmarkInfo {
  std::u16string filename, pathname, md5sum;
  int32_t position = 0;
  std::u16string quotation;
  int32_t percent = 0;
  int32_t timestamp = 0;
};

// Seconds since 1970-01-01 UTC minus 1000000000, as bookmarks store time.
int32_t BookmarkTimeNow();
// The absolute, normalised form of a path ("/" separators).
std::u16string FullPathName(const std::u16string& path);
// The part after the last "/".
std::u16string FileNamePart(const std::u16string& path);

class BookmarkStore {
 public:
  explicit BookmarkStore(XmlConfig* config = nullptr) : config_(config) {}
  void SetConfig(XmlConfig* config) { config_ = config; }
  // Tests set the clock; by default BookmarkTimeNow.
  void SetClock(std::function<int32_t()> clock) { clock_ = std::move(clock); }

  int GetCount() const;
  // 0; an index out of range gives an empty record.
  int GetAt(int index, BookmarkInfo* out) const;
  void RemoveAt(int index);
  void Touch(int index);
  // The first bookmark whose digest and name both equal the given ones
  // (exactly): 0 with the out values (each may be null), else -1.
  int Find(const std::u16string& md5sum, const std::u16string& filename, XmlConfigElement* element,
           std::u16string* pathname, int* position, int* index = nullptr) const;
  // The bookmark's position for a file, or -1 (empty path, unreadable file,
  // no bookmark); its index in `index` when asked for (-1 when none).
  int FindForFile(const std::u16string& path, int* index = nullptr) const;
  // Saves (or updates) the bookmark of a readable file; nothing for a file
  // that cannot be read.
  void Save(const std::u16string& path, int position, const std::u16string& quotation, int percent);

  // Bookmarks that cannot be matched any more (no 32-digit digest or no
  // file name) are written to `asideFile` (or "<asideFile>-2", "-3" ... when
  // a file of that name was kept before; the name used in `keptAs`) and
  // removed. The number moved; -1 when they could not be written (then
  // nothing is removed).
  int KeepDamagedAside(const std::string& asideFile, std::string* keptAs = nullptr);

 private:
  XmlConfigElement Root(bool create) const;
  int32_t Now() const { return clock_ ? clock_() : BookmarkTimeNow(); }

  XmlConfig* config_;
  std::function<int32_t()> clock_;
};

// The bookmark indexes for the recent-documents menu: the newest first (the
// largest timestamp; among equal ones the lower index), at most maxItems.
std::vector<int> GetRecentOrder(const BookmarkStore& store, int maxItems);

// Copies at most n characters, a run of tabs, line feeds, carriage returns
// and blanks becoming one blank.
std::u16string CollapseWhitespace(std::u16string_view source, size_t n);

// The item data of the menu items the recent-documents part adds.
struct RecentDocsItem {
  static constexpr int16_t kTag = 66;
  int16_t tag = kTag;
  int32_t bookmark = -1;  // -1 for the separator
  std::u16string md5sum;
  int32_t commandId = 0;
};

class RecentDocsMenu {
 public:
  explicit RecentDocsMenu(XmlConfig* config = nullptr) : store_(config) {}
  ~RecentDocsMenu();
  RecentDocsMenu(const RecentDocsMenu&) = delete;
  RecentDocsMenu& operator=(const RecentDocsMenu&) = delete;

  BookmarkStore& Store() { return store_; }
  // False for a null menu.
  bool Attach(IMenuItems* menu, bool separatorFirst, int insertPosition);
  // Taken only when n >= 0.
  void SetMaxItems(int n) {
    if (n >= 0) maxItems_ = n;
  }
  int MaxItems() const { return maxItems_; }
  // Replaces the part's items by the recent bookmarks; false without a menu.
  bool Rebuild();
  // Removes every item this part added (and frees their data).
  void RemoveItems();
  bool IsRecentCommand(unsigned id) const;
  int FindBookmarkIndex(unsigned id) const;
  int GetBookmark(int index, BookmarkInfo* out) const { return store_.GetAt(index, out); }

 private:
  IMenuItems* menu_ = nullptr;
  BookmarkStore store_;
  unsigned nextCommandId_ = kFirstRecentCommand;
  int maxItems_ = 5;
  bool separatorFirst_ = true;
  int insertPosition_ = -1;
  std::vector<std::unique_ptr<RecentDocsItem>> items_;
};
