#include "reader/speech/tofile/road/tofile_road.h"

#include <tinyxml.h>
#include <unistd.h>
#include <algorithm>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/sources/converter_manager.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/tofile/settings_form.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/speech/voices/voice_engines.h"

namespace {

constexpr char kComponent[] = "speak2file";
// The jobs' engines write files only: this audio output never opens a device.
constexpr char kNoSoundDevice[] = "null";

// A copy of a whole document (its tree is UTF-8 whatever it declares).
void CopyDocument(XmlConfig& from, XmlConfig& to) {
  if (!from.Tree()) return;
  TiXmlPrinter printer;
  from.Tree()->Accept(&printer);
  to.ParseWide(plat::Utf8ToU16(printer.Str()));
}

// What the settings dialog shows as the name, which becomes the output's
// base name: the file's name with its extension, or, for a text with only a
// title, the title. A path whose file is gone also gives only its name, and
// no character a file name cannot hold is kept.
std::u16string NameShown(const std::u16string& name) {
  const std::string native = plat::ToNativePath(name);
  const bool path = access(native.c_str(), F_OK) == 0 || (!name.empty() && name[0] == u'/');
  return CleanOutputName(path ? plat::FromNativePath(plat::BaseName(native)) : name);
}

}  // namespace

CSpeakToFileRoad::CSpeakToFileRoad(SpeakToFileRoadParts parts)
    : parts_(std::move(parts)),
      voices_(std::make_unique<VoiceRegistry>(MakeVoiceEngines(parts_.voicesFolder, kNoSoundDevice))),
      documents_(std::make_unique<CDocumentTextConverter>(*parts_.converters)) {
  CTaskListModel::Listener listener;
  listener.rowChanged = [this](int row) { OnRowChanged(row); };
  listener.popup = [this](const std::u16string& markup) {
    plat::LogDebug(kComponent, "popup: %s", plat::U16ToUtf8(markup).c_str());
    if (parts_.showPopup) parts_.showPopup(markup);
  };
  list_ = std::make_unique<CTaskListModel>(NewJobServices(), documents_.get(), std::move(listener),
                                           parts_.workerStopMs);
  list_->SetTitle(LoadLanguageString(tofile::kStrMonitorTitle));
  list_->LoadTaskList(*parts_.config);
  if (list_->RowCount() > 0)
    plat::LogInfo(kComponent, "%d jobs of the task list, %d of them still to do", list_->RowCount(),
                  list_->CountActiveTasks());
}

CSpeakToFileRoad::~CSpeakToFileRoad() { Shutdown(); }

SpeakToFileServices CSpeakToFileRoad::NewJobServices() {
  auto copy = std::make_unique<JobDocuments>();
  CopyDocument(*parts_.config, copy->config);
  copy->env = parts_.env;
  copy->env.config = &copy->config;
  copy->env.data = nullptr;
  if (parts_.data) {
    CopyDocument(*parts_.data, copy->data);
    copy->env.data = &copy->data;
  }
  SpeakToFileServices services;
  services.env = &copy->env;
  services.registry = voices_.get();
  services.pluginsDir = parts_.pluginsFolder;
  jobDocuments_.push_back(std::move(copy));
  return services;
}

