#include "plugins/skype/announcer.h"

#include <tinyxml.h>

#include "platform/text.h"
#include "reader/core/xml_config.h"

namespace callumo {

std::u16string FillTemplate(const std::u16string& text, const std::u16string& user,
                            const std::u16string& body, const std::u16string& file) {
  static constexpr struct {
    std::u16string_view name;
    int which;
  } kPlaceholders[] = {{u"%user", 0}, {u"%body", 1}, {u"%file", 2}};
  std::u16string out;
  out.reserve(text.size() + body.size());
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == u'%') {
      for (const auto& p : kPlaceholders) {
        if (text.compare(i, p.name.size(), p.name) != 0) continue;
        out += p.which == 0 ? user : p.which == 1 ? body : file;
        i += p.name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

bool IsXmlBody(const std::u16string& text) {
  if (text.empty() || text[0] != u'<') return false;
  const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + plat::U16ToUtf8(text);
  TiXmlDocument doc;
  XmlConfig::ParseWithCodePage(doc, document);
  // The parser takes "<" and a non-name ("<3 you") for an unknown node
  // without an error: only a document with an element is structured.
  return !doc.Error() && doc.RootElement() != nullptr;
}

std::u16string GetUserDisplayName(const MessengerUser& user) {
  if (!user.displayName.empty()) return user.displayName;
  if (!user.fullName.empty()) return user.fullName;
  return user.handle;
}

CSkypeAnnouncer::CSkypeAnnouncer(ConfigStore& config, SpeechQueue& queue, CallRegistry& calls,
                                 HostCalls& host, ForegroundTitle foreground,
                                 std::function<std::u16string()> signedInUser)
    : config_(config),
      queue_(queue),
      calls_(calls),
      host_(host),
      foreground_(std::move(foreground)),
      signedInUser_(std::move(signedInUser)) {
  // Quiet mode belongs to the calls: none left, none begins, whatever is on its way.
  queue_.AllowQuietWhile([&calls] { return !calls.Empty(); });
}

void CSkypeAnnouncer::Announce(const SkypeConfig& c, int row, const std::u16string& user,
                               const std::u16string& body, const std::u16string& file) {
  const EventRowState& r = c.rows[size_t(row)];
  if (!r.on) return;
  queue_.QueueSpeech(FillTemplate(r.text, user, body, file));
}

void CSkypeAnnouncer::OnConnectionStatus(int32_t status) {
  if (ignoreNextConnectionStatus_) {
    ignoreNextConnectionStatus_ = false;
    return;
  }
  const auto c = config_.Get();
  if (AwayOnlyBlocks(*c)) return;
  if (status >= 0 && status <= 3) Announce(*c, kRowConnectionFirst + status);
}

void CSkypeAnnouncer::OnUserStatus(int32_t status) {
  // The first report is the status the client had already: kept, so that
  // away-only mode knows it, but not announced.
  if (ignoreNextUserStatus_) {
    ignoreNextUserStatus_ = false;
    ownStatus_ = status;
    return;
  }
  ownStatus_ = status;
  const auto c = config_.Get();
  if (c->settings.awayOnly) return;
  static constexpr int kRows[] = {19, 18, 20, 21, 22, 23, 24, 25};
  if (status >= 0 && status <= 7) Announce(*c, kRows[status]);
}

void CSkypeAnnouncer::OnOnlineStatus(const MessengerUser& user, int32_t status) {
  const auto c = config_.Get();
  if (AwayOnlyBlocks(*c)) return;
  if (signedInUser_ && user.handle == signedInUser_()) return;
  static constexpr int kRows[] = {kRowContactOffline, kRowContactOnline,       kRowContactAway,
                                  kRowContactOffline, kRowContactDoNotDisturb, kRowContactSkypeOut,
                                  kRowContactSkypeMe};
  if (status >= 0 && status <= 6) Announce(*c, kRows[status], GetUserDisplayName(user));
}

void CSkypeAnnouncer::OnFileTransferStatus(const FileTransferInfo& transfer, int32_t status) {
  const auto c = config_.Get();
  if (AwayOnlyBlocks(*c)) return;
  int row = -1;
  if (status >= 0 && status <= 3)
    row = kRowTransferFirst + status;
  else if (status >= 5 && status <= 9)
    row = kRowTransferFirst + status - 1;
  if (row >= 0) Announce(*c, row, transfer.partnerDisplayName, {}, transfer.fileName);
}

void CSkypeAnnouncer::OnMessageStatus(const ChatMessage& message, int32_t status) {
  const auto c = config_.Get();
  if (AwayOnlyBlocks(*c)) return;
  // Each message is counted in at its sending or receiving and out at its
  // sent or read; only a message not counted in is taken at its second step.
  bool incoming = false, take = false;
  auto in = [&take](int32_t& counter) {
    if (counter == kCounterUnset) counter = 0;
    ++counter;
    take = true;
  };
  auto out = [&take](int32_t& counter) {
    if (counter == kCounterUnset) return;
    if (--counter < 0) {
      counter = 0;
      take = true;
    }
  };
  switch (status) {
    case 0:
      in(sent_);
      break;
    case 1:
      out(sent_);
      break;
    case 2:
      in(received_);
      incoming = true;
      break;
    case 3:
      out(received_);
      incoming = true;
      break;
    default:
      return;
  }
  if (!take || !host_.CanSpeak()) return;
  const int row = incoming ? kRowMessageReceived : kRowMessageSent;
  if (!c->rows[size_t(row)].on) return;
  const std::u16string& body = message.body;
  if (message.type == -1 || body.empty() || IsXmlBody(body)) return;
  if (!incoming) {
    if (c->settings.shortMode)
      queue_.QueueSpeech(body);
    else
      Announce(*c, row, {}, body);
    return;
  }
  const std::u16string name = GetUserDisplayName(message.sender);
  std::u16string title;
  if (c->settings.shortMode && foreground_ && foreground_(&title) &&
      title.find(name) != std::u16string::npos && title.find(u"Skype") != std::u16string::npos) {
    queue_.QueueSpeech(body);
    return;
  }
  Announce(*c, row, name, body);
}

void CSkypeAnnouncer::OnCallStatus(const CallInfo& call, int32_t status) {
  using Lane = SpeechQueue::Lane;
  const std::u16string name = call.partnerDisplayName.empty() ? call.partnerHandle : call.partnerDisplayName;
  switch (status) {
    case kCallRouting:
      // Seen only for the calls the user places (as many as calls followed).
      if (outgoingCalls_.size() < kMaxCalls) outgoingCalls_.insert(call.id);
      return;
    case kCallRinging: {
      const bool outgoing = outgoingCalls_.erase(call.id) > 0;
      if (outgoing) {
        if (calls_.AddRinging(call.id, name, true)) queue_.QueueQuietMode(true, Lane::kCalls);
        return;
      }
      const auto c = config_.Get();
      if (!c->rows[kRowCallRinging].on) return;
      // A call already known (reported ringing again) is announced once.
      if (!calls_.AddRinging(call.id, name)) return;
      // The first switch on stops the reader's own speech; the switch off
      // lets this announcement through; the last keeps the reader quiet for
      // the rest of the call.
      queue_.QueueQuietMode(true, Lane::kCalls);
      queue_.QueueQuietMode(false, Lane::kCalls);
      queue_.QueueSpeech(FillTemplate(c->rows[kRowCallRinging].text, name, {}, {}), Lane::kCalls);
      queue_.QueueQuietMode(true, Lane::kCalls);
      host_.Timer(kTimerCall, kTimerCallMs);
      return;
    }
    case kCallInProgress:
      calls_.SetState(call.id, CallRegistry::kInProgress);
      if (!calls_.HasRinging()) host_.Timer(kTimerCall, 0);
      return;
    case kCallFinished:
    case kCallMissed:
    case kCallRefused:
    case kCallCancelled:
      outgoingCalls_.erase(call.id);
      calls_.Remove(call.id);
      if (!calls_.HasRinging()) host_.Timer(kTimerCall, 0);
      // Quiet mode lasts while any call rings or goes on.
      if (calls_.Empty()) queue_.QueueQuietMode(false, Lane::kCalls);
      return;
    default:
      return;
  }
}

void CSkypeAnnouncer::RepeatCallAnnouncement() {
  using Lane = SpeechQueue::Lane;
  std::u16string name;
  if (!calls_.NextRingingName(&name)) {
    host_.Timer(kTimerCall, 0);
    return;
  }
  if (host_.IsSpeaking()) return;
  const auto c = config_.Get();
  queue_.QueueQuietMode(false, Lane::kCalls);
  queue_.QueueSpeech(FillTemplate(c->rows[kRowCallRinging].text, name, {}, {}), Lane::kCalls);
  queue_.QueueQuietMode(true, Lane::kCalls);
}

void CSkypeAnnouncer::EndAllCalls() {
  // Forgotten first: a switch on its way then finds no call to be quiet for.
  calls_.Clear();
  host_.Timer(kTimerCall, 0);
  queue_.EndQuietMode();
}

}  // namespace callumo
