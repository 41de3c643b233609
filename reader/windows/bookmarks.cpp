/*
 * Keeps reading positions as child elements of the configuration document and fills part of a menu
 * with the latest ones. Saving and looking up both hash the file, then match on digest and file
 * name. Bookmarks are addressed by their index among the "bookmark" children, so an index holds
 * only until an earlier entry is removed. The menu part sorts those indexes by timestamp and gives
 * each menu item a raw pointer to a record it owns; a menu has to be attached before a rebuild,
 * and items leave the menu before their records are freed.
 */
#include "reader/windows/bookmarks.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/md5.h"

namespace {

constexpr char16_t kBookmarks[] = u"bookmarks";
constexpr char16_t kBookmark[] = u"bookmark";
// Taking this off keeps present times well inside 32 bits: 1700000000 is stored as 700000000.
constexpr int32_t kTimeBase = 1000000000;
constexpr size_t kDigestLength = 32;
// The menu item's text: at most this many characters.
constexpr size_t kMenuTextMax = 256;
// The short quotation of a menu item: the first 20 characters, cut at a
// blank from the 10th character on.
constexpr size_t kShortQuoteMax = 20;
constexpr size_t kShortQuoteCutFrom = 10;

bool IsRunSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// Checks the form only, with hex digits in either case; whether the digest belongs to a file is
// not looked at.
bool IsDigest(const std::u16string& s) {
  return s.size() == kDigestLength && std::all_of(s.begin(), s.end(), [](char16_t c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
         });
}

// The index-th "bookmark" child, or an invalid handle.
XmlConfigElement NthBookmark(const XmlConfigElement& root, int index) {
  // The invalid handle returned here is what makes GetAt give an empty record and Touch do nothing
  // for a bad index.
  if (!root.IsValid() || index < 0) return {};
  const int n = root.GetChildCount();
  for (int i = 0, k = 0; i < n; ++i) {
    XmlConfigElement c = root.GetChild(i);
    if (c.GetName() != kBookmark) continue;
    if (k++ == index) return c;
  }
  return {};
}

// The child position (among all children) of the index-th bookmark, or -1.
int ChildPositionOf(const XmlConfigElement& root, int index) {
  const int n = root.IsValid() ? root.GetChildCount() : 0;
  for (int i = 0, k = 0; i < n; ++i) {
    if (root.GetChild(i).GetName() != kBookmark) continue;
    // k counts bookmarks while i counts all children, because RemoveChildAt needs the latter. With
    // the children bookmark, other, bookmark, index 1 gives position 2.
    if (k++ == index) return i;
  }
  return -1;
}

void ReadBookmark(const XmlConfigElement& e, BookmarkInfo* out) {
  *out = BookmarkInfo();
  // The record was reset above, so the caller sees empty fields here and not what it passed in.
  if (!e.IsValid()) return;
  e.GetString(u"filename", &out->filename);
  e.GetString(u"pathname", &out->pathname);
  e.GetString(u"md5sum", &out->md5sum);
  int v = 0;
  e.GetInt(u"position", &v);
  out->position = v;
  e.GetString(u"quotation", &out->quotation);
  e.GetInt(u"percent", &v);
  out->percent = v;
  e.GetInt(u"timestamp", &v);
  out->timestamp = v;
}

std::u16string ShortQuotation(const std::u16string& quotation) {
  // Runs of white space are collapsed first, so that the cut falls at a
  // blank of the text as it is shown.
  std::u16string shown = CollapseWhitespace(quotation, kShortQuoteMax);
  const size_t blank = shown.rfind(u' ');
  // "A short history of reading" comes in as the 20 characters "A short history of r"; its last
  // blank is at 18, so "A short history of" is left. If the last blank lies before position 10,
  // the text stays as it is, even when that splits a word, so the quotation does not get too
  // short.
  if (blank != std::u16string::npos && blank >= kShortQuoteCutFrom) shown.resize(blank);
  return shown;
}

}  // namespace

