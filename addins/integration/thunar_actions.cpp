#include "addins/integration/thunar_actions.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace integr {

namespace {

constexpr char kNewFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

std::string Escaped(const std::string& s) {
  return plat::U16ToUtf8(plat::EscapeMarkup(plat::Utf8ToU16(s), plat::MarkupBlanks::Fold));
}

// A command keeps every character: a line break or a tab (in a quoted path)
// is written as a character reference, which the file's reader gives back
// as it was, and which keeps the action on its lines.
std::string CommandEscaped(const std::string& s) {
  const std::string kept = plat::U16ToUtf8(plat::EscapeMarkup(plat::Utf8ToU16(s), plat::MarkupBlanks::Keep));
  std::string out;
  for (char c : kept) {
    if (c == '\n')
      out += "&#10;";
    else if (c == '\r')
      out += "&#13;";
    else if (c == '\t')
      out += "&#9;";
    else
      out.push_back(c);
  }
  return out;
}

// An action's lines, each ended by `lineEnd` (the file's own).
std::string ActionText(const ThunarAction& a, const std::string& lineEnd) {
  const std::string text = "<action>\n\t<icon></icon>\n\t<name>" + Escaped(a.name) +
                           "</name>\n\t<unique-id>" + Escaped(a.uniqueId) + "</unique-id>\n\t<command>" +
                           CommandEscaped(a.command) +
                           "</command>\n\t<description></description>\n\t<patterns>" + Escaped(a.patterns) +
                           "</patterns>\n\t<other-files/>\n\t<text-files/>\n</action>\n";
  std::string out;
  for (char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
  return out;
}

// What GLib's markup parser finds: the file is well formed, its root is
// <actions>, and the unique id and the command of each <action> under it,
// in order.
struct Found {
  int depth = 0;
  bool rootOk = false;
  std::string* into = nullptr;  // the field whose text comes now
  std::vector<std::string> ids;
  std::vector<std::string> commands;
};

void OnStart(GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError**) {
  Found& f = *static_cast<Found*>(data);
  if (f.depth == 0) f.rootOk = std::strcmp(name, "actions") == 0;
  if (f.depth == 1 && std::strcmp(name, "action") == 0) {
    f.ids.emplace_back();
    f.commands.emplace_back();
  }
  f.into = nullptr;
  if (f.depth == 2 && !f.ids.empty()) {
    if (std::strcmp(name, "unique-id") == 0) f.into = &f.ids.back();
    if (std::strcmp(name, "command") == 0) f.into = &f.commands.back();
  }
  ++f.depth;
}
void OnEnd(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  Found& f = *static_cast<Found*>(data);
  --f.depth;
  f.into = nullptr;
}
void OnText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  Found& f = *static_cast<Found*>(data);
  if (f.into) f.into->append(text, length);
}

bool Parse(const std::string& text, Found& found, std::string* error) {
  GMarkupParser parser{OnStart, OnEnd, OnText, nullptr, nullptr};
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &found, nullptr);
  GError* failure = nullptr;
  const bool ok = g_markup_parse_context_parse(context, text.data(), gssize(text.size()), &failure) &&
                  g_markup_parse_context_end_parse(context, &failure);
  g_markup_parse_context_free(context);
  if (!ok) {
    if (error) *error = failure ? failure->message : "not well-formed XML";
    g_clear_error(&failure);
    return false;
  }
  if (!found.rootOk) {
    if (error) *error = "its root element is not <actions>";
    return false;
  }
  return true;
}

// Where each <action> element lies in the text, found by a scan that steps
// over comments, CDATA sections, processing instructions and declarations,
// and where the root's closing tag is.
struct Spans {
  std::vector<std::pair<size_t, size_t>> actions;  // '<' of the start tag, past the end tag's '>'
  size_t rootEnd = std::string::npos;              // '<' of "</actions>"
};

