/*
 * Carries the dialog's values between the plug-in's configuration and plain fields that a window
 * can read and write. Open loads the fields, Differs compares them with the current settings, and
 * Apply writes them back as a whole new configuration. Open has to run first: before it the
 * switches are false and there are no rows, so Apply would turn all three switches off.
 */
#include "plugins/skype/config_model.h"

#include "plugins/skype/callumo_app.h"
#include "plugins/skype/skype_texts.h"

namespace callumo {

// The two flags in each result are startClientEnabled, then connectEnabled. An empty result tells
// RefreshLinkStatus to leave the present texts and states alone.
std::optional<LinkStatusDisplay> DisplayOf(int32_t status) {
  switch (status) {
    case LINK_CONNECTED:
      return LinkStatusDisplay{kStrConnected, kStrCheck, true, false};
    case LINK_PENDING:
      return LinkStatusDisplay{kStrPending, kStrCheck, false, false};
    case LINK_REFUSED:
      return LinkStatusDisplay{kStrRefused, kStrConnect, false, true};
    case LINK_NOT_AVAILABLE:
    case LINK_CLIENT_OFF:
      return LinkStatusDisplay{kStrClientOff, kStrStartClient, false, true};
    case LINK_NO_SDK:
      // Without the messenger's library a connect cannot do anything.
      return LinkStatusDisplay{kStrNoLibrary, kStrConnect, false, false};
    case LINK_OLD_CLIENT:
      return LinkStatusDisplay{kStrOldClient, kStrConnect, false, false};
    case LINK_WAITING:
      return LinkStatusDisplay{kStrWaiting, kStrCheck, false, false};
    default:
      return std::nullopt;
  }
}

ConfigDialogModel::ConfigDialogModel(CCallumoApp& app) : app_(app), language_(app.Language()) {}

void ConfigDialogModel::Open() {
  const auto c = app_.Config().Get();
  startClient = c->settings.startClient != 0;
  awayOnly = c->settings.awayOnly != 0;
  shortMode = c->settings.shortMode != 0;
  FillEventList(false);
}

void ConfigDialogModel::FillEventList(bool restoreDefaults) {
  // Must precede the Get below, or the rows would be filled from the templates as they were before
  // the reset.
  if (restoreDefaults) app_.RestoreDefaultTemplates();
  RefreshLinkStatus();
  columnFunction = Text(kStrFunction, language_);
  columnFormat = Text(kStrFormat, language_);
  const auto c = app_.Config().Get();
  // Drops row edits that were not applied; the three switches keep theirs.
  rows.assign(kEventRows, Row{});
  for (int i = 0; i < kEventRows; ++i) {
    rows[size_t(i)].description = Text(kSkypeEventTable[size_t(i)].descriptionId, language_);
    rows[size_t(i)].text = c->rows[size_t(i)].text;
    rows[size_t(i)].on = c->rows[size_t(i)].on != 0;
  }
}

void ConfigDialogModel::RefreshLinkStatus() {
  CSkypeConThread* connection = app_.Connection();
  if (!connection) return;
  const std::optional<LinkStatusDisplay> d = DisplayOf(connection->LinkStatus());
  if (!d) return;
  statusText = Text(d->statusTextId, language_);
  buttonText = Text(d->buttonTextId, language_);
  startClientEnabled = d->startClientEnabled;
  connectEnabled = d->connectEnabled;
  connectNote = connection->LinkStatus() == LINK_NO_SDK ? Text(kStrNotOnThisSystem, language_) : u"";
}

void ConfigDialogModel::Apply() {
  // Starts from a full copy, so whatever the dialog does not show keeps its value.
  SkypeConfig c = *app_.Config().Get();
  c.settings.startClient = startClient ? 1 : 0;
  c.settings.awayOnly = awayOnly ? 1 : 0;
  c.settings.shortMode = shortMode ? 1 : 0;
  for (size_t i = 0; i < rows.size() && i < c.rows.size(); ++i) {
    c.rows[i].on = rows[i].on ? 1 : 0;
    c.rows[i].text = rows[i].text;
  }
  app_.Config().Set(std::move(c));
}

// Stored flags are compared as on or off: a stored 2 with the box checked is no difference,
// although Apply would write 1.
bool ConfigDialogModel::Differs() const {
  const auto c = app_.Config().Get();
  if ((c->settings.startClient != 0) != startClient || (c->settings.awayOnly != 0) != awayOnly ||
      (c->settings.shortMode != 0) != shortMode)
    return true;
  for (size_t i = 0; i < rows.size() && i < c->rows.size(); ++i)
    if ((c->rows[i].on != 0) != rows[i].on || c->rows[i].text != rows[i].text) return true;
  return false;
}

std::u16string ConfigDialogModel::DefaultSettingsMessage() const { return DefaultsRestoredText(language_); }

void ConfigDialogModel::Connect() {
  // Only queues the work on the connection thread; the outcome shows later in the link status.
  if (CSkypeConThread* connection = app_.Connection()) connection->PostConnect(true);
}

}  // namespace callumo
