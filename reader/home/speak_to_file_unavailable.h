// What the main dialog speaks into sound files with when the program gives
// it no road: it says honestly that it cannot do it.
#pragma once

#include "reader/speech/tofile/speak_to_file_road.h"

class CSpeakToFileUnavailable : public ISpeakToFileRoad {
 public:
  // Tells the user (through the prompter) that speech cannot be saved yet.
  void AddFileTask(const std::u16string& name, const std::u16string& text, const std::u16string& title,
                   bool alwaysAsk) override;
  void ShowMonitor() override {}
  void HideMonitor() override {}
  void CopySettingsToMemory(XmlConfig&, XmlConfig&) override {}
  void Shutdown() override {}
};
