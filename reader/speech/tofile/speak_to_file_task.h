// A speak-to-file job: a text, or a document file, spoken sentence by
// sentence into temporary WAV files that a writer joins into WAV, Ogg Vorbis
// or MP3 output, cut into numbered parts as the settings say. Every job has
// its own voice directory, dictionary set, segmentation and writer, so jobs
// never share state with the reader's speaking thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/thread/text_segments.h"
#include "reader/speech/tofile/task_queue.h"
#include "reader/speech/tofile/tofile_naming.h"
#include "reader/speech/tofile/tofile_settings.h"
#include "reader/speech/tofile/tofile_writers.h"

struct SpeechEnvironment;
class VoiceDirectory;
class VoiceRegistry;

// What jobs use of the reader around them.
struct SpeakToFileServices {
  // Folders, the configuration document (pause lengths, the reader's voice)
  // and language strings; may be null (no dictionaries, pauses of 1 ms).
  const SpeechEnvironment* env = nullptr;
  // The voices; null: the process's registry.
  VoiceRegistry* registry = nullptr;
  // The folder of the encoder modules; empty: the program folder's "plugins".
  std::string pluginsDir;
};

// What a job needs of the converter manager: a document turned into a
// UTF-16 text file. Results as a converter's (include/converter.h): 0 or
// more, or CONV_READ_ONLY, is success with `outPath` set.
class CTextConverter {
 public:
  virtual ~CTextConverter() = default;
  virtual int ConvertFile(const std::u16string& source, std::u16string& outPath) = 0;
};

struct DocumentInfo {
  bool needsConversion = false;
  std::u16string fileName;
  std::u16string sourceDigest;
  std::u16string textDigest;
  std::u16string documentTitle;
  std::u16string text;  // without its last character
  std::u16string title;
};

class SpeakToFileTask : public Task {
 public:
  // Prepares at once.
  SpeakToFileTask(const SpeakToFileServices& services, const std::u16string& fileName,
                  const SpeakToFileSettings& settings);
  // Empty and not prepared: for LoadFromXml.
  explicit SpeakToFileTask(const SpeakToFileServices& services);
  ~SpeakToFileTask() override;

  void Start() override;
  void Resume() override;
  void Execute() override;
  void Finish() override;
  // Stops the voice at once (a sentence being spoken ends early), then marks
  // the job deleted; the worker ends the run.
  void Delete() override;
  bool SaveToXml(XmlConfigElement& element) override;
  bool LoadFromXml(const XmlConfigElement& element) override;
  bool Describe(std::u16string& text) override;
  bool IsSameAs(Task& other) override;
  void OnFirstStart() override;

  // A non-empty text replaces the text and its digest.
  virtual void SetText(const std::u16string& text);
  // A text as a reading tab holds it, one line end per paragraph: it is
  // spoken with every line end a paragraph break (as a text file is, see
  // LineEndsToParagraphs), while its digest and the document text a job
  // hands back are the tab's own.
  void SetReaderText(const std::u16string& text);
  bool HasText() const;
  void SetDocumentTitle(const std::u16string& title);
  SpeakToFileSettings GetSettings() const;
  // Copies the settings in; nothing is rebuilt (a restart does that).
  void SetSettings(const SpeakToFileSettings& settings);
  std::u16string GetTitle() const { return Title(); }
  std::u16string GetFileName() const { return fileName_; }
  // The folder that receives the files (with the sub-folder when asked).
  std::u16string GetDestination() const;

  bool Prepare();
  // Releases the voice, the writer and the temporary files.
  void Reset();
  void LoadDictionary();

  // The language string id of the last status set, 0 before any.
  int LastStatusId() const { return lastStatusId_.load(); }
  // The output files written so far in this run, in order.
  std::vector<std::u16string> OutputFiles() const;
  const std::u16string& TextFile() const { return textFile_; }

 protected:
  // Task::SetStatus, and at position 0 the part number returns to 1.
  void SetJobStatus(int position, int stringId);
  void SetJobStatus(int position, const std::u16string& text);
  // The speaking loop (after the base Execute).
  void SpeakAll();
  // Whether a run can begin: a finished job only shows so, a job that is
  // not prepared stops.
  bool CanRun();
  // Between sentences: a delete, restart or cancel request ends the run
  // (true), a cancel stopping the job and releasing its voice.
  bool EndsRun(int position);
  // Fails the run: state Stopped with the status of `stringId`.
  void Fail(int position, int stringId);

  const SpeakToFileServices services_;
  mutable std::recursive_mutex jobLock_;  // voice directory, settings
  std::atomic<bool> prepared_{false};
  std::u16string text_;
  std::u16string textDigest_;
  // The text as the reading tab held it (SetReaderText); empty otherwise.
  std::u16string readerText_;
  bool needsConversion_ = true;
  // Remove the text file once read (it is a converter's temporary output).
  bool textFileIsTemporary_ = false;
  std::vector<std::u16string> abbreviations_;
  std::vector<DictRule> words_;
  CDictionarySet dictionary_;
  SpeakToFileSettings settings_;
  std::u16string documentTitle_;
  std::u16string fileName_;
  std::u16string textFile_;
  std::u16string sentenceWav_;
  std::u16string pauseWav_;
  OutputNames names_;
  std::u16string voiceName_;
  int encoderQuality_ = 0;
  std::u16string firstSentence_;
  int partNumber_ = 1;
  // The first sentence of the output file being written: a run continued
  // after a stop writes that file again from there.
  int partStart_ = 0;
  float partSeconds_ = 0;
  int partBytes_ = 0;
  CTextSegments segments_;
  std::unique_ptr<VoiceDirectory> voice_;
  std::unique_ptr<FileProcessor> writer_;
  std::unique_ptr<DivAlgorithm> division_;
  int pauseMs_ = 1;
  std::atomic<int> lastStatusId_{0};
  mutable std::mutex outputsLock_;
  std::vector<std::u16string> outputs_;

 private:
  std::u16string ProgressText() const;
  std::u16string OutputPath() const;
  // Opens the writer on an output file: 0, or the status string of why not.
  int OpenOutput(const std::u16string& path, int* overwrite);
  std::string PluginsDir() const;
  std::u16string VoiceNameOf(int voice);
  bool ReadTextFile();

 protected:
  // Removes the run's temporary sentence and pause files.
  void RemoveRunFiles();
};

// Text read from a file: every line end (CR LF, LF or CR) becomes a blank
// line ("\r\r"), which the segmentation takes as a paragraph break, as the
// reader's reading view takes every line of a loaded file.
std::u16string LineEndsToParagraphs(const std::u16string& text);

// A job that first turns its document into text through the converters when
// it was not given a text (the task monitor makes only these).
class ConvertToSpeechTask : public SpeakToFileTask {
 public:
  ConvertToSpeechTask(const SpeakToFileServices& services, const std::u16string& fileName,
                      const SpeakToFileSettings& settings, CTextConverter* converter);
  ConvertToSpeechTask(const SpeakToFileServices& services, CTextConverter* converter);

  void Execute() override;
  DocumentInfo GetDocumentInfo() const;

 private:
  // The destination exists and the job has its text, converting the
  // document when it has none or has changed since; false: stopped.
  bool HaveText();

  CTextConverter* converter_;
  std::u16string sourceDigest_;
};
