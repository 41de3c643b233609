/*
 * Turns the host's plug-in events into the running state of the messenger plug-in. Init loads the
 * settings, starts the connection thread and sets the timers; destroy ends them and saves the
 * settings. In between, each timer event goes to the part it drives: connecting, repeating a call
 * announcement, reconnecting or draining speech. The connection thread calls back into the
 * announcer and the status listener, so both are in place before it starts.
 */
#include "plugins/skype/callumo_app.h"

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/skype/skype_texts.h"

namespace callumo {
CCallumoApp::CCallumoApp(HostCalls& host, MessengerClientFactory factory, ForegroundTitle foreground)
    : host_(host),
      factory_(std::move(factory)),
      queue_(host),
      reconnect_(host),
      announcer_(config_, queue_, calls_, host, std::move(foreground), [this] {
        // Looked up at each call: connection_ is null before a start and again after a stop, which
        // gives an empty handle.
        CSkypeConThread* c = connection_.get();
        return c ? c->UserHandle() : std::u16string();
      }) {}

// announcer_ is declared after connection_ and so destroyed before it; the thread that calls it
// must have ended by then.
CCallumoApp::~CCallumoApp() {
  // A host that never sent PLUGIN_DESTROY still gets the thread joined.
  if (connection_) connection_->Stop();
}

void CCallumoApp::OnEvent(int pluginId, intptr_t param, int event) {
  switch (event) {
    case PLUGIN_INIT: {
      const uint16_t language = host_.Language();
      // A language of 0 keeps the one already set, at first 1033. StartPlugin loads the settings
      // in it, so it comes first.
      if (language) SetLanguage(language);
      StartPlugin(pluginId);
      if (registerAction_)
        registerAction_(pluginId, Text(kStrConfigAction, Language()).c_str(), kSettingsAction, nullptr);
      return;
    }
    case PLUGIN_DESTROY:
      StopPlugin();
      return;
    case PLUGIN_CONFIG:
      if (!dialogs_) {
        plat::LogWarning(kLog, "the configuration cannot be shown: no windows here");
        return;
      }
      if (dialogs_->Run(*this, param)) SaveSettings();
      return;
    case kTimerAttach:
      if (connection_) connection_->PostConnect(true);
      host_.Timer(kTimerAttach, 0);
      return;
    case kTimerCall:
      announcer_.RepeatCallAnnouncement();
      return;
    case kTimerReconnect:
      reconnect_.Tick();
      return;
    case kTimerSpeech:
      queue_.DrainSpeechQueue();
      return;
    default:
      return;
  }
}

void CCallumoApp::StartPlugin(int) {
  if (started_) return;
  started_ = true;
  // The settings come first, so that the first events find them.
  config_.Set(LoadSkypeSettings(host_, Language()));
  connection_ = std::make_unique<CSkypeConThread>(factory_, &announcer_, &reconnect_,
                                                  [this] { announcer_.EndAllCalls(); });
  int32_t told = 0;
  // Read before Start, as the thread's first status may already be LINK_NO_SDK.
  unavailableTold_.store(host_.GetInt(kUnavailableToldKey, &told) && told == 1);
  connection_->SetStatusListener([this](SkypeLinkStatus status) {
    if (status == LINK_NO_SDK) TellUnavailableOnce();
  });
  connection_->Start();
  reconnect_.SetThread(connection_.get());
  reconnect_.Arm();
  if (config_.Get()->settings.startClient == 1) host_.Timer(kTimerAttach, kTimerAttachMs);
}

void CCallumoApp::StopPlugin() {
  if (!started_) return;
  started_ = false;
  // The timer lets go of the connection before it is destroyed. Stop comes before reset because
  // the connection thread reads connection_ for the user's handle.
  reconnect_.SetThread(nullptr);
  reconnect_.Disarm();
  if (connection_) connection_->Stop();
  connection_.reset();
  // Nothing of a call outlives the plug-in: no quiet mode, no repeat.
  queue_.Clear();
  announcer_.EndAllCalls();
  SaveSettings();
}

void CCallumoApp::TellUnavailableOnce() {
  // exchange returns the old value: the first call gets false and goes on, later ones get true and
  // leave, whichever thread they run on.
  if (unavailableTold_.exchange(true)) return;
  const uint16_t language = Language();
  const std::u16string title = Text(kStrNotOnThisSystem, language);
  const std::u16string markup = u"<CAPTION text=\"Skype\"/><TITLE text=\"" + plat::EscapeMarkup(title) +
                                u"\"/><CONTENT text=\"" +
                                plat::EscapeMarkup(Text(kStrNothingToAnnounce, language)) +
                                u"\"/><READ_TEXT text=\"" + plat::EscapeMarkup(title) + u"\"/>";
  host_.Command(PLUGIN_CMD_SHOW_POPUP, const_cast<char16_t*>(markup.c_str()), nullptr);
  host_.SetInt(kUnavailableToldKey, 1);
  plat::LogInfo(kLog, "the messenger is not available on this system; the user was told");
}

void CCallumoApp::SaveSettings() { SaveSkypeSettings(host_, *config_.Get()); }

void CCallumoApp::RestoreDefaultTemplates() {
  SkypeConfig c = *config_.Get();
  c.settings.language = Language();
  RestoreDefaultRows(c);
  config_.Set(c);
  SaveSettings();
}

}  // namespace callumo
