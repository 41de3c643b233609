#include "reader/speech/tofile/speak_to_file_task.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "converter.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/md5.h"
#include "reader/core/text_file.h"
#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/thread/speech_env.h"
#include "reader/speech/tofile/itunes_client.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/voice_directory.h"

using namespace tofile;

namespace {

constexpr char kComponent[] = "speak2file";
constexpr int kAnnouncementPauseMs = 2000;
constexpr size_t kTextBlockUnits = 255;
constexpr int kVoiceNameSize = 256;
// The most samples of a sentence held in memory (about four minutes at
// 16 kHz, 8 MB); a longer one is spoken into its WAV file.
constexpr size_t kMaxSentenceSamples = size_t(4) << 20;

// A temporary WAV piece that deletes its file when it goes.
struct TempWavPart {
  float seconds = 0;
  int bytes = 0;
  std::u16string path;
  ~TempWavPart() {
    if (!path.empty()) std::remove(plat::ToNativePath(path).c_str());
  }
};

void RemoveFile(const std::u16string& path) {
  if (!path.empty()) std::remove(plat::ToNativePath(path).c_str());
}

bool IsFolder(const std::u16string& path) {
  struct stat st {};
  return stat(plat::ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string Number(int n) { return plat::Utf8ToU16(std::to_string(n)); }

// Puts the values into the "%s" and "%d" places of a translated text in
// order; a text is never used as a printf format.
std::u16string FillAll(std::u16string text, const std::vector<std::u16string>& values) {
  size_t at = 0;
  for (const std::u16string& v : values) {
    size_t s = text.find(u"%s", at), d = text.find(u"%d", at);
    const size_t p = std::min(s, d);
    if (p == std::u16string::npos) break;
    text.replace(p, 2, v);
    at = p + v.size();
  }
  return text;
}

}  // namespace

std::u16string LineEndsToParagraphs(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u"\r\r";
    } else {
      out += c;
    }
  }
  return out;
}

SpeakToFileTask::SpeakToFileTask(const SpeakToFileServices& services, const std::u16string& fileName,
                                 const SpeakToFileSettings& settings)
    : Task(0), services_(services), settings_(settings), fileName_(fileName), textFile_(fileName) {
  settings_.destDir = NormalizeFolder(settings_.destDir);
  Prepare();
}

SpeakToFileTask::SpeakToFileTask(const SpeakToFileServices& services) : Task(0), services_(services) {}

SpeakToFileTask::~SpeakToFileTask() {
  Reset();
  RemoveFile(pauseWav_);
}

std::string SpeakToFileTask::PluginsDir() const {
  if (!services_.pluginsDir.empty()) return services_.pluginsDir;
  const std::string program =
      services_.env && !services_.env->programDir.empty() ? services_.env->programDir : plat::ProgramDir();
  return plat::JoinPath(program, "plugins");
}

std::u16string SpeakToFileTask::VoiceNameOf(int voice) {
  VoiceDirectory directory(services_.registry ? *services_.registry : VoiceRegistry::Process());
  int type = 0, language = 0, mask = 0;
  char16_t description[kVoiceNameSize] = {}, name[kVoiceNameSize] = {}, vendor[kVoiceNameSize] = {};
  if (directory.DescribeVoice(voice, &type, description, kVoiceNameSize, name, kVoiceNameSize, vendor,
                              kVoiceNameSize, &language, &mask) != 0)
    return {};
  return name;
}

