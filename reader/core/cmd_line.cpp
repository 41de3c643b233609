#include "reader/core/cmd_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"

namespace {

// The usage error and the help text of the command line.
constexpr int kStrUsageError = 256;
constexpr int kStrUsageHelp = kStrCommandLineHelp;

struct SwitchRow {
  const char16_t* name;
  bool takesValue;
  int type;
};

constexpr SwitchRow kSwitches[] = {
    {u"h", false, kSwitchHelp},
    {u"f", false, kSwitchFull},
    {u"t", false, kSwitchTray},
    {u"a", false, kSwitchCompact},
    {u"q", false, kSwitchQuiet},
    {u"r", false, kSwitchReset},
    {u"sx", true, kSwitchWidth},
    {u"sy", true, kSwitchHeight},
    {u"o", true, kSwitchFile},
    {u"c", false, kSwitchContinue},
    {u"k", false, kSwitchPanel},
    {u"l", false, kSwitchLoad},
    {u"p", false, kSwitchPlay},
    {u"x", false, kSwitchExport},
    {u"u", false, kSwitchUninstall},
    {u"i", true, kSwitchInstall},
    {u"nosplash", false, kSwitchNoSplash},
};

// Compares at most the first two characters, the terminator counting as a
// character: "h" matches only "h", "nosplash" matches anything beginning "no".
bool FirstTwoAgree(const char16_t* a, const char16_t* b) {
  for (int i = 0; i < 2; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// Decimal conversion as the C runtime's atoi does it, without overflow.
int32_t DecimalValue(const char16_t* s) {
  const std::string narrow = plat::U16ToUtf8(s ? s : u"");
  long long v = std::strtoll(narrow.c_str(), nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

CCmdLine::CCmdLine() {
  std::memset(&rec_, 0, sizeof rec_);
  Reset();
  rec_.defaultSwitch = kSwitchLoad;
}

void CCmdLine::Reset() {
  rec_.error = 0;
  rec_.h = rec_.f = rec_.t = rec_.a = rec_.q = rec_.r = 0;
  rec_.sxGiven = rec_.syGiven = 0;
  rec_.sx = rec_.sy = 0;
  rec_.nosplash = 0;
  rec_.install = 0;
  rec_.filesGiven = 0;
  rec_.fileCount = 0;
  for (auto& slot : rec_.files) slot[0] = 0;
  rec_.c = rec_.k = rec_.l = rec_.p = rec_.x = rec_.u = 0;
  rec_.request = 0;
  rec_.currentSwitch = kSwitchFile;
  rec_.switchGiven = 0;
}

void CCmdLine::SetSwitch(int type, const char16_t* value, bool bareFile) {
  if (!bareFile) rec_.switchGiven = 1;
  switch (type) {
    case kSwitchHelp:
      rec_.h = 1;
      break;
    case kSwitchFull:
      rec_.f = 1;
      break;
    case kSwitchTray:
      rec_.t = 1;
      break;
    case kSwitchCompact:
      rec_.a = 1;
      break;
    case kSwitchQuiet:
      rec_.q = 1;
      break;
    case kSwitchReset:
      rec_.r = 1;
      break;
    case kSwitchNoSplash:
      rec_.nosplash = 1;
      break;
    case kSwitchWidth:
      if (value) rec_.sxGiven = 1, rec_.sx = DecimalValue(value);
      break;
    case kSwitchHeight:
      if (value) rec_.syGiven = 1, rec_.sy = DecimalValue(value);
      break;
    case kSwitchFile: {
      if (!value) {
        rec_.error = 1;
        break;
      }
      // A relative name means the starting process's folder; the running
      // reader that may receive the record has another one.
      std::u16string absolute;
      if (value[0] != u'/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
          absolute = plat::FromNativePath(cwd) + u"/" + value;
          value = absolute.c_str();
        }
      }
      const size_t len = std::char_traits<char16_t>::length(value);
      // The record has 128 slots of 259 characters: a further file or a
      // longer path rejects the command line instead of writing past them.
      if (rec_.fileCount >= kCmdLineMaxFiles || len >= static_cast<size_t>(kCmdLinePathUnits)) {
        rec_.error = 1;
        break;
      }
      rec_.request = 1;
      rec_.filesGiven = 1;
      std::char_traits<char16_t>::copy(rec_.files[rec_.fileCount], value, len);
      rec_.files[rec_.fileCount][len] = 0;
      ++rec_.fileCount;
      break;
    }
    case kSwitchContinue:
      rec_.request = 1, rec_.c = 1;
      break;
    case kSwitchPanel:
      rec_.request = 1, rec_.k = 1;
      break;
    case kSwitchLoad:
      rec_.request = 1, rec_.l = 1;
      break;
    case kSwitchPlay:
      rec_.request = 1, rec_.p = 1;
      break;
    case kSwitchExport:
      rec_.request = 1, rec_.x = 1, rec_.f = 1;
      break;
    case kSwitchUninstall:
      rec_.u = 1;
      break;
    case kSwitchInstall:
      rec_.install = DecimalValue(value);
      break;
    default:
      break;
  }
}

void CCmdLine::ParseParam(const char16_t* param, bool isSwitch, bool isLast) {
  if (rec_.error) return;
  if (!param) param = u"";
  if (switchesEnded_) {
    // After "--" every argument is a file, as a bare one is.
    SetSwitch(kSwitchFile, param, true);
  } else if (isSwitch && std::u16string_view(param) == u"-") {
    // "--": the end of the switches. A switch still waiting for its value
    // gets none.
    if (valueExpected_) {
      rec_.error = 1;
      return;
    }
    switchesEnded_ = true;
  } else if (isSwitch) {
    if (valueExpected_) {
      rec_.error = 1;
      return;
    }
    const SwitchRow* found = nullptr;
    for (const auto& row : kSwitches) {
      if (FirstTwoAgree(row.name, param)) {
        found = &row;
        break;
      }
    }
    if (!found) {
      rec_.error = 1;
      return;
    }
    rec_.currentSwitch = found->type;
    if (found->takesValue) {
      valueExpected_ = true;
      if (isLast) {
        rec_.error = 1;
        return;
      }
    } else {
      valueExpected_ = false;
      SetSwitch(found->type, nullptr, false);
    }
  } else if (valueExpected_) {
    valueExpected_ = false;
    SetSwitch(rec_.currentSwitch, param, false);
  } else if (rec_.currentSwitch == kSwitchFile) {
    SetSwitch(kSwitchFile, param, true);
  } else {
    rec_.error = 1;
  }
  if (isLast) Validate();
}

void CCmdLine::Validate() {
  if (!rec_.switchGiven) SetSwitch(rec_.defaultSwitch, nullptr, false);
  if (rec_.error) {
    Reset();
    rec_.error = 1;
    return;
  }
  if (rec_.h) {
    Reset();
    rec_.h = 1;
    return;
  }
  const auto& r = rec_;
  const bool files = r.filesGiven != 0;
  const bool rejected = (files && r.c) || (r.f + r.a + r.t >= 2) || (r.c && r.l) || (r.p && r.x) ||
                        (r.k && !r.c && !files) || (r.l && !files) || (r.p && !r.c && !files) ||
                        (r.x && !r.c && !files);
  if (rejected) {
    Reset();
    rec_.error = 1;
  }
}

void CCmdLine::ParseArguments(const std::vector<std::u16string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool isSwitch = !switchesEnded_ && !a.empty() && a[0] == u'-';
    ParseParam(isSwitch ? a.c_str() + 1 : a.c_str(), isSwitch, i + 1 == args.size());
  }
  // A fault stops the parse where it stands, and what came before it would
  // still be acted on (-u removing the integrations, -r the settings) after
  // the usage box: a line that is not understood keeps only its error, and
  // -h, which wins wherever it stands among the switches before the fault.
  if (rec_.error) {
    const uint8_t help = rec_.h;
    Reset();
    rec_.error = 1;
    rec_.h = help;
  }
}

bool CCmdLine::Assign(const void* bytes, size_t size) {
  if (!bytes || size != sizeof rec_) return false;
  std::memcpy(&rec_, bytes, sizeof rec_);
  // Never trust a count or an unterminated slot from outside this process.
  rec_.fileCount = std::clamp<int32_t>(rec_.fileCount, 0, kCmdLineMaxFiles);
  for (auto& slot : rec_.files) slot[kCmdLinePathUnits - 1] = 0;
  valueExpected_ = false;
  switchesEnded_ = false;
  return true;
}

std::u16string CCmdLine::File(int index) const {
  if (index < 0 || index >= rec_.fileCount) return {};
  return std::u16string(rec_.files[index]);
}

namespace {

void Print(FILE* stream, int stringId) {
  const std::u16string text = LoadLanguageString(stringId);
  if (text.empty()) return;
  std::fputs((plat::U16ToUtf8(text) + "\n").c_str(), stream);
  std::fflush(stream);
}

// Started from a terminal, the reader says it there as well, as programs run
// from one do (the box alone may open behind the terminal).
void PrintOnTerminal(int fd, FILE* stream, int stringId) {
  if (isatty(fd)) Print(stream, stringId);
}

}  // namespace

void CCmdLine::PrintUsageError() const { Print(stderr, kStrUsageError); }

void CCmdLine::ShowUsageError() const {
  PrintOnTerminal(STDERR_FILENO, stderr, kStrUsageError);
  Prompter().Show(CPrompt::String(kStrUsageError, plat::MB_OK | plat::MB_ICONERROR));
}

void CCmdLine::ShowHelp() const {
  PrintOnTerminal(STDOUT_FILENO, stdout, kStrUsageHelp);
  Prompter().Show(CPrompt::String(kStrUsageHelp, plat::MB_OK | plat::MB_ICONINFORMATION));
}