int32_t BookmarkTimeNow() { return int32_t(int64_t(std::time(nullptr)) - kTimeBase); }

std::u16string FullPathName(const std::u16string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  // Works on the path's text, so the file need not exist: "/books/./a/../b.txt" becomes
  // "/books/b.txt". On an error the path comes back unchanged.
  const std::filesystem::path p = std::filesystem::absolute(plat::ToNativePath(path), ec);
  return ec ? path : plat::FromNativePath(p.lexically_normal().string());
}

std::u16string FileNamePart(const std::u16string& path) {
  // Both kinds of slash count as separators; a path that ends in one gives an empty name.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// ---- BookmarkStore ---------------------------------------------------------------

XmlConfigElement BookmarkStore::Root(bool create) const {
  if (!config_) return {};
  XmlConfigElement root = config_->GetRoot();
  // Only Save asks for creation, so reading, counting and removing never add an empty "bookmarks"
  // element.
  return root.IsValid() ? root.GetElement(kBookmarks, create) : XmlConfigElement();
}

int BookmarkStore::GetCount() const {
  const XmlConfigElement root = Root(false);
  const int n = root.IsValid() ? root.GetChildCount() : 0;
  int count = 0;
  // Counts by the same name test as NthBookmark, so the indexes 0 to count - 1 are exactly the
  // ones it finds.
  for (int i = 0; i < n; ++i) count += root.GetChild(i).GetName() == kBookmark;
  return count;
}

int BookmarkStore::GetAt(int index, BookmarkInfo* out) const {
  if (out) ReadBookmark(NthBookmark(Root(false), index), out);
  return 0;
}

void BookmarkStore::RemoveAt(int index) {
  const XmlConfigElement root = Root(false);
  const int at = ChildPositionOf(root, index);
  // The bookmarks after this one move down by one index, so the indexes held by menu records are
  // out of date until the next Rebuild.
  if (at >= 0) root.RemoveChildAt(at);
}

void BookmarkStore::Touch(int index) {
  const XmlConfigElement e = NthBookmark(Root(false), index);
  // Only the time changes, which puts the bookmark first in the next GetRecentOrder unless another
  // has the same or a later time.
  if (e.IsValid()) e.SetInt(u"timestamp", Now());
}

int BookmarkStore::Find(const std::u16string& md5sum, const std::u16string& filename,
                        XmlConfigElement* element, std::u16string* pathname, int* position,
                        int* index) const {
  // Cleared before the search, so a failed one reports -1 here; the other out values are then left
  // untouched.
  if (index) *index = -1;
  const XmlConfigElement root = Root(false);
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    const XmlConfigElement e = NthBookmark(root, i);
    std::u16string digest, name;
    e.GetString(u"md5sum", &digest);
    e.GetString(u"filename", &name);
    // The stored path is not compared, so a copy in another folder with the same name and content
    // shares the bookmark, while a renamed copy gets its own.
    if (digest != md5sum || name != filename) continue;
    if (element) *element = e;
    if (pathname) e.GetString(u"pathname", pathname);
    if (position) e.GetInt(u"position", position);
    if (index) *index = i;
    return 0;
  }
  return -1;
}

int BookmarkStore::FindForFile(const std::u16string& path, int* index) const {
  if (index) *index = -1;
  if (path.empty()) return -1;
  std::u16string digest;
  if (!MD5OfFile(path, digest)) return -1;
  int position = -1;
  // The name has to be derived just as in Save; if the two differed, saved bookmarks would not be
  // found again.
  if (Find(digest, FileNamePart(FullPathName(path)), nullptr, nullptr, &position, index) != 0) return -1;
  return position;
}

