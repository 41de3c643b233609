// The announcements: each messenger event becomes at most one text of its
// row's template, or nothing, by the row's switch, the away-only switch and
// the own status; calls also put the reader into quiet mode while they ring
// or last. Texts and quiet-mode switches go through the speech queue so
// they keep their order.
//
// Every handler runs on the connection thread but RepeatCallAnnouncement,
// which runs on the host's plug-in thread (timer 525).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "plugins/skype/event_table.h"
#include "plugins/skype/host_calls.h"
#include "plugins/skype/messenger_client.h"
#include "plugins/skype/speech_queue.h"

namespace callumo {

// Replaces %user, %body and %file in one pass over the template: a value
// that holds a placeholder itself is kept as written.
std::u16string FillTemplate(const std::u16string& text, const std::u16string& user,
                            const std::u16string& body, const std::u16string& file);

// True when `text` begins with "<" and parses as an XML document with an element.
bool IsXmlBody(const std::u16string& text);

// DisplayName, else FullName, else Handle.
std::u16string GetUserDisplayName(const MessengerUser& user);

// The title of the window in front, or false when there is none to read.
using ForegroundTitle = std::function<bool(std::u16string* title)>;

// The marker of a message counter that has seen no message yet.
constexpr int32_t kCounterUnset = -1000;

class CSkypeAnnouncer : public MessengerEvents {
 public:
  CSkypeAnnouncer(ConfigStore& config, SpeechQueue& queue, CallRegistry& calls, HostCalls& host,
                  ForegroundTitle foreground, std::function<std::u16string()> signedInUser);

  void OnAttachmentStatus(int32_t) override {}
  void OnConnectionStatus(int32_t status) override;
  void OnUserStatus(int32_t status) override;
  void OnOnlineStatus(const MessengerUser& user, int32_t status) override;
  void OnCallStatus(const CallInfo& call, int32_t status) override;
  void OnMessageStatus(const ChatMessage& message, int32_t status) override;
  void OnFileTransferStatus(const FileTransferInfo& transfer, int32_t status) override;

  // The tick of timer 525.
  void RepeatCallAnnouncement();
  // The calls are forgotten, the repeat stopped and quiet mode left: the
  // client detached or closed, or the plug-in stops.
  void EndAllCalls();

  int32_t OwnStatus() const { return ownStatus_; }
  int32_t SentCounter() const { return sent_; }
  int32_t ReceivedCounter() const { return received_; }

 private:
  bool AwayOnlyBlocks(const SkypeConfig& c) const { return c.settings.awayOnly && ownStatus_ != 2; }
  // Row `row`'s template filled, queued when the row is on.
  void Announce(const SkypeConfig& c, int row, const std::u16string& user = {},
                const std::u16string& body = {}, const std::u16string& file = {});

  ConfigStore& config_;
  SpeechQueue& queue_;
  CallRegistry& calls_;
  HostCalls& host_;
  ForegroundTitle foreground_;
  std::function<std::u16string()> signedInUser_;

  int32_t ownStatus_ = 0;
  bool ignoreNextConnectionStatus_ = true;
  bool ignoreNextUserStatus_ = true;
  int32_t sent_ = kCounterUnset, received_ = kCounterUnset;
  std::set<int32_t> outgoingCalls_;  // calls the user places, from their routing on
};

}  // namespace callumo
