/*
 * Turns typed requests into calls of the host's callbacks. Settings pass through Command as a key
 * and a value pointer; 64-bit numbers travel as text, and vectors are spread over a count key and
 * numbered element keys. The timer methods share a table of armed ids under timersLock_, so that
 * arming an armed id cancels it first. Popups are put together as markup and sent through Command
 * as well.
 */
#include "plugins/clock/host_api.h"

#include "platform/text.h"
#include "plugins/clock/text_utils.h"
#include "reader/sources/plugin_text.h"

namespace chronotal {

namespace {

constexpr char16_t kSizeSuffix[] = u"_size";
constexpr char16_t kElementSuffix[] = u"_e";

// The key of one element: name "list" and index 3 give "list_e3".
std::u16string Element(const std::u16string& name, int index) {
  return name + kElementSuffix + IntToText(index);
}

// Reads a vector with `read` for each element: false when the count is
// missing or negative; a missing element ends the vector there.
template <class T, class ReadOne>
bool ReadVector(HostApiClient& host, const std::u16string& name, std::vector<T>& out, ReadOne read) {
  int count = 0;
  if (!host.ReadInt(name + kSizeSuffix, count) || count < 0) return false;
  // Cleared only once the count is accepted, so a failed read leaves the caller's vector as it
  // was.
  out.clear();
  for (int i = 0; i < count; ++i) {
    T value{};
    // With a count of 5 and element 2 missing, the result holds elements 0 and 1 and the read
    // still succeeds.
    if (!read(Element(name, i), value)) break;
    out.push_back(value);
  }
  return true;
}

}  // namespace

int HostApiClient::Command(int code, void* first, void* second) {
  // The slot is followed at each call, so a callback the host writes after construction is found.
  // Without one the answer is 0, which the reading methods take as failure.
  PluginCommandW command = slots_.pluginCommand ? *slots_.pluginCommand : nullptr;
  return command ? command(number_, code, first, second) : 0;
}

bool HostApiClient::Speak(const std::u16string& text) {
  if (text.empty()) return false;
  PluginTtsCommandW tts = slots_.ttsCommand ? *slots_.ttsCommand : nullptr;
  return tts && tts(number_, TTS_CMD_SPEAK, const_cast<char16_t*>(text.c_str())) == 1;
}

bool HostApiClient::ReadInt(const std::u16string& key, int& out) {
  // The host writes into a local copy, so a refused read leaves out unchanged.
  int value = out;
  if (Command(PLUGIN_CMD_GET_INT, const_cast<char16_t*>(key.c_str()), &value) <= 0) return false;
  out = value;
  return true;
}

int HostApiClient::WriteInt(const std::u16string& key, int value) {
  return Command(PLUGIN_CMD_SET_INT, const_cast<char16_t*>(key.c_str()), &value);
}

bool HostApiClient::ReadBool(const std::u16string& key, bool& out) {
  int value = 0;
  if (Command(PLUGIN_CMD_GET_INT, const_cast<char16_t*>(key.c_str()), &value) <= 0) return false;
  // Any non-zero number reads as true, though WriteBool stores 1.
  out = value != 0;
  return true;
}

int HostApiClient::WriteBool(const std::u16string& key, bool value) { return WriteInt(key, value ? 1 : 0); }

bool HostApiClient::ReadText(const std::u16string& key, std::u16string& out) {
  return ReadPluginText([this](int code, void* a, void* b) { return Command(code, a, b); }, key.c_str(),
                        &out);
}

int HostApiClient::WriteText(const std::u16string& key, const std::u16string& value) {
  return Command(PLUGIN_CMD_SET_STRING, const_cast<char16_t*>(key.c_str()),
                 const_cast<char16_t*>(value.c_str()));
}

bool HostApiClient::ReadInt64(const std::u16string& key, int64_t& out) {
  std::u16string text;
  if (!ReadText(key, text)) return false;
  out = TextToInt64(std::u16string_view(text));
  return true;
}

void HostApiClient::WriteInt64(const std::u16string& key, int64_t value) {
  WriteText(key, Int64ToText(value));
}

// Name "title" and tag "en" give the key "title_en". Storing the default on a miss means the
// setting exists from then on, so a later call with another default still gets the first one,
// provided the host kept it.
void HostApiClient::ReadLanguageText(const std::u16string& tag, const std::u16string& name,
                                     std::u16string& out, const std::u16string& defaultValue) {
  const std::u16string key = name + u"_" + tag;
  if (ReadText(key, out)) return;
  WriteText(key, defaultValue);
  out = defaultValue;
}

void HostApiClient::WriteLanguageText(const std::u16string& tag, const std::u16string& name,
                                      const std::u16string& value) {
  WriteText(name + u"_" + tag, value);
}

bool HostApiClient::RemoveSetting(const std::u16string& key) {
  return Command(PLUGIN_CMD_REMOVE_VALUE, const_cast<char16_t*>(key.c_str()), nullptr) == 1;
}

uint16_t HostApiClient::GetLanguage() { return uint16_t(Command(PLUGIN_CMD_GET_LANGUAGE, nullptr, nullptr)); }

bool HostApiClient::ReadTextVector(const std::u16string& name, std::vector<std::u16string>& out) {
  return ReadVector(*this, name, out,
                    [this](const std::u16string& k, std::u16string& v) { return ReadText(k, v); });
}

bool HostApiClient::ReadInt64Vector(const std::u16string& name, std::vector<int64_t>& out) {
  return ReadVector(*this, name, out,
                    [this](const std::u16string& k, int64_t& v) { return ReadInt64(k, v); });
}

bool HostApiClient::ReadIntVector(const std::u16string& name, std::vector<int>& out) {
  return ReadVector(*this, name, out, [this](const std::u16string& k, int& v) { return ReadInt(k, v); });
}

void HostApiClient::EraseVectorSetting(const std::u16string& name) {
  int count = 0;
  // Without a readable count a zero one is written; the loop then has nothing to do and the last
  // call removes the count again.
  if (!ReadInt(name + kSizeSuffix, count)) {
    WriteInt(name + kSizeSuffix, 0);
    count = 0;
  }
  // Elements go from the last to the first and the count goes last, because the count is what
  // tells which element keys exist: 3 removes elements 2, 1 and 0.
  for (int i = count - 1; i >= 0; --i) RemoveSetting(Element(name, i));
  RemoveSetting(name + kSizeSuffix);
}

bool HostApiClient::RegisterAction(int actionId, const std::u16string& caption, const PluginHotKey* hotKey) {
  PluginRegisterActionW reg = slots_.registerAction ? *slots_.registerAction : nullptr;
  if (!reg) return false;
  // Only the answer that the key is taken leads to a second try, and only if a key was given; any
  // other refusal is final.
  const int first = reg(number_, caption.c_str(), actionId, hotKey);
  if (first == REGISTER_ACTION_DONE) return true;
  // A key the host refused: the action without it. (A host that had taken
  // the first call answers the second as already registered.)
  if (hotKey && first == REGISTER_ACTION_KEY_TAKEN)
    return reg(number_, caption.c_str(), actionId, nullptr) == REGISTER_ACTION_DONE;
  return false;
}

// A null duration cancels the timer. This takes no lock itself: both callers already hold
// timersLock_, and locking it again would deadlock.
void HostApiClient::SetTimer(int id, const int* milliseconds) {
  int timerId = id;
  Command(PLUGIN_CMD_TIMER, &timerId, const_cast<int*>(milliseconds));
}

void HostApiClient::CancelTimer(int id) {
  std::lock_guard<std::mutex> hold(timersLock_);
  auto it = timers_.find(id);
  // An id never armed, or already cancelled, causes no call to the host.
  if (it == timers_.end() || !it->second) return;
  SetTimer(id, nullptr);
  it->second = false;
}

void HostApiClient::ArmTimerSeconds(int id, int64_t seconds) {
  // Limiting comes before the multiplication: 86,400 seconds give 86,400,000 ms, which fits both
  // the uint32_t and the int it becomes later. A request for 200,000 seconds thus fires after one
  // day, and the caller has to arm the rest.
  if (seconds > kMaxTimerSeconds) seconds = kMaxTimerSeconds;
  if (seconds < 0) seconds = 0;
  ArmTimerMs(id, uint32_t(seconds * 1000));
}

void HostApiClient::ArmTimerMs(int id, uint32_t milliseconds) {
  std::lock_guard<std::mutex> hold(timersLock_);
  // Indexing adds an unknown id as false, so a first arming cancels nothing.
  if (timers_[id]) SetTimer(id, nullptr);
  const int ms = int(milliseconds);
  SetTimer(id, &ms);
  // The flag changes only here and in CancelTimer; an expiry by itself leaves the id marked as
  // armed.
  timers_[id] = true;
}

bool HostApiClient::IsTimerArmed(int id) {
  std::lock_guard<std::mutex> hold(timersLock_);
  auto it = timers_.find(id);
  return it != timers_.end() && it->second;
}

std::u16string HostApiClient::BuildPopupMarkup(const Popup& p) const {
  const std::u16string q = u"\"";
  // Ends the element as well as adding the click id, so it must come after every other attribute:
  // id 7 gives OnClickId="7" and the closing slash, -1 the closing slash alone.
  auto clickPart = [&q](int id) {
    return id == -1 ? std::u16string(u" />") : u" OnClickId=" + q + IntToText(id) + q + u" />";
  };
  std::u16string m = u"<CAPTION text=" + q + displayName_ + q + u"/>";
  m += u"<TITLE text=" + q + plat::EscapeMarkup(p.title) + q;
  if (p.titleClosesOnClick) m += u" CloseOnClick=" + q + u"1" + q;
  m += clickPart(p.titleClickId);
  if (!p.content.empty()) {
    m += u"<CONTENT text=" + q + plat::EscapeMarkup(p.content) + q;
    if (p.contentClosesOnClick) m += u" CloseOnClick=" + q + u"1" + q;
    m += clickPart(p.contentClickId);
  }
  if (!p.readText.empty())
    m += u"<READ_TEXT text=" + q + plat::EscapeMarkup(p.readText) + q + u" replayButton=" + q +
         (p.replayButton ? u"1" : u"0") + q + u" />";
  if (p.closeId != -1) m += u"<EVENT OnCloseId=" + q + IntToText(p.closeId) + q + u"/>";
  if (p.pinned) m += u"<PIN pushed=" + q + u"1" + q + u"/>";
  return m;
}

bool HostApiClient::ShowPopup(const Popup& popup) {
  // Command takes a non-const pointer, so the markup is kept in a local string that lives until
  // the call returns.
  std::u16string markup = BuildPopupMarkup(popup);
  return Command(PLUGIN_CMD_SHOW_POPUP, markup.data(), nullptr) == 1;
}

}  // namespace chronotal
