// What the configuration dialog shows and changes, without its windows: the
// 30 event rows (description, template, announced), the three switches, and
// the link status shown as a text, a button text and which controls are
// enabled. Apply writes the settings back as one new snapshot; Cancel leaves
// them as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/skype/connection.h"
#include "plugins/skype/event_table.h"

namespace callumo {

class CCallumoApp;

// How a link status is shown; nothing changes for LINK_NONE and unknown values.
struct LinkStatusDisplay {
  int statusTextId;
  int buttonTextId;
  bool startClientEnabled;  // check box 2011
  bool connectEnabled;      // button 2010
};
std::optional<LinkStatusDisplay> DisplayOf(int32_t status);

class ConfigDialogModel {
 public:
  struct Row {
    std::u16string description, text;
    bool on = false;
  };

  explicit ConfigDialogModel(CCallumoApp& app);

  // Initialisation: the switches from the settings, then the list.
  void Open();
  // The list from the settings; with `restoreDefaults` the rows' defaults
  // first (saved at once).
  void FillEventList(bool restoreDefaults);
  // The link status into the texts and states below.
  void RefreshLinkStatus();
  // The settings from the dialog's values (not saved: OK's caller saves).
  void Apply();
  // Whether the dialog's values differ from the settings: what Apply would
  // change (the Apply button is enabled only then).
  bool Differs() const;
  // "Default settings": the message to show; then the rows' defaults.
  std::u16string DefaultSettingsMessage() const;
  void RestoreDefaults() { FillEventList(true); }
  // The connect button: start the client and connect.
  void Connect();

  uint16_t Language() const { return language_; }
  std::vector<Row> rows;
  bool startClient = false, awayOnly = false, shortMode = false;
  std::u16string statusText, buttonText;
  bool startClientEnabled = true, connectEnabled = false;
  // Said beside a connect button that cannot work here; empty otherwise.
  std::u16string connectNote;
  std::u16string columnFunction, columnFormat;

 private:
  CCallumoApp& app_;
  uint16_t language_;
};

}  // namespace callumo