bool SpeakToFileTask::Prepare() {
  if (prepared_.load()) return true;
  std::lock_guard<std::recursive_mutex> hold(jobLock_);
  const SpeakToFileSettings s = settings_;
  names_ = ComputeOutputNames(s.destName, s.destDir, fileName_);
  SetTitle(names_.title);
  voiceName_ = VoiceNameOf(s.no);
  switch (s.type) {
    case kTypeMp3:
      writer_ = std::make_unique<Mp3Processor>(PluginsDir());
      break;
    case kTypeOgg:
      writer_ = std::make_unique<OggProcessor>(PluginsDir());
      break;
    case kTypeWav:
      writer_ = std::make_unique<WavProcessor>();
      break;
    default:
      return false;
  }
  // Its question before replacing a file goes to the list's thread.
  writer_->SetAsker([this](const CPrompt& prompt) { return Ask(prompt); });
  names_.extension = writer_->GetExtension();
  if (s.divMode == kDivParagraphs)
    division_ = std::make_unique<DivByParagraphAlgorithm>();
  else if (s.divMode == kDivTime)
    division_ = std::make_unique<DivByTimeAlgorithm>(s.divTime);
  else
    division_.reset();
  encoderQuality_ = s.quality == 0 ? 6 : s.quality == 1 ? 3 : 0;
  pauseMs_ = 1;
  if (services_.env && services_.env->config && s.silentMode != kPauseNone) {
    XmlConfigElement synth = services_.env->config->GetRoot().GetElement(u"synth", false);
    int ms = 0;
    if (synth.GetInt(s.silentMode == kPauseShort ? u"silentShortTime" : u"silentLongTime", &ms))
      pauseMs_ = ms;
  }
  segments_.Reset();
  SetStatusText(kStrWaiting);
  if (pauseWav_.empty()) pauseWav_ = NewTempWavPath(names_);
  prepared_.store(true);
  return true;
}

void SpeakToFileTask::Reset() {
  std::lock_guard<std::recursive_mutex> hold(jobLock_);
  prepared_.store(false);
  partNumber_ = 0;
  RemoveFile(sentenceWav_);
  sentenceWav_.clear();
  RemoveFile(pauseWav_);
  voice_.reset();
  division_.reset();
  writer_.reset();
}

void SpeakToFileTask::RemoveRunFiles() {
  // Nothing of a run stays in the temporary folder: the next run writes the
  // pause again, and a sentence file is made anew.
  RemoveFile(sentenceWav_);
  RemoveFile(pauseWav_);
}

void SpeakToFileTask::LoadDictionary() {
  if (!voice_ || !services_.env) return;
  CLanguageManager manager(*services_.env);
  CDictionaryBuilder builder(&manager, &dictionary_, &abbreviations_, &words_);
  manager.SetUseOwnDocument(true);
  int mode = -1;
  if (settings_.dictMode == kDictModeRadozo) mode = kModeWithReadingRules;
  if (settings_.dictMode == kDictModeExact) mode = kModeWithoutReadingRules;
  manager.SetDictionaryMode(mode);
  manager.SetBuilder(&builder);
  manager.OnVoiceSelected(voice_.get(), settings_.no, true);
}

void SpeakToFileTask::SetJobStatus(int position, int stringId) {
  lastStatusId_.store(stringId);
  SetJobStatus(position, LoadLanguageString(stringId));
}

void SpeakToFileTask::SetJobStatus(int position, const std::u16string& text) {
  if (position == 0) {
    partNumber_ = 1;
    partStart_ = 0;
    RemoveFile(sentenceWav_);
    sentenceWav_.clear();
  }
  SetStatus(position, text);
}

void SpeakToFileTask::Fail(int position, int stringId) {
  lastStatusId_.store(stringId);  // before the state: whoever sees Stopped sees why
  SetStateUnlessDeleted(kTaskStopped);
  SetJobStatus(position, stringId);
}

void SpeakToFileTask::Start() {
  Task::Start();
  lastStatusId_.store(kStrWaiting);
  SetStatus(Position(), kStrWaiting);
  Prepare();
}

void SpeakToFileTask::Resume() {
  SetState(kTaskQueued);
  SetJobStatus(0, kStrStopped);
  Reset();
  Prepare();
}

void SpeakToFileTask::Finish() {
  lastStatusId_.store(kStrFinished);
  SetState(kTaskFinished);
  Reset();
  SetJobStatus(Maximum(), kStrFinished);
}

void SpeakToFileTask::Delete() {
  std::lock_guard<std::recursive_mutex> hold(jobLock_);
  Task::Delete();
  if (voice_) voice_->Stop();
}

void SpeakToFileTask::OnFirstStart() { needsConversion_ = text_.empty(); }

