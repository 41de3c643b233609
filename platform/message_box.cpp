/*
 * Answers a message box from the LECTAVO_ANSWERS environment variable or through the installed
 * presenter, and takes the box's default button when neither gives a usable choice. MessageBox
 * asks HeadlessAnswer first, so a configured answer wins even when a presenter is installed. The
 * answer word becomes a button result, which counts only if ButtonsOf lists it for the box type.
 * The presenter is the shared state here: its mutex is held to replace or copy it, not while it
 * runs.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/text.h"

namespace plat {

namespace {

std::mutex& PresenterMutex() {
  static std::mutex m;
  return m;
}

// Touch the returned object only with PresenterMutex() held.
MessageBoxPresenter& Presenter() {
  static MessageBoxPresenter p;
  return p;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

const char* NameOf(int result) {
  switch (result) {
    case IDOK:
      return "ok";
    case IDCANCEL:
      return "cancel";
    case IDABORT:
      return "abort";
    case IDRETRY:
      return "retry";
    case IDIGNORE:
      return "ignore";
    case IDYES:
      return "yes";
    case IDNO:
      return "no";
  }
  return "?";
}

// The one line per box that headless runs are checked by, in a fixed form
// ("message box <id> ...") written without a component.
void Log(const MessageBoxRequest& r, int result, const char* how) {
  char id[32];
  std::snprintf(id, sizeof id, "%d", r.textId);
  LogLine(LogLevel::kInfo, {},
          std::string("message box ") + id + " \"" + U16ToUtf8(r.caption) + "\" \"" + U16ToUtf8(r.text) +
              "\": " + NameOf(result) + " (" + how + ")");
}

}  // namespace

std::vector<int> ButtonsOf(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int DefaultButtonOf(unsigned type) {
  const std::vector<int> buttons = ButtonsOf(type);
  size_t index = 0;
  if (type & MB_DEFBUTTON3)
    index = 2;
  else if (type & MB_DEFBUTTON2)
    index = 1;
  // An index past the last button falls back to the first: MB_YESNO with MB_DEFBUTTON3 gives index
  // 2 of two buttons, so the result is IDYES.
  return buttons[index < buttons.size() ? index : 0];
}

int ResultOfAnswer(const std::string& answer) {
  static const std::pair<const char*, int> kWords[] = {
      {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& [word, result] : kWords)
    if (EqualsNoCaseAscii(answer, word)) return result;
  // No button list contains 0, so an unknown word fails the button check in MessageBox and ends in
  // the default.
  return 0;
}

// An exact id beats "*" wherever it stands, and the first of several equal keys wins. With
// "*:ok,265:yes", id 265 gives "yes"; id 7 finds no key of its own and gives "ok" after the whole
// list is read.
std::optional<std::string> HeadlessAnswer(int id) {
  const char* policy = std::getenv("LECTAVO_ANSWERS");
  if (!policy || !*policy) return std::nullopt;
  std::optional<std::string> wildcard;
  std::string_view rest = policy;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // The test for npos matters: npos + 1 wraps to 0, which would hand back the same last item for
    // ever.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key = Trim(item.substr(0, colon));
    const std::string answer = Trim(item.substr(colon + 1));
    // Keys are compared as text, so "0265" does not match id 265.
    if (key == "*") {
      if (!wildcard) wildcard = answer;
    } else if (key == std::to_string(id)) {
      return answer;
    }
  }
  return wildcard;
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard lock(PresenterMutex());
  Presenter() = std::move(presenter);
}

int MessageBox(const MessageBoxRequest& request) {
  // An empty answer, as in "265:", still counts as one: it matches no word and leads to the
  // default button.
  if (auto answer = HeadlessAnswer(request.textId)) {
    const int result = ResultOfAnswer(*answer);
    const std::vector<int> buttons = ButtonsOf(request.type);
    for (int b : buttons) {
      if (b == result) {
        Log(request, result, "LECTAVO_ANSWERS");
        return result;
      }
    }
    // An answer the box has no button for must not pass for a real choice.
    const int fallback = DefaultButtonOf(request.type);
    LogWarning("LECTAVO_ANSWERS", "\"%s\" is not a button of box %d; taking its default", answer->c_str(),
               request.textId);
    Log(request, fallback, "default");
    return fallback;
  }
  MessageBoxPresenter presenter;
  {
    // The presenter is copied and then called without the lock, so an open box does not block
    // SetMessageBoxPresenter, and a presenter may itself call MessageBox.
    std::lock_guard lock(PresenterMutex());
    presenter = Presenter();
  }
  if (presenter) return presenter(request);
  const int fallback = DefaultButtonOf(request.type);
  Log(request, fallback, "no display");
  return fallback;
}

int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type, int textId) {
  MessageBoxRequest r;
  r.text = text;
  r.caption = caption;
  r.type = type;
  r.textId = textId;
  return MessageBox(r);
}

}  // namespace plat
