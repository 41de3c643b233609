// The road of a text into sound files, as the main dialog takes it: the
// speak-to-file tasks and their monitor implement this interface
// (CSpeakToFileRoad, which the reader program gives the dialog).
#pragma once

#include <string>

class XmlConfig;

class ISpeakToFileRoad {
 public:
  virtual ~ISpeakToFileRoad() = default;
  // Queues a text to be spoken into sound files: `name` is the document's
  // path (or its title), alwaysAsk shows the settings dialog first.
  virtual void AddFileTask(const std::u16string& name, const std::u16string& text,
                           const std::u16string& title, bool alwaysAsk) = 0;
  // Shows the task monitor, or hides it.
  virtual void ShowMonitor() = 0;
  virtual void HideMonitor() = 0;
  // After the settings check: the speak-to-file settings of the
  // configuration copied into the in-memory document.
  virtual void CopySettingsToMemory(XmlConfig& config, XmlConfig& memory) = 0;
  // Shutdown: the tasks' workers stop.
  virtual void Shutdown() = 0;
};