void SpeakToFileTask::SetText(const std::u16string& text) {
  if (text.empty()) return;
  text_ = text;
  readerText_.clear();
  MD5OfString(text_, textDigest_);
}

void SpeakToFileTask::SetReaderText(const std::u16string& text) {
  if (text.empty()) return;
  text_ = LineEndsToParagraphs(text);
  readerText_ = text;
  MD5OfString(readerText_, textDigest_);
}

bool SpeakToFileTask::HasText() const { return !text_.empty(); }

void SpeakToFileTask::SetDocumentTitle(const std::u16string& title) { documentTitle_ = title; }

SpeakToFileSettings SpeakToFileTask::GetSettings() const {
  std::lock_guard<std::recursive_mutex> hold(jobLock_);
  return settings_;
}

void SpeakToFileTask::SetSettings(const SpeakToFileSettings& settings) {
  std::lock_guard<std::recursive_mutex> hold(jobLock_);
  settings_ = settings;
  settings_.destDir = NormalizeFolder(settings_.destDir);
}

std::u16string SpeakToFileTask::GetDestination() const {
  const SpeakToFileSettings s = GetSettings();
  if (s.createSubdir != 1) return s.destDir;
  std::u16string folder = s.destDir;
  MakeSubfolderPath(folder, s.destName.empty() ? fileName_ : s.destName, false);
  return folder;
}

std::vector<std::u16string> SpeakToFileTask::OutputFiles() const {
  std::lock_guard<std::mutex> hold(outputsLock_);
  return outputs_;
}

std::u16string SpeakToFileTask::ProgressText() const {
  std::u16string text = LoadLanguageString(kStrProgressPrefix);
  if (!division_) return text + u"1/1";
  if (division_->GetCode() == kDivParagraphs)
    return text + Number(partNumber_) + u"/" + Number(segments_.GetParagraphCount());
  return text + Number(partNumber_);
}

std::u16string SpeakToFileTask::OutputPath() const {
  return division_ ? PartFilePath(names_, partNumber_, segments_.GetSentenceCount()) : SingleFilePath(names_);
}

int SpeakToFileTask::OpenOutput(const std::u16string& path, int* overwrite) {
  const OutputNameFault fault = CheckOutputPath(names_, path);
  if (fault != OutputNameFault::kNone) {
    const char* why = fault == OutputNameFault::kHasSlash ? "its name holds a \"/\""
                      : fault == OutputNameFault::kHasControl
                          ? "its name holds a control character"
                          : "a name in it is over NAME_MAX bytes, or it is "
                            "PATH_MAX bytes or more";
    plat::LogWarning(kComponent, "%s: the file system takes no such output file: %s",
                     plat::ToNativePath(path).c_str(), why);
    return fault == OutputNameFault::kHasSlash     ? kStrOutputNameSlash
           : fault == OutputNameFault::kHasControl ? kStrOutputNameControl
                                                   : kStrOutputNameTooLong;
  }
  return writer_->Open(path, encoderQuality_, overwrite) ? 0 : kStrOutputFailed;
}

bool SpeakToFileTask::ReadTextFile() {
  std::FILE* f = plat::OpenRegularFileStream(plat::ToNativePath(textFile_));
  if (!f) return false;
  std::u16string text;
  unsigned char block[kTextBlockUnits * 2];
  for (;;) {
    const size_t n = std::fread(block, 2, kTextBlockUnits, f);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) text += char16_t(block[2 * i] | block[2 * i + 1] << 8);
  }
  std::fclose(f);
  if (textFileIsTemporary_) RemoveFile(textFile_);
  if (!text.empty() && text[0] == 0xFEFF) text[0] = u' ';
  BlankNuls(text);
  if (!text.empty()) SetText(LineEndsToParagraphs(text));
  return true;
}

bool SpeakToFileTask::CanRun() {
  if (State() == kTaskFinished) {
    SetJobStatus(Maximum(), kStrFinished);
    return false;
  }
  if (!prepared_.load()) {
    Fail(Position(), kStrStopped);
    return false;
  }
  return true;
}

void SpeakToFileTask::Execute() {
  Task::Execute();
  if (!CanRun()) return;
  SpeakAll();
  RemoveRunFiles();
}