void CSpeakToFileRoad::AddFileTask(const std::u16string& name, const std::u16string& text,
                                   const std::u16string& title, bool alwaysAsk) {
  if (!list_) return;
  // A text without a letter or a digit (blank lines of an empty clipboard)
  // gives no speech: queued, it would end "saved" with a file no player
  // reads. It is dropped as the reader drops an empty text it is asked to
  // read aloud.
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return speech::IsAlnumChar(c); })) {
    plat::LogInfo(kComponent, "%s: not saved as speech (no word to speak)", plat::U16ToUtf8(name).c_str());
    return;
  }
  if (asking_) {
    // The settings of an earlier call are still being decided.
    ShowMonitor();
    return;
  }
  asking_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{asking_};

  XmlConfig& config = *parts_.config;
  XmlConfig* dictionary = parts_.languages ? &parts_.languages->DictionaryDocument() : nullptr;
  SpeakToFileSettings settings =
      DefaultSpeakToFileSettings(plat::GetKnownFolder(plat::KnownFolder::Documents));
  LoadSpeakToFileSettings(config, settings);
  int showSettings = 0;
  config.GetRoot().GetElement(u"synth\\speak2file", false).GetInt(u"showSettings", &showSettings);
  if (showSettings != 1 && !alwaysAsk) {
    if (settings.synthSettings == 0) FillSettingsFromReader(config, dictionary, settings);
  } else {
    CSpeakToFileSettingsForm form(config, *parts_.memory, dictionary, false);
    form.loadFromConfiguration = true;
    form.SetName(NameShown(name), true);
    const int result = parts_.askSettings ? parts_.askSettings(form) : DecideSettings(form);
    if (result == kSettingsCancel) {
      plat::LogInfo(kComponent, "%s: not saved as speech (the settings were cancelled)",
                    plat::U16ToUtf8(name).c_str());
      return;
    }
    if (result == kSettingsOk) settings = form.Settings();
  }
  list_->SetServices(NewJobServices());
  const int row = list_->AddTask(name, settings, &text, &title);
  if (row < 0) return;
  if (rowObserver_) rowObserver_(row);
  SpeakToFileTask* job = list_->TaskAt(row);
  plat::LogInfo(kComponent, "%s: queued, into %s", plat::U16ToUtf8(job->GetTitle()).c_str(),
                plat::U16ToUtf8(job->GetDestination()).c_str());
}

void CSpeakToFileRoad::OnRowChanged(int row) {
  if (rowObserver_) rowObserver_(row);
  SpeakToFileTask* job = list_ ? list_->TaskAt(row) : nullptr;
  if (!job) return;
  const std::string title = plat::U16ToUtf8(job->GetTitle());
  switch (job->State()) {
    case kTaskFinished: {
      std::string files;
      for (const std::u16string& f : job->OutputFiles()) files += " " + plat::ToNativePath(f);
      plat::LogInfo(kComponent, "%s: finished (%d):%s", title.c_str(), job->LastStatusId(), files.c_str());
      break;
    }
    case kTaskStopped:
      plat::LogWarning(kComponent, "%s: stopped (%d) %s", title.c_str(), job->LastStatusId(),
                       plat::U16ToUtf8(job->StatusText()).c_str());
      break;
    default:
      plat::LogDebug(kComponent, "%s: %d/%d %s", title.c_str(), job->Position(), job->Maximum(),
                     plat::U16ToUtf8(job->StatusText()).c_str());
  }
}

void CSpeakToFileRoad::ShowMonitor() {
  if (!list_) return;
  plat::LogDebug(kComponent, "task monitor: %d jobs, %d of them at work", list_->RowCount(),
                 list_->CountActiveTasks());
  if (parts_.showMonitor) parts_.showMonitor(*list_);
}

void CSpeakToFileRoad::HideMonitor() {
  if (parts_.hideMonitor) parts_.hideMonitor();
}

void CSpeakToFileRoad::CopySettingsToMemory(XmlConfig& config, XmlConfig& memory) {
  SpeakToFileSettings settings =
      DefaultSpeakToFileSettings(plat::GetKnownFolder(plat::KnownFolder::Documents));
  LoadSpeakToFileSettings(config, settings);
  SaveSpeakToFileSettings(memory, settings);
}

void CSpeakToFileRoad::Shutdown() {
  if (!list_) return;
  list_->SaveTaskList(*parts_.config);
  if (!list_->StopAll()) {
    // A job's worker is still ending: what it may touch stays alive for the
    // rest of the process.
    plat::LogWarning(kComponent, "a job did not end in time; its voices and documents are kept");
    static_cast<void>(voices_.release());
    static_cast<void>(documents_.release());
    for (auto& documents : jobDocuments_) static_cast<void>(documents.release());
  }
  list_.reset();
}
