#include "platform/string_table.h"

#include <atomic>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/log.h"
#include "platform/text.h"

namespace plat {

namespace {

constexpr char kComponent[] = "texts";
// Distinct misses remembered (and logged) per process: more than every table
// of the suite holds, few enough that texts named by a server cannot grow it
// without end.
constexpr size_t kMostNotes = 4096;
// The key of a note that covers a whole language.
constexpr char kWholeLanguage[] = "";

struct Notes {
  std::mutex lock;
  std::set<std::tuple<std::string, uint16_t, std::string>> seen;
  bool full = false;
};

// Destroyed with the program (or with the module it is linked into, so that
// an unloaded module leaves nothing behind); a lookup during the exit after
// that notes nothing.
std::atomic<bool> notesGone{false};
struct NotesHolder {
  Notes notes;
  ~NotesHolder() { notesGone.store(true); }
};

Notes* TheNotes() {
  static NotesHolder holder;
  return notesGone.load() ? nullptr : &holder.notes;
}

}  // namespace

void NoteMissingText(std::string_view table, uint16_t language, std::string_view key, bool englishToo,
                     bool languageHeld) {
  Notes* const kept = TheNotes();
  if (!kept) return;
  Notes& notes = *kept;
  const std::string noted(languageHeld || englishToo ? key : std::string_view(kWholeLanguage));
  {
    std::lock_guard<std::mutex> hold(notes.lock);
    if (notes.full) return;
    if (notes.seen.size() >= kMostNotes) {
      notes.full = true;
      LogWarning(kComponent, "more than %zu texts are missing; further ones are not logged", kMostNotes);
      return;
    }
    if (!notes.seen.emplace(std::string(table), language, noted).second) return;
  }
  const std::string tableName(table), keyName(key);
  if (englishToo)
    LogWarning(kComponent, "%s: text %s is missing in language %u and in English; it is left empty",
               tableName.c_str(), keyName.c_str(), unsigned(language));
  else if (!languageHeld)
    LogWarning(kComponent, "%s: no texts in language %u; the English ones are shown", tableName.c_str(),
               unsigned(language));
  else
    LogWarning(kComponent, "%s: text %s is missing in language %u; the English one is shown",
               tableName.c_str(), keyName.c_str(), unsigned(language));
}

std::string StringKeyText(int key) { return std::to_string(key); }
std::string StringKeyText(const std::u16string& key) { return "\"" + U16ToUtf8(key) + "\""; }

}  // namespace plat