void SpeakToFileTask::SpeakAll() {
  // The job lock guards the voice directory against Delete on the user's
  // thread; no message is sent while it is held (the window's thread may be
  // waiting for it).
  const SpeakToFileSettings s = GetSettings();
  if (!voice_) {
    SetJobStatus(Position(), kStrLoadingVoice);
    auto voice =
        std::make_unique<VoiceDirectory>(services_.registry ? *services_.registry : VoiceRegistry::Process());
    if (voice->SelectVoice(s.no) != 0) {
      Fail(Position(), kStrVoiceFailed);
      return;
    }
    {
      std::lock_guard<std::recursive_mutex> hold(jobLock_);
      voice_ = std::move(voice);
    }
    LoadDictionary();
    voice_->SetParam(kParamVolume, s.volume);
    voice_->SetParam(kParamSpeed, s.speed);
    voiceName_ = VoiceNameOf(s.no);
  }
  // An unreadable text file is a failure: the job must not look finished.
  if (text_.empty() && !ReadTextFile()) {
    Fail(Position(), kStrSourceFailed);
    return;
  }
  // A name given by hand that holds a control character is refused before a
  // folder is made for it.
  if (HasControlCharacters(names_.baseName)) {
    Fail(0, kStrOutputNameControl);
    return;
  }
  if (s.createSubdir == 1) {
    std::u16string folder = s.destDir;
    if (!MakeSubfolderPath(folder, s.destName.empty() ? fileName_ : s.destName, true)) {
      Fail(Position(), kStrSubfolderFailed);
      return;
    }
    names_.folder = folder;
  }
  if (segments_.GetSentenceCount() <= 0) {
    SetJobStatus(Position(), kStrSplitting);
    segments_.Segment(text_);
    segments_.SetAbbreviations(&abbreviations_);
    SetProgressRange(0, segments_.GetSentenceCount());
    firstSentence_ = text_.substr(segments_.GetSentenceStart(0), segments_.GetSentenceLength(0));
  }
  // The writer asks at most once per job: a Yes is kept in the settings.
  int overwrite = s.overwrite;
  struct KeepAnswer {
    SpeakToFileTask* job;
    int* overwrite;
    ~KeepAnswer() {
      std::lock_guard<std::recursive_mutex> hold(job->jobLock_);
      if (*overwrite == 1) job->settings_.overwrite = 1;
    }
  } keepAnswer{this, &overwrite};
  float pauseSeconds = 0;
  int pauseBytes = 0;
  voice_->SilenceToFile(pauseWav_.c_str(), pauseMs_);
  ReadWavInfo(pauseWav_, &pauseSeconds, &pauseBytes);
  // A run that goes on after a stop makes the output file it stopped in
  // anew, so it speaks that file's sentences again from its first one;
  // what the stopped run wrote into the file was this job's own, and it is
  // replaced without a question (and listed once). A run from the start
  // lists only the files it writes.
  const bool continued = Position() > 0;
  if (Position() > partStart_) SetPositionQuietly(partStart_);
  SetJobStatus(Position(), ProgressText());
  std::u16string output = OutputPath();
  int ownOutput = 0;
  {
    std::lock_guard<std::mutex> hold(outputsLock_);
    if (!continued) {
      outputs_.clear();
    } else if (!outputs_.empty() && outputs_.back() == output) {
      outputs_.pop_back();
      ownOutput = 1;
    }
  }
  if (const int why = OpenOutput(output, ownOutput ? &ownOutput : &overwrite)) {
    Fail(0, why);
    return;
  }
  // An output is listed once something is in it; sentences are counted, so
  // that a run that spoke none ends as a failure, not as finished.
  bool outputListed = false;
  int sentencesWritten = 0;
  // An output that could not be written is closed at once and goes, so
  // that nothing is left that passes for a whole file (the next run opens it
  // anew): the encoder modules remove what they could not finish, and a WAV
  // file cut short, whose header counts only what it holds, is removed here
  // once this run has written into it.
  auto dropOutput = [&] {
    if (!outputListed) return;
    if (writer_->GetFormatCode() == kFormatWav) RemoveFile(output);
    std::lock_guard<std::mutex> hold(outputsLock_);
    if (!outputs_.empty() && outputs_.back() == output) outputs_.pop_back();
    outputListed = false;
  };
  auto failOutput = [&](int why = kStrOutputFailed) {
    writer_->Close(names_.baseName, voiceName_, firstSentence_, partNumber_);
    dropOutput();
    Fail(0, why);
  };
  // A job deleted while it writes (removed from the list, or the reader
  // closing) leaves no file it had not finished: the part being written goes,
  // the parts before it stay (a later run writes that part anew).
  struct DiscardWhenDeleted {
    std::function<void()> discard;
    ~DiscardWhenDeleted() { discard(); }
  } discardWhenDeleted{[&] {
    if (State() != kTaskDeleted || !outputListed) return;
    writer_->Close(names_.baseName, voiceName_, firstSentence_, partNumber_);
    RemoveFile(output);
    std::lock_guard<std::mutex> hold(outputsLock_);
    if (!outputs_.empty() && outputs_.back() == output) outputs_.pop_back();
    outputListed = false;
  }};
  auto listOutput = [&](bool appended) {
    if (appended && !outputListed) {
      std::lock_guard<std::mutex> hold(outputsLock_);
      outputs_.push_back(output);
      outputListed = true;
    }
    return appended;
  };
  auto append = [&](const std::u16string& wav, bool remove) {
    return listOutput(writer_->AppendWav(wav, remove));
  };
  if (sentenceWav_.empty()) sentenceWav_ = NewTempWavPath(names_);
  partSeconds_ = 0;
  partBytes_ = 0;
  bool previousFailed = false;
  ITunesClient itunes(false);

  TempWavPart announcementPause, announcement;
  if (s.readFilename == 1) {
    announcementPause.path = NewTempWavPath(names_);
    voice_->SilenceToFile(announcementPause.path.c_str(), kAnnouncementPauseMs);
    ReadWavInfo(announcementPause.path, &announcementPause.seconds, &announcementPause.bytes);
    announcement.path = NewTempWavPath(names_);
  }
  // Speaks the announcement of the current output file; true when appended.
  bool writeFailed = false;
  auto announce = [&]() {
    if (s.readFilename != 1) return false;
    const std::u16string spoken =
        ApplyDictionary(dictionary_, PartAnnouncement(names_, partNumber_))->final.text;
    if (spoken.empty() || voice_->SpeakToFile(spoken, announcement.path.c_str(), 0, 1.0f) != 0 ||
        !ReadWavInfo(announcement.path, &announcement.seconds, &announcement.bytes))
      return false;
    if (!append(announcement.path, true) || !append(announcementPause.path, false)) {
      writeFailed = true;
      return false;
    }
    return true;
  };
  if (announce()) {
    partSeconds_ += announcement.seconds + announcementPause.seconds;
    partBytes_ += announcement.bytes + announcementPause.bytes;
  }
  if (writeFailed) {
    failOutput();
    return;
  }

  const int maximum = segments_.GetSentenceCount();
  const int firstOfRun = Position();
  // The samples of the sentence in memory: one buffer for all of them, so
  // that every sentence does not grow a new one, a page at a time.
  SpokenAudio audio;
  for (int i = firstOfRun; i < maximum; ++i) {
    const std::u16string sentence =
        text_.substr(segments_.GetSentenceStart(i), segments_.GetSentenceLength(i));
    const std::u16string spoken = ApplyDictionary(dictionary_, sentence)->final.text;
    // A writer that takes samples gets the sentence from memory; a sentence
    // too long to hold, or a voice that speaks only into files, goes through
    // the sentence's WAV file.
    int said = writer_->TakesSamples() ? voice_->SpeakToMemory(spoken, kMaxSentenceSamples, &audio)
                                       : kSpeakToFileOnly;
    const bool inMemory = said != kSpeakToFileOnly;
    if (!inMemory) said = voice_->SpeakToFile(spoken, sentenceWav_.c_str(), 0, 1.0f);
    const bool spokenOk = said == 0;
    auto appendSentence = [&] {
      return inMemory ? listOutput(writer_->AppendSamples(audio)) : append(sentenceWav_, true);
    };
    // A failed sentence gets its voice selected again for the next one; but
    // a voice stopped because the job is stopping or deleted failed on
    // purpose, and selecting it again (loading its data) would only hold up
    // the stop.
    if (!spokenOk) {
      int selected = 0;
      if (State() == kTaskRunning) {
        std::lock_guard<std::recursive_mutex> hold(jobLock_);
        selected = voice_->SelectVoice(s.no);
      }
      if (selected != 0) {
        Fail(Position(), kStrVoiceFailed);
        return;
      }
      // Whatever the failed engine left of the sentence is not used.
      RemoveFile(sentenceWav_);
    }
    // A deleted job's voice was stopped in the middle of the sentence: what
    // it wrote is not kept, and the run ends at once.
    if (State() == kTaskDeleted) return;
    float seconds = 0;
    int bytes = 0;
    const bool measured = inMemory ? audio.made && SpokenAudioInfo(audio, &seconds, &bytes)
                                   : ReadWavInfo(sentenceWav_, &seconds, &bytes);
    if (!spokenOk || !measured) {
      // Skipped without a word; but a sentence cut short by a stop must not
      // pass for one that failed: the request is seen here too.
      previousFailed = true;
      if (State() != kTaskRunning && EndsRun(i + 1)) return;
      continue;
    }
    const bool newParagraph = i > 0 && segments_.FindParagraph(segments_.GetSentenceStart(i - 1)) <
                                           segments_.FindParagraph(segments_.GetSentenceStart(i));
    const bool cut = division_ &&
                     division_->ShouldCut(newParagraph, seconds, bytes, partSeconds_, partBytes_) &&
                     partSeconds_ > 0 && partBytes_ > 0;
    if (cut) {
      if ((s.readFilename == 1 && !append(announcementPause.path, false)) ||
          !writer_->Close(names_.baseName, voiceName_, firstSentence_, partNumber_)) {
        failOutput();
        return;
      }
      if (s.addITunes == 1) itunes.AddFile(output.c_str());
      ++partNumber_;
      partStart_ = i;
      output = OutputPath();
      outputListed = false;
      if (const int why = OpenOutput(output, &overwrite)) {
        failOutput(why);
        return;
      }
      firstSentence_ = sentence;
      announce();
      if (writeFailed || !appendSentence()) {
        failOutput();
        return;
      }
      partSeconds_ = seconds;
      partBytes_ = bytes;
    } else {
      // A pause the voice could not make (no file) is left out.
      if (newParagraph && !previousFailed && pauseBytes > 0) {
        if (!append(pauseWav_, false)) {
          failOutput();
          return;
        }
        partSeconds_ += pauseSeconds;
        partBytes_ += pauseBytes;
      }
      if (!appendSentence()) {
        failOutput();
        return;
      }
      partSeconds_ += seconds;
      partBytes_ += bytes;
    }
    ++sentencesWritten;
    previousFailed = false;
    if (State() == kTaskRunning)
      SetJobStatus(i + 1, ProgressText());
    else if (EndsRun(i + 1))
      return;
  }
  const bool closed = writer_->Close(names_.baseName, voiceName_, firstSentence_, partNumber_);
  if (sentencesWritten == 0) {
    // Not one sentence of this run gave audio: its output is not kept (a
    // file made by the encoder's open, or one holding only an announcement).
    // A job that spoke nothing at all fails; one resumed after earlier parts
    // keeps those and finishes. A WAV output that got nothing was never
    // made, and a file of its name is someone else's.
    if (outputListed || writer_->GetFormatCode() != kFormatWav) RemoveFile(output);
    {
      std::lock_guard<std::mutex> hold(outputsLock_);
      if (outputListed) outputs_.pop_back();
    }
    if (firstOfRun == 0) Fail(Position(), maximum == 1 ? kStrSentenceFailed : kStrNothingSpoken);
    return;
  }
  if (!closed) {
    dropOutput();
    Fail(0, kStrOutputFailed);
    return;
  }
  if (s.addITunes == 1) itunes.AddFile(output.c_str());
}

