// The reader's road into sound files, as the main dialog takes it: a text
// with its document's name becomes a job of the task list, with the
// settings the settings dialog decides (headless: LECTAVO_ANSWERS). The
// jobs speak with voice engines of their own that never open the sound
// device, read their documents through the converters when they have no
// text, and tell the user through the main dialog's popups when they are
// done. The list is kept in the configuration from one run to the next.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/core/xml_config.h"
#include "reader/speech/thread/speech_env.h"
#include "reader/speech/tofile/road/document_text.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/speech/tofile/task_monitor.h"

class CConverterManager;
class CLanguageManager;
class CSpeakToFileSettingsForm;
class VoiceRegistry;

struct SpeakToFileRoadParts {
  XmlConfig* config = nullptr;  // the configuration document (required)
  XmlConfig* memory = nullptr;  // the in-memory document (required)
  XmlConfig* data = nullptr;    // the data document (the dictionaries' phrases)
  // The reader's folders and language strings; the jobs get copies of the
  // documents above in place of its config and data.
  SpeechEnvironment env;
  std::string voicesFolder;                 // the own voice libraries
  std::string pluginsFolder;                // the encoder modules; empty: the program folder's "plugins"
  CConverterManager* converters = nullptr;  // required
  // Its user dictionary tells the reader's dictionary mode (may be null).
  CLanguageManager* languages = nullptr;
  // Shows popup markup (the main dialog's popups); may be empty.
  std::function<void(const std::u16string& markup)> showPopup;
  // Shows the task monitor's window over the job list (the reader's windows
  // give it; without it the monitor is only the list).
  std::function<void(CTaskListModel& list)> showMonitor;
  std::function<void()> hideMonitor;
  // Shows the settings dialog's window over the form and returns its result
  // (the reader's windows give it); empty: DecideSettings answers by policy.
  std::function<int(CSpeakToFileSettingsForm& form)> askSettings;
  // How long the shutdown waits for a job's worker to end (see TaskQueue).
  unsigned workerStopMs = TaskQueue::kWorkerStopMs;
};

class CSpeakToFileRoad : public ISpeakToFileRoad {
 public:
  // On the user-interface thread: loads the task list of the configuration
  // and starts its worker, which takes up the jobs that were not done.
  explicit CSpeakToFileRoad(SpeakToFileRoadParts parts);
  // Shutdown, unless done before.
  ~CSpeakToFileRoad() override;
  CSpeakToFileRoad(const CSpeakToFileRoad&) = delete;
  CSpeakToFileRoad& operator=(const CSpeakToFileRoad&) = delete;

  void AddFileTask(const std::u16string& name, const std::u16string& text, const std::u16string& title,
                   bool alwaysAsk) override;
  void ShowMonitor() override;
  void HideMonitor() override;
  void CopySettingsToMemory(XmlConfig& config, XmlConfig& memory) override;
  // Saves the task list into the configuration and stops the jobs.
  void Shutdown() override;

  // The list of jobs; null after Shutdown.
  CTaskListModel* List() { return list_.get(); }
  // Told of every change of a job's row (the monitor's window follows the
  // list with it); empty: nobody.
  void SetRowObserver(std::function<void(int row)> observer) { rowObserver_ = std::move(observer); }

 private:
  // The documents a job reads on its worker: copies taken on this thread, so
  // the worker never reads what this thread may change meanwhile.
  struct JobDocuments {
    XmlConfig config;
    XmlConfig data;
    SpeechEnvironment env;
  };
  SpeakToFileServices NewJobServices();
  void OnRowChanged(int row);

  SpeakToFileRoadParts parts_;
  std::unique_ptr<VoiceRegistry> voices_;
  std::unique_ptr<CDocumentTextConverter> documents_;
  std::vector<std::unique_ptr<JobDocuments>> jobDocuments_;
  std::unique_ptr<CTaskListModel> list_;
  bool asking_ = false;  // the settings of an earlier call are being decided
  std::function<void(int row)> rowObserver_;
};
