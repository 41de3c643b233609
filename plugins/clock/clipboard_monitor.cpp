/*
 * Turns copied text that contains a time into a task. OnDrawClipboard keeps the latest text, and
 * OnClipboardChanged has it analysed by AnalyzeClipboardText, which finds the time, checks that
 * there are other words with it and then asks the user (mode 1) or adds the task for today (mode
 * 2). The task goes into the user's category or one for clipboard tasks, created if needed, and
 * the list's observers are notified.
 */
#include "plugins/clock/clipboard_monitor.h"

#include <QChar>

#include "platform/log.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/host_api.h"
#include "plugins/clock/task_list.h"
#include "plugins/clock/text_utils.h"

namespace chronotal {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsWordEnd(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsWhite(char16_t c) { return QChar(c).isSpace(); }
bool IsAlnum(char16_t c) { return QChar(c).isLetterOrNumber(); }

// A colon at p with a digit before it and two after it.
bool IsTimeColon(const std::u16string& s, size_t p) {
  return p != std::u16string::npos && p >= 1 && p + 2 < s.size() && IsDigit(s[p - 1]) && IsDigit(s[p + 1]) &&
         IsDigit(s[p + 2]);
}

}  // namespace

// Counts the white space that ends a word, so the last word needs a blank after it: "a b" counts 1
// and "a b " counts 2. A run of blanks counts once.
int CountWords(const std::u16string& text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (IsWordEnd(text[i]) && (i == 0 || !IsWhite(text[i - 1]))) ++count;
  return count;
}

// A null or empty text leaves the earlier one in place. The result is false during an analysis,
// which can last as long as the user's dialog; a text arriving then does not disturb it, because
// the analysis works on its own copy.
bool ClipboardMonitor::OnDrawClipboard(const std::u16string* text) {
  if (text && !text->empty()) clipText_ = *text;
  return !analysing_;
}

void ClipboardMonitor::OnClipboardChanged() {
  // The flag suppresses a single notice and clears itself.
  if (skipNextNotice_) {
    skipNextNotice_ = false;
    return;
  }
  analysing_ = true;
  try {
    AnalyzeClipboardText(clipText_);
  } catch (const TimeFieldError&) {
    // A time that cannot be (25:10) gives no task; the monitor goes on.
  }
  analysing_ = false;
}

bool ClipboardMonitor::AnalyzeClipboardText(std::u16string s) {
  if (s.empty()) return false;
  s += u' ';
  // With maxWords at 10, a text that counts 11 passes and one that counts 12 is dropped.
  if (CountWords(s) > maxWords + 1) return false;
  // The first colon decides: "Note: 9:30" gives no task.
  const size_t p = s.find(u':');
  if (!IsTimeColon(s, p)) return false;
  // A second time ends the text: "9:30-10:30" keeps "9:30".
  const size_t q = s.find(u':', p + 1);
  // In "9:30-10:30" the colons are at 1 and 7, and the character at 5 is a digit, so the text is
  // cut to 4 characters. The distance test leaves the seconds of "9:30:15" alone.
  if (q != std::u16string::npos && q - p > 5 && IsTimeColon(s, q))
    s.resize(IsDigit(s[q - 2]) ? q - 3 : q - 2);
  s = FlattenWhitespace(TrimSpaces(s));

  // Trimming and flattening may have moved the colon, so it is looked up again.
  const size_t u = s.find(u':');
  if (!IsTimeColon(s, u)) return false;
  const int hourDigits = u >= 2 && IsDigit(s[u - 2]) ? 2 : 1;
  const int hour = hourDigits == 2 ? (s[u - 2] - u'0') * 10 + (s[u - 1] - u'0') : s[u - 1] - u'0';
  const int minutes = (s[u + 1] - u'0') * 10 + (s[u + 2] - u'0');
  const size_t timeStart = u - size_t(hourDigits);
  size_t beforeStart = std::u16string::npos, afterLast = std::u16string::npos;
  for (size_t i = 0; i < timeStart && beforeStart == std::u16string::npos; ++i)
    if (IsAlnum(s[i])) beforeStart = i;
  for (size_t i = s.size(); i > u + 3; --i)
    if (IsAlnum(s[i - 1])) {
      afterLast = i - 1;
      break;
    }
  // A time with no letter or digit around it has nothing to remind of.
  if (beforeStart == std::u16string::npos && afterLast == std::u16string::npos) return false;
  const std::u16string afterText =
      afterLast == std::u16string::npos ? std::u16string() : TrimSpaces(s.substr(u + 3, afterLast));

  const std::u16string categoryName =
      useUserCategory ? userCategory : LoadString(kStrFromClipboard, language_);
  CTaskList& list = CTaskList::Instance();
  Task task;
  if (mode == 1) {
    if (proposalOpen && proposalOpen()) return false;
    if (!askUser) return false;
    ClipboardProposal proposal;
    proposal.minutesOfDay = hour * 60 + minutes;
    proposal.now = Now();
    proposal.proposals.push_back(s);
    std::u16string withoutTime = s;
    withoutTime.erase(timeStart, u + 3 - timeStart);
    proposal.proposals.push_back(TrimSpaces(withoutTime));
    if (beforeStart != std::u16string::npos && afterLast != std::u16string::npos) {
      proposal.proposals.push_back(s.substr(beforeStart, timeStart - beforeStart));
      proposal.proposals.push_back(afterText);
    }
    proposal.selected = proposal.proposals.size() == 2 ? 1 : 4;
    const ClipboardAnswer answer = askUser(proposal);
    if (!answer.ok) return false;
    // The user's wish to add without asking applies from the next text on, and setMode passes it
    // outside this object.
    if (answer.autoAdd) {
      mode = 2;
      if (setMode) setMode(2);
    }
    const LocalFields day = Local(answer.day);
    task.SetTime(BuildLocalTime(day.year, day.month, day.day, answer.minutes / 60, answer.minutes % 60, 0));
    task.text = answer.text;
  } else if (mode == 2) {
    const LocalFields today = Local(Now());
    task.SetTime(BuildLocalTime(today.year, today.month, today.day, hour, minutes, 0));
    // "9:30 call Ann" becomes "call Ann", while "call Ann 9:30" keeps its time.
    task.text = beforeStart == std::u16string::npos ? afterText : s;
    // Copying the same text twice in automatic mode adds one task and shows one popup.
    if (TaskCategory* existing = list.FindCategory(categoryName); existing && existing->HasSameTask(task))
      return false;
    ShowTaskAddedPopup(task.text);
  } else {
    return false;
  }
  task.SetRecurrence(RRule::FromPreset(0));
  // Looked up again: the category may have gone while the dialog was open.
  TaskCategory* category = list.FindCategory(categoryName);
  if (!category) {
    auto fresh = std::make_unique<TaskCategory>(categoryName);
    // AddCategory takes over the pointer, so the address is taken first.
    category = fresh.get();
    list.AddCategory(fresh);
  }
  category->AddTask(task);
  // CChronotalApp, as an observer of the list, saves it and schedules the next task in response.
  list.Notify(kCategoryEdited);
  return true;
}

void ClipboardMonitor::ShowTaskAddedPopup(const std::u16string& text) {
  if (!host_) return;
  HostApiClient::Popup popup;
  popup.title = LoadString(kStrTaskAdded, language_);
  popup.content = text;
  popup.readText = popup.title + u". " + text;
  host_->ShowPopup(popup);
}

}  // namespace chronotal