bool SpeakToFileTask::EndsRun(int position) {
  switch (State()) {
    case kTaskDeleted:
      return true;
    case kTaskRestartRequested:
      SetJobStatus(position, kStrStopped);
      return true;
    case kTaskCancelRequested: {
      std::unique_ptr<VoiceDirectory> voice;
      {
        std::lock_guard<std::recursive_mutex> hold(jobLock_);
        voice = std::move(voice_);
      }
      voice.reset();
      lastStatusId_.store(kStrStopped);
      SetStateUnlessDeleted(kTaskStopped);
      SetJobStatus(position, kStrStopped);
      return true;
    }
    default:
      return false;
  }
}

bool SpeakToFileTask::SaveToXml(XmlConfigElement& e) {
  const SpeakToFileSettings s = GetSettings();
  e.SetString(u"fileName", fileName_);
  e.SetInt(u"divMode", s.divMode);
  e.SetInt(u"divTime", s.divTime);
  e.SetInt(u"quality", s.quality);
  e.SetInt(u"type", s.type);
  e.SetInt(u"no", s.no);
  e.SetInt(u"silentMode", s.silentMode);
  e.SetString(u"dictMode", s.dictMode);
  e.SetString(u"destDir", s.destDir);
  e.SetInt(u"addITunes", s.addITunes);
  e.SetInt(u"createSubdir", s.createSubdir);
  e.SetInt(u"volume", s.volume);
  e.SetInt(u"speed", s.speed);
  e.SetInt(u"overwrite", s.overwrite);
  e.SetInt(u"done", State() == kTaskFinished ? 1 : 0);
  if (!s.destName.empty()) e.SetString(u"destName", s.destName);
  // Kept only when set: a list saved without them reads as off.
  if (s.readFilename == 1) e.SetInt(u"readFilename", 1);
  if (s.removeAfterDone == 1) e.SetInt(u"removeAfterDone", 1);
  return true;
}

