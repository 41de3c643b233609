#include "voice/v_dict.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/log.h"
#include "voice/v_regex.h"
#include "voice/v_steps.h"

namespace {

char* vd_strdup(const char* s) {
  size_t n = strlen(s) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy) memcpy(copy, s, n);
  return copy;
}

void vd_rule_free(vd_rule* rule) {
  if (!rule) return;
  vre_free(&rule->compiled);
  free(rule->pattern);
  free(rule->replacement);
  free(rule);
}

int vd_blocks_for(int entries) { return entries / VD_BLOCK + 1; }

// Expands a replacement for one match: "&" and "\0" the whole match, "\1" to
// "\9" the sub-expressions, "\\" a backslash, "\&" an ampersand; a backslash
// before anything else stays as it is.
std::string vd_expand(const char* replacement, const char* subject, const regmatch_t* match) {
  std::string out;
  for (const char* r = replacement; *r; ++r) {
    int group = -1;
    if (*r == '&') {
      group = 0;
    } else if (*r == '\\' && r[1] >= '0' && r[1] <= '9') {
      group = r[1] - '0';
      ++r;
    } else if (*r == '\\' && (r[1] == '\\' || r[1] == '&')) {
      out += r[1];
      ++r;
      continue;
    } else {
      out += *r;
      continue;
    }
    if (match[group].rm_so >= 0 && match[group].rm_eo >= match[group].rm_so)
      out.append(subject + match[group].rm_so, match[group].rm_eo - match[group].rm_so);
  }
  return out;
}

bool vd_is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The five line forms of a dictionary file, tried in this order.
const char* const kLineForms[5] = {
    "(^[ \t]*#)|(^[[:space:]]*$)",
    "^[ \t]*\"(.+)\"[ \t]+\"(.*)\"[ \t]*$",
    "^[ \t]*\"(.+)\"[ \t]+([^[:space:]]+)[ \t]*$",
    "^[ \t]*([^[:space:]]+)[ \t]+\"(.*)\"[ \t]*$",
    "^[ \t]*([^[:space:]]+)[ \t]+([^[:space:]]+)[ \t]*$",
};

bool vd_read_all(FILE* f, std::string& out) {
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return !ferror(f);
}

// A field as the file writes it: double quotes escaped, and quoted when it
// would not read back bare (blanks, line ends, empty, or a leading "#" that
// would make the line a comment).
std::string vd_format_field(const char* field, bool last) {
  std::string escaped;
  bool quote = *field == '\0' || *field == '#';
  for (const char* p = field; *p; ++p) {
    if (*p == '"') escaped += '\\';
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') quote = true;
    escaped += *p;
  }
  std::string out = quote ? "\"" + escaped + "\"" : escaped;
  out += last ? "\n" : " ";
  return out;
}

}  // namespace

int vd_init(vd_list* list) {
  list->count = 0;
  list->blocks = 1;
  list->rules = static_cast<vd_rule**>(calloc(VD_BLOCK, sizeof(vd_rule*)));
  return list->rules ? 0 : -1;
}

void vd_free(vd_list* list) {
  if (!list->rules) return;
  for (int i = 0; i < list->count; ++i) vd_rule_free(list->rules[i]);
  free(list->rules);
  list->rules = nullptr;
  list->count = 0;
  list->blocks = 0;
}

int vd_cleanup(vd_list* list) {
  vd_free(list);
  return vd_init(list);
}

int vd_insert(vd_list* list, const char* pattern, const char* replacement, int position) {
  if (position < -1 || !list->rules) return -1;
  vd_rule* rule = static_cast<vd_rule*>(calloc(1, sizeof(vd_rule)));
  if (!rule) return -1;
  if (vre_compile(&rule->compiled, pattern, true) != 0) {
    free(rule);
    return -1;
  }
  rule->pattern = vd_strdup(pattern);
  rule->replacement = vd_strdup(replacement);
  if (!rule->pattern || !rule->replacement) {
    vd_rule_free(rule);
    return -1;
  }
  int blocks = vd_blocks_for(list->count + 1);
  if (blocks != vd_blocks_for(list->count) && blocks > list->blocks) {
    vd_rule** grown =
        static_cast<vd_rule**>(calloc(static_cast<size_t>(blocks) * VD_BLOCK, sizeof(vd_rule*)));
    if (!grown) {
      vd_rule_free(rule);
      return -1;
    }
    memcpy(grown, list->rules, sizeof(vd_rule*) * list->count);
    free(list->rules);
    list->rules = grown;
    list->blocks = blocks;
  }
  if (position == -1 || position > list->count) position = list->count;
  memmove(list->rules + position + 1, list->rules + position, sizeof(vd_rule*) * (list->count - position));
  list->rules[position] = rule;
  list->count++;
  list->rules[list->count] = nullptr;
  return list->count;
}

int vd_remove(vd_list* list, int index) {
  if (index < 0 || index >= list->count) return -1;
  vd_rule_free(list->rules[index]);
  memmove(list->rules + index, list->rules + index + 1, sizeof(vd_rule*) * (list->count - index - 1));
  list->count--;
  list->rules[list->count] = nullptr;
  return list->count;
}