void BookmarkStore::Save(const std::u16string& path, int position, const std::u16string& quotation,
                         int percent) {
  std::u16string digest;
  // The file is hashed before anything is written, so an unreadable one leaves the configuration
  // as it was.
  if (path.empty() || !MD5OfFile(path, digest)) return;
  const std::u16string name = FileNamePart(FullPathName(path));
  XmlConfigElement e;
  // A match is overwritten in place, so saving the same file twice leaves one bookmark. A file
  // whose content changed has another digest and gets a new entry beside the old one.
  if (Find(digest, name, &e, nullptr, nullptr) != 0) {
    const XmlConfigElement root = Root(true);
    if (!root.IsValid() || !root.AddChild(kBookmark, &e)) return;
  }
  e.SetString(u"filename", name);
  // Stored as the caller gave it, not in its full form. As it takes no part in matching, saving
  // from a new place just replaces the old path.
  e.SetString(u"pathname", path);
  e.SetString(u"md5sum", digest);
  e.SetInt(u"position", position);
  e.SetString(u"quotation", quotation);
  e.SetInt(u"percent", percent);
  e.SetInt(u"timestamp", Now());
}

int BookmarkStore::KeepDamagedAside(const std::string& asideFile, std::string* keptAs) {
  const XmlConfigElement root = Root(false);
  if (!root.IsValid()) return 0;
  XmlConfig aside;
  aside.Create(kBookmarks);
  std::vector<int> damaged;
  const int n = root.GetChildCount();
  for (int i = 0; i < n; ++i) {
    const XmlConfigElement e = root.GetChild(i);
    if (e.GetName() != kBookmark) continue;
    std::u16string digest, name;
    e.GetString(u"md5sum", &digest);
    e.GetString(u"filename", &name);
    if (IsDigest(digest) && !name.empty()) continue;
    // These are positions among all children, not bookmark indexes, since RemoveChildAt is called
    // with them below.
    damaged.push_back(i);
    aside.GetRoot().AppendCopy(e);
  }
  if (damaged.empty()) return 0;
  // The copies have to be written before the originals go; an empty name means that failed.
  const std::string kept = plat::ToNativePath(aside.SaveAside(plat::FromNativePath(asideFile)));
  if (kept.empty()) {
    plat::LogError("bookmarks", "%zu damaged bookmarks could not be kept in %s; they stay", damaged.size(),
                   asideFile.c_str());
    return -1;
  }
  // Removed from the back, so the positions still to come stay right: taking out 1 before 4 would
  // move the second entry to 3.
  for (auto it = damaged.rbegin(); it != damaged.rend(); ++it) root.RemoveChildAt(*it);
  plat::LogWarning("bookmarks", "%zu damaged bookmarks were kept aside in %s", damaged.size(), kept.c_str());
  if (keptAs) *keptAs = kept;
  return int(damaged.size());
}

std::vector<int> GetRecentOrder(const BookmarkStore& store, int maxItems) {
  const int n = store.GetCount();
  std::vector<std::pair<int32_t, int>> byTime;
  for (int i = 0; i < n; ++i) {
    BookmarkInfo b;
    store.GetAt(i, &b);
    byTime.emplace_back(b.timestamp, i);
  }
  // The newest first: a menu that listed the oldest would never show the
  // document just read once there are more bookmarks than items.
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> order;
  for (const auto& [time, index] : byTime) {
    // With the timestamps 50, 90, 90 and room for two, the result is the indexes 1 and 2. A
    // maxItems of 0 gives an empty list.
    if (int(order.size()) >= maxItems) break;
    order.push_back(index);
  }
  return order;
}

std::u16string CollapseWhitespace(std::u16string_view source, size_t n) {
  std::u16string out;
  bool inRun = false;
  for (char16_t c : source) {
    // The limit counts characters written, not read: "a", three blanks and "b" fit into n = 3 as
    // "a b". A leading run also becomes one blank and is not dropped.
    if (out.size() >= n) break;
    if (IsRunSpace(c)) {
      if (!inRun) out.push_back(u' ');
      inRun = true;
      continue;
    }
    inRun = false;
    out.push_back(c);
  }
  return out;
}