bool SpeakToFileTask::LoadFromXml(const XmlConfigElement& e) {
  SpeakToFileSettings s = GetSettings();
  bool ok = e.GetString(u"fileName", &fileName_);
  struct IntField {
    const char16_t* name;
    int* field;
  };
  const IntField first[] = {{u"divMode", &s.divMode}, {u"divTime", &s.divTime},
                            {u"quality", &s.quality}, {u"type", &s.type},
                            {u"no", &s.no},           {u"silentMode", &s.silentMode}};
  for (const IntField& f : first) ok = ok && e.GetInt(f.name, f.field);
  ok = ok && e.GetString(u"dictMode", &s.dictMode) && e.GetString(u"destDir", &s.destDir);
  const IntField second[] = {{u"addITunes", &s.addITunes},
                             {u"createSubdir", &s.createSubdir},
                             {u"volume", &s.volume},
                             {u"speed", &s.speed},
                             {u"overwrite", &s.overwrite}};
  for (const IntField& f : second) ok = ok && e.GetInt(f.name, f.field);
  e.GetString(u"destName", &s.destName);
  s.readFilename = 0;
  s.removeAfterDone = 0;
  e.GetInt(u"readFilename", &s.readFilename);
  e.GetInt(u"removeAfterDone", &s.removeAfterDone);
  if (s.divTime <= 0) s.divTime = 1;
  s.synthSettings = 1;
  SetSettings(s);
  textFile_ = fileName_;
  int done = 0;
  e.GetInt(u"done", &done);
  if (done == 1) {
    const SpeakToFileSettings saved = GetSettings();
    voiceName_ = VoiceNameOf(saved.no);
    names_ = ComputeOutputNames(saved.destName, saved.destDir, fileName_);
    SetTitle(names_.title);
    Finish();
    return ok;
  }
  return ok && Prepare();
}