void vd_unescape(char* field) {
  char* out = field;
  for (char* p = field; *p; ++p) {
    if (p[0] == '\\' && p[1] == '"' && !(p > field && p[-1] == '\\')) continue;
    *out++ = *p;
  }
  *out = '\0';
}

int vd_load(vd_list* list, const char* path) {
  bool from_stdin = strcmp(path, "-") == 0;
  FILE* f = from_stdin ? stdin : fopen(path, "rb");
  if (!f) return -1;
  std::string content;
  bool read_ok = vd_read_all(f, content);
  if (!from_stdin) fclose(f);
  if (!read_ok) return -1;

  regex_t forms[5];
  int compiled = 0;
  for (; compiled < 5; ++compiled)
    if (vre_compile(&forms[compiled], kLineForms[compiled], false) != 0) break;
  if (compiled < 5) {
    for (int i = 0; i < compiled; ++i) vre_free(&forms[i]);
    plat::LogError("voice", "tts_dict_load: rule compile error");
    return -1;
  }

  int rule_lines = 0;
  int line_number = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    // CR, LF and CR LF each end one line; the number counts them so.
    size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(pos, end - pos);
    size_t next = end;
    if (next < content.size()) {
      if (content[next] == '\r' && next + 1 < content.size() && content[next + 1] == '\n') ++next;
      ++next;
    }
    pos = next;
    ++line_number;
    if (line.empty()) continue;
    // A NUL byte inside a line would end the text early: such a line is
    // reported rather than read as something shorter.
    int form = -1;
    regmatch_t match[3];
    if (line.find('\0') == std::string::npos) {
      for (int i = 0; i < 5; ++i)
        if (vre_exec(&forms[i], line.c_str(), 3, match, 0) == 0) {
          form = i;
          break;
        }
    }
    if (form < 0) {
      plat::LogError("voice", "tts_dict_load: incorrect line format at %d", line_number);
      continue;
    }
    if (form == 0) continue;
    std::string pattern = line.substr(match[1].rm_so, match[1].rm_eo - match[1].rm_so);
    std::string replacement = line.substr(match[2].rm_so, match[2].rm_eo - match[2].rm_so);
    vd_unescape(pattern.data());
    vd_unescape(replacement.data());
    ++rule_lines;
    vd_insert(list, pattern.c_str(), replacement.c_str(), -1);
  }
  for (int i = 0; i < 5; ++i) vre_free(&forms[i]);
  return rule_lines;
}

int vd_save(const vd_list* list, const char* path) {
  std::string text;
  for (int i = 0; i < list->count; ++i) {
    text += vd_format_field(list->rules[i]->pattern, false);
    text += vd_format_field(list->rules[i]->replacement, true);
  }
  // Written beside the target and renamed over it, so a failed save never
  // leaves a half-written dictionary behind.
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temp.c_str(), path) != 0) {
    unlink(temp.c_str());
    return -1;
  }
  return 1;
}

char* vd_apply(const vd_list* list, char* text, v_text_mark* marks) {
  std::string t = text ? text : "";
  free(text);
  for (int r = 0; list && r < list->count; ++r) {
    const vd_rule* rule = list->rules[r];
    // The rule's output is made as it goes: what precedes the search (`out`,
    // whose length is where the search stands in the text as it reads now)
    // and the rest of the rule's input from `from`. Each byte is copied once,
    // however many matches there are.
    std::string out;
    out.reserve(t.size());
    size_t from = 0;
    while (from < t.size()) {
      // REG_STARTEND bounds the search without a strlen of the rest of the
      // text on every match; "^" still matches where the search stands.
      regmatch_t match[10];
      match[0].rm_so = 0;
      match[0].rm_eo = static_cast<regoff_t>(t.size() - from);
      v_step();
      if (vre_exec(&rule->compiled, t.c_str() + from, 10, match, REG_STARTEND) != 0) break;
      const long g = static_cast<long>(out.size());
      long so = match[0].rm_so, eo = match[0].rm_eo;
      std::string replacement = vd_expand(rule->replacement, t.c_str() + from, match);
      long length = static_cast<long>(replacement.size());
      for (v_text_mark* m = marks; m && m->current != -1; ++m) {
        v_step();
        long f = m->current;
        if (g + so < f - 1 && f - 1 < g + eo)
          m->current = static_cast<int>(g + so + length);
        else if (f > g + eo)
          m->current = static_cast<int>(f + length - (eo - so));
      }
      v_step(static_cast<uint64_t>(so + length));
      out.append(t, from, static_cast<size_t>(so));
      out += replacement;
      from += static_cast<size_t>(eo);
      // An empty match would be found again at the same place for ever: step
      // over one byte of the text after it.
      if (eo == so && from < t.size()) out += t[from++];
    }
    out.append(t, from, std::string::npos);
    t = std::move(out);
  }
  // Each mark ends up one past the first white space after its word.
  for (v_text_mark* m = marks; m && m->current != -1; ++m) {
    long f = m->current;
    if (f < 1 || f > static_cast<long>(t.size()) + 1) continue;
    bool at_white = f - 1 >= static_cast<long>(t.size()) || vd_is_white(t[f - 1]);
    if (!at_white) continue;
    while (f > 1 && f - 2 < static_cast<long>(t.size()) && vd_is_white(t[f - 2])) --f;
    m->current = static_cast<int>(f);
  }
  return vd_strdup(t.c_str());
}
