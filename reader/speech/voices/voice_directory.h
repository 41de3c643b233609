// One numbering over the voices of every engine: own voices first, then the
// SAPI 5 stand-in's, then the SAPI 4 stand-in's. A directory describes voices
// without selecting them, holds the one engine in use and forwards speech
// calls to it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/voices/voice_info.h"

// What all directories of a process share: the engine factories, the voice
// counts taken once, the cache of descriptions and the descriptor of the
// voice selected last (read by the problem report). Counts and cache are
// never refreshed: voices installed while the reader runs appear after a
// restart.
class VoiceRegistry {
 public:
  VoiceRegistry() = default;
  explicit VoiceRegistry(VoiceEngineFactories engines) : engines_(std::move(engines)) {}

  // The process's registry; the application gives it the engines at start-up.
  static VoiceRegistry& Process();
  void SetEngines(VoiceEngineFactories engines);
  // Directories made from now on count no voices when they are made: each
  // kind is counted when an index may fall in its range or a count is asked
  // for, and a selection or a record of one voice describes that voice
  // alone. A program that speaks one own voice (a speak-to-file job of its
  // own) so never starts espeak-ng, whose start and voice listing read its
  // whole data folder. The numbering is the same either way.
  void CountEachKindWhenNeeded();

  int OwnCount();
  int Sapi5Count();
  int Sapi4Count();
  int TotalCount();
  // Counting the SAPI 5 stand-in's voices failed with an exception.
  bool Sapi5Failed();
  // "%d;%s;%s;%s;" (type, description, name, vendor) of the voice selected
  // last, UTF-8, at most 1023 bytes; empty before the first selection.
  std::string CurrentVoiceDescriptor();

 private:
  friend class VoiceDirectory;
  // Counts the voices of every kind whose range `index` may fall in.
  void CountUpToLocked(int index);
  void CountLocked();
  int DescribeLocked(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                     int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask);
  void FillCacheLocked();
  // The record of one voice: from the cache when it is filled, else
  // described alone (once); false outside every range.
  bool RecordLocked(int index, VoiceInfo* out);

  std::mutex lock_;
  VoiceEngineFactories engines_;
  bool countWhenNeeded_ = false;
  int counted_ = 0;  // the kinds counted so far: own, SAPI 5, SAPI 4
  int own_ = 0, sapi5_ = 0, sapi4_ = 0;
  bool sapi5Failed_ = false;
  bool cacheFilled_ = false;
  std::vector<VoiceInfo> cache_;
  // Voices described one at a time before the cache was filled, by index.
  std::map<int, VoiceInfo> singles_;
  std::string descriptor_;
};

class VoiceDirectory : public CVoiceSource {
 public:
  explicit VoiceDirectory(VoiceRegistry& registry = VoiceRegistry::Process());
  ~VoiceDirectory() override;
  VoiceDirectory(const VoiceDirectory&) = delete;
  VoiceDirectory& operator=(const VoiceDirectory&) = delete;

  int GetVoiceCount();
  // Describes a voice through a temporary engine of its kind; -1 outside
  // every range or when the engine fails.
  int DescribeVoice(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                    int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask);
  void FillVoiceCache();
  // From the cache (filled on first use): 0, or -1 for an index outside it.
  // Pointers may be null; strings are cut to size - 1 and terminated.
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t* vendor, int vendorSize, int* dialogMask);
  int GetVoiceRecord(int index, VoiceInfo* out);

  int CountVoices() override { return GetVoiceCount(); }
  // The record of one voice, from the cache when it is filled; else only
  // this voice is described (and kept), and only the kinds of voices whose
  // range it may fall in are counted.
  bool ReadVoiceRecord(int index, VoiceInfo* out) override;

  // Stops the engine in use and makes `index` current, creating the engine
  // of its kind. A failed selection leaves the descriptor of the previous one.
  int SelectVoice(int index);
  // Makes `index` the voice in use without loading it yet (a voice library
  // takes a good part of a second to load): its engine is made and the voice
  // selected when something first needs them, such as the first text to
  // speak. Volume and speed set meanwhile are kept for it. -1 for an index
  // outside every range (the engine in use then stays, stopped), else 0; a
  // voice that cannot be loaded when it is first needed leaves no engine in
  // use, and the calls answer as without one.
  int SelectVoiceOnFirstUse(int index);

  // Forwarders: -1 without an engine in use.
  int SpeakSilence(int ms);
  // With kSpeakPurge the engine is stopped before the text is queued.
  int Speak(const std::u16string& text, int flags, int cookie);
  int SilenceToFile(const char16_t* path, int ms);
  int SpeakToFile(const std::u16string& text, const char16_t* path, int reserved, float reserved2);
  int SpeakToMemory(const std::u16string& text, size_t maxSamples, SpokenAudio* audio);
  int Stop();
  int WaitUntilDone();
  int GetDialogMask();
  int ShowDialog(void* parent, int which);
  int GetParamMask();
  int SetParam(int type, int value);
  int GetParam(int type, int which);

  // The sink given to engines created from now on.
  void SetSink(CTTSCallback* sink) { sink_ = sink; }
  // The engine in use (made now for a voice selected to be loaded on first
  // use), or null.
  CUniVoice* Engine() { return Use(); }
  // A voice is selected and waits to be loaded on first use.
  bool VoiceWaiting() const { return waiting_ >= 0; }
  VoiceRegistry& Registry() const { return registry_; }

 private:
  // Where an index falls: its engine's factory and its index there; false
  // outside every range.
  bool Place(int index, VoiceEngineFactory* factory, int* local);
  CUniVoice* Use();

  VoiceRegistry& registry_;
  std::unique_ptr<CUniVoice> engine_;
  CTTSCallback* sink_ = nullptr;
  // The voice selected to be loaded on first use (-1: none), and the
  // parameters set for it meanwhile, in order.
  int waiting_ = -1;
  std::vector<std::pair<int, int>> waitingParams_;
};