bool SpeakToFileTask::Describe(std::u16string& text) {
  const SpeakToFileSettings s = GetSettings();
  const char16_t* formats[] = {u"MP3", u"OGG", u"WAV"};
  const int qualities[] = {kStrQualityHigh, kStrQualityMedium, kStrQualityLow};
  const int pauses[] = {kStrPauseNone, kStrPauseShort, kStrPauseLong};
  auto str = [](int id) { return LoadLanguageString(id); };
  std::u16string division = s.divMode == kDivParagraphs ? str(kStrDivParagraphs)
                            : s.divMode == kDivTime     ? FillAll(str(kStrDivMinutes), {Number(s.divTime)})
                                                        : str(kStrDivNone);
  text = FillAll(str(kStrDescription),
                 {Title(), s.type >= 0 && s.type <= 2 ? formats[s.type] : u"",
                  s.quality >= 0 && s.quality <= 2 ? str(qualities[s.quality]) : u"", division,
                  GetDestination(), voiceName_, Number(s.volume), Number(s.speed),
                  s.silentMode >= 0 && s.silentMode <= 2 ? str(pauses[s.silentMode]) : u"",
                  s.dictMode == kDictModeExact ? str(kStrDictExact) : str(kStrDictRadozo),
                  str(s.addITunes == 1 ? kStrYes : kStrNo), str(s.overwrite == 1 ? kStrYes : kStrNo)});
  return true;
}