bool TagAt(const std::string& text, size_t at, const char* tag) {
  const size_t n = std::strlen(tag);
  if (text.compare(at, n, tag) != 0 || at + n >= text.size()) return false;
  const char next = text[at + n];
  return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

Spans Scan(const std::string& text) {
  Spans spans;
  size_t open = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') continue;
    const struct {
      const char* begin;
      const char* end;
    } kSkipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    bool skipped = false;
    for (const auto& s : kSkipped) {
      if (text.compare(i, std::strlen(s.begin), s.begin) != 0) continue;
      const size_t end = text.find(s.end, i + std::strlen(s.begin));
      i = end == std::string::npos ? text.size() : end + std::strlen(s.end) - 1;
      skipped = true;
      break;
    }
    if (skipped) continue;
    if (TagAt(text, i, "<action")) {
      open = i;
    } else if (TagAt(text, i, "</action") && open != std::string::npos) {
      const size_t close = text.find('>', i);
      if (close == std::string::npos) break;
      spans.actions.emplace_back(open, close + 1);
      open = std::string::npos;
    } else if (TagAt(text, i, "</actions")) {
      spans.rootEnd = i;
    }
  }
  return spans;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool OnlyBlanks(const std::string& text, size_t from, size_t to) {
  return std::all_of(text.begin() + long(from), text.begin() + long(to),
                     [](char c) { return c == ' ' || c == '\t'; });
}

size_t LineStart(const std::string& text, size_t at) {
  const size_t nl = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

}  // namespace

bool EditThunarActions(std::string& text, const std::vector<ThunarAction>& wanted,
                       const std::vector<OwnThunarAction>& ours, size_t* actionsLeft,
                       std::vector<std::string>* taken, std::string* error) {
  std::string edited = text.find_first_not_of(" \t\r\n") == std::string::npos ? kNewFile : text;
  Found found;
  if (!Parse(edited, found, error)) return false;
  const Spans spans = Scan(edited);
  if (spans.actions.size() != found.ids.size() || spans.rootEnd == std::string::npos) {
    if (error) *error = "its actions could not be told apart";
    return false;
  }
  // Lines of ours end as the file's first line does: CR LF or LF.
  const size_t firstEnd = edited.find('\n');
  const std::string newline =
      firstEnd != std::string::npos && firstEnd > 0 && edited[firstEnd - 1] == '\r' ? "\r\n" : "\n";
  // The action at `k` is ours: one of our ids with a command of ours for it.
  auto isOurs = [&](size_t k) {
    const std::string id = Trimmed(found.ids[k]), command = Trimmed(found.commands[k]);
    return std::any_of(ours.begin(), ours.end(), [&](const OwnThunarAction& o) {
      return o.uniqueId == id && command.size() >= o.commandEnd.size() &&
             command.compare(command.size() - o.commandEnd.size(), o.commandEnd.size(), o.commandEnd) == 0;
    });
  };
  // An id that an action not ours holds is never given to one of ours.
  auto heldByAnother = [&](const std::string& id) {
    for (size_t k = 0; k < found.ids.size(); ++k)
      if (Trimmed(found.ids[k]) == id && !isOurs(k)) return true;
    return false;
  };
  std::vector<ThunarAction> written;
  for (const ThunarAction& a : wanted) {
    if (!heldByAnother(a.uniqueId))
      written.push_back(a);
    else if (taken)
      taken->push_back(a.uniqueId);
  }
  auto wantedFor = [&](const std::string& id) {
    return std::find_if(written.begin(), written.end(),
                        [&](const ThunarAction& a) { return a.uniqueId == id; });
  };
  size_t left = 0;
  // From the end, so that the earlier spans stay where they were found.
  std::string tail;
  size_t insertAt = spans.rootEnd;
  const bool rootEndOnItsLine = OnlyBlanks(edited, LineStart(edited, insertAt), insertAt);
  if (rootEndOnItsLine) insertAt = LineStart(edited, insertAt);
  for (const ThunarAction& a : written)
    if (std::none_of(found.ids.begin(), found.ids.end(),
                     [&](const std::string& id) { return Trimmed(id) == a.uniqueId; }))
      tail += ActionText(a, newline);
  if (!tail.empty() && !rootEndOnItsLine) tail = newline + tail;
  edited.insert(insertAt, tail);
  left += written.size();
  for (size_t k = spans.actions.size(); k-- > 0;) {
    const std::string id = Trimmed(found.ids[k]);
    if (!isOurs(k)) {
      ++left;
      continue;
    }
    // The whole lines of the element when it stands on lines of its own.
    size_t begin = spans.actions[k].first, end = spans.actions[k].second;
    const size_t lineStart = LineStart(edited, begin);
    size_t lineEnd = end;
    while (lineEnd < edited.size() && (edited[lineEnd] == ' ' || edited[lineEnd] == '\t')) ++lineEnd;
    // Its line ends as the file's do, or in LF alone (as a run before
    // lines of ours followed the file's wrote it into one of CR LF).
    size_t after = lineEnd;
    if (edited.compare(after, 2, "\r\n") == 0)
      after += 2;
    else if (after < edited.size() && edited[after] == '\n')
      after += 1;
    const bool ownLines = OnlyBlanks(edited, lineStart, begin) && after > lineEnd;
    if (ownLines) begin = lineStart, end = after;
    // A wanted action replaces the first element of its id; any further one
    // of ours goes.
    auto w = wantedFor(id);
    const bool first = std::none_of(found.ids.begin(), found.ids.begin() + long(k),
                                    [&](const std::string& other) { return Trimmed(other) == id; });
    if (w != written.end() && first) {
      std::string replacement = ActionText(*w, newline);
      if (!ownLines) replacement.resize(replacement.size() - newline.size());
      edited.replace(begin, end - begin, replacement);
    } else {
      edited.erase(begin, end - begin);
    }
  }
  text = edited;
  if (actionsLeft) *actionsLeft = left;
  return true;
}

}  // namespace integr