// ---- RecentDocsMenu ----------------------------------------------------------------

RecentDocsMenu::~RecentDocsMenu() { RemoveItems(); }

bool RecentDocsMenu::Attach(IMenuItems* menu, bool separatorFirst, int insertPosition) {
  // A null menu leaves the earlier attachment in force. Attaching only records where the items go;
  // Rebuild adds them.
  if (!menu) return false;
  menu_ = menu;
  separatorFirst_ = separatorFirst;
  insertPosition_ = insertPosition;
  return true;
}

void RecentDocsMenu::RemoveItems() {
  // The menu is not owned and must still exist here, also when the destructor makes this call.
  if (menu_) {
    // Goes backwards because each deletion moves the later items down.
    for (int i = menu_->GetItemCount() - 1; i >= 0; --i) {
      const MenuItem* item = menu_->ItemAt(i);
      const auto* data = static_cast<const RecentDocsItem*>(item ? item->data : nullptr);
      // The pointer is compared with our own records before its tag is read, because other items
      // of the menu may carry data of another type.
      const bool ours = data && std::any_of(items_.begin(), items_.end(),
                                            [data](const auto& mine) { return mine.get() == data; });
      if (ours && data->tag == RecentDocsItem::kTag) menu_->DeleteItemAt(i);
    }
  }
  // Freed only now, since the deleted items pointed at these records.
  items_.clear();
}

bool RecentDocsMenu::Rebuild() {
  if (!menu_) return false;
  RemoveItems();
  const std::vector<int> order = GetRecentOrder(store_, maxItems_);
  // Without bookmarks no separator is added, so none stands alone.
  if (separatorFirst_ && !order.empty()) {
    items_.push_back(std::make_unique<RecentDocsItem>());
    MenuItem sep;
    sep.separator = true;
    // The separator gets a record too, or RemoveItems would not recognise it as ours.
    sep.data = items_.back().get();
    menu_->InsertItem(-1, std::move(sep));
  }
  for (size_t k = 0; k < order.size(); ++k) {
    BookmarkInfo b;
    store_.GetAt(order[k], &b);
    auto data = std::make_unique<RecentDocsItem>();
    data->bookmark = order[k];
    data->md5sum = b.md5sum;
    data->commandId = int32_t(nextCommandId_);
    MenuItem item;
    item.id = nextCommandId_;
    // Gives, for example: book.txt (42%) "It was a bright ..."
    item.text = plat::FormatU16(u"%s (%d%%) \"%s ...\"", b.filename.c_str(), b.percent,
                                ShortQuotation(b.quotation).c_str())
                    .substr(0, kMenuTextMax);
    const std::string ext = plat::Extension(plat::ToNativePath(b.filename));
    if (!ext.empty()) item.iconKey = plat::Utf8ToU16(ext.substr(1));
    item.data = data.get();
    // Moving the pointer leaves the record at its address, so item.data stays valid, also when the
    // vector grows.
    items_.push_back(std::move(data));
    // With insert position 3 the items go to 3, 4, 5 and so on, which keeps the newest on top.
    menu_->InsertItem(insertPosition_ != -1 ? insertPosition_ + int(k) : -1, std::move(item));
    // Numbering goes on across rebuilds, so a late command from an earlier menu does not pick a
    // different document.
    ++nextCommandId_;
  }
  return true;
}

bool RecentDocsMenu::IsRecentCommand(unsigned id) const {
  // Tests the range only: an id from before the last Rebuild passes here, and FindBookmarkIndex
  // then answers -1 for it.
  return menu_ && nextCommandId_ != kFirstRecentCommand && id >= kFirstRecentCommand && id < nextCommandId_;
}

int RecentDocsMenu::FindBookmarkIndex(unsigned id) const {
  for (const auto& item : items_)
    if (item->tag == RecentDocsItem::kTag && item->commandId == int32_t(id) && item->bookmark >= 0)
      return item->bookmark;
  return -1;
}