bool SpeakToFileTask::IsSameAs(Task& other) {
  auto* job = dynamic_cast<SpeakToFileTask*>(&other);
  return job && job->fileName_ == fileName_ && IsSameTarget(GetSettings(), job->GetSettings());
}

// ---- Conversion first -----------------------------------------------------------

ConvertToSpeechTask::ConvertToSpeechTask(const SpeakToFileServices& services, const std::u16string& fileName,
                                         const SpeakToFileSettings& settings, CTextConverter* converter)
    : SpeakToFileTask(services, fileName, settings), converter_(converter) {}

ConvertToSpeechTask::ConvertToSpeechTask(const SpeakToFileServices& services, CTextConverter* converter)
    : SpeakToFileTask(services), converter_(converter) {}

void ConvertToSpeechTask::Execute() {
  if (!CanRun()) return;
  if (!HaveText() || EndsRun(Position() + 1)) {
    // Nothing of the run stays behind in the temporary folder.
    RemoveRunFiles();
    return;
  }
  SpeakToFileTask::Execute();
}

bool ConvertToSpeechTask::HaveText() {
  if (!IsFolder(GetSettings().destDir)) {
    Fail(0, kStrNoDestination);
    return false;
  }
  std::u16string digest;
  if (needsConversion_ && !MD5OfFile(fileName_, digest)) {
    Fail(0, kStrSourceFailed);
    return false;
  }
  if (text_.empty() || (needsConversion_ && (sourceDigest_.empty() || sourceDigest_ != digest))) {
    text_.clear();
    readerText_.clear();
    SetJobStatus(Position(), kStrConverting);
    std::u16string out;
    const int result = converter_ ? converter_->ConvertFile(fileName_, out) : CONV_ERR_NO_CONVERTER;
    if (result < 0 && result != CONV_READ_ONLY) {
      Fail(0, result == CONV_ERR_UNSUPPORTED ? kStrNoConverter : kStrSourceFailed);
      return false;
    }
    textFile_ = out;
    // The converter's output is a temporary file of its own; the source is
    // never removed.
    textFileIsTemporary_ = out != fileName_;
    std::FILE* f = plat::OpenRegularFileStream(plat::ToNativePath(textFile_));
    if (!f) {
      Fail(0, kStrSourceFailed);
      return false;
    }
    std::fclose(f);
    sourceDigest_ = digest;
  }
  return true;
}

DocumentInfo ConvertToSpeechTask::GetDocumentInfo() const {
  DocumentInfo info;
  info.needsConversion = needsConversion_;
  info.fileName = fileName_;
  info.sourceDigest = sourceDigest_;
  info.textDigest = textDigest_;
  info.documentTitle = documentTitle_;
  if (!readerText_.empty())
    info.text = readerText_;
  else
    info.text = text_.empty() ? text_ : text_.substr(0, text_.size() - 1);
  info.title = Title();
  return info;
}
