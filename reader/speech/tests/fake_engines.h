// Fake voice engines, in place of the real ones (own voices, espeak-ng for
// SAPI 5, Flite for SAPI 4) in the tests of the voice numbering and the
// catalogue: the real engines' voice lists are whatever is installed, while
// these tests need lists of chosen sizes, languages and vendors, engines that
// fail on purpose, and a log of the calls made.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/voices/voice_directory.h"

struct FakeVoice {
  std::u16string description, name, vendor;
  int languageId = 0;
};

// Shared by all engines a factory creates: what they were asked to do.
struct FakeEngineLog {
  std::vector<std::string> calls;
  int created = 0;
};

class FakeEngine : public CUniVoice {
 public:
  FakeEngine(std::string tag, std::vector<FakeVoice> voices, FakeEngineLog* log)
      : tag_(std::move(tag)), voices_(std::move(voices)), log_(log) {
    ++log_->created;
  }
  ~FakeEngine() override { Log("deleted"); }

  int GetVoiceCount() override { return int(voices_.size()); }
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask) override {
    if (index < 0 || index >= int(voices_.size())) return -1;
    const FakeVoice& v = voices_[index];
    if (type) *type = 99;  // the directory decides the type from the range
    Copy(description, descriptionSize, v.description);
    Copy(name, nameSize, v.name);
    Copy(vendor, vendorSize, v.vendor);
    if (language) *language = v.languageId;
    if (dialogMask) *dialogMask = kDialogGeneral;
    return 0;
  }
  int SelectVoice(int index) override {
    Log("select " + std::to_string(index));
    return index >= 0 && index < int(voices_.size()) ? (failSelect_ ? -2 : 0) : -1;
  }
  int SpeakSilence(int ms) override { return Log("silence " + std::to_string(ms)); }
  int Speak(const std::u16string* text, int flags, int cookie) override {
    return Log("speak " + std::string(text->begin(), text->end()) + " " + std::to_string(flags) + " " +
               std::to_string(cookie));
  }
  int SilenceToFile(const char16_t*, int ms) override { return Log("silence-file " + std::to_string(ms)); }
  int SpeakToFile(std::u16string, const char16_t*, int, float) override { return Log("speak-file"); }
  int Stop() override { return Log("stop"); }
  int WaitUntilDone() override { return Log("wait"); }
  int GetDialogMask() override { return kDialogGeneral; }
  int ShowDialog(void*, int which) override { return Log("dialog " + std::to_string(which)); }
  int SetParam(int type, int value) override {
    if (type == kParamVolume && (value < 0 || value > 100)) return -1;
    return Log("param " + std::to_string(type) + " " + std::to_string(value));
  }
  int GetParam(int, int which) override { return which == 1 ? 100 : 0; }

  bool failSelect_ = false;

 private:
  int Log(const std::string& what) {
    log_->calls.push_back(tag_ + " " + what);
    return 0;
  }
  static void Copy(char16_t* dst, int size, const std::u16string& s) {
    if (!dst || size <= 0) return;
    int i = 0;
    for (; i < size - 1 && i < int(s.size()); ++i) dst[i] = s[i];
    dst[i] = 0;
  }
  std::string tag_;
  std::vector<FakeVoice> voices_;
  FakeEngineLog* log_;
};

inline VoiceEngineFactory FakeFactory(std::string tag, std::vector<FakeVoice> voices, FakeEngineLog* log) {
  return [=](CTTSCallback*) { return std::make_unique<FakeEngine>(tag, voices, log); };
}

// Two own voices, three SAPI 5 voices and one SAPI 4 voice.
inline VoiceEngineFactories FakeEnginesTwoThreeOne(FakeEngineLog* log) {
  VoiceEngineFactories f;
  f.own = FakeFactory("own",
                      {{u"Lectavo 1.3", u"Torvin", u"Tarn Software", 0x415},
                       {u"Lectavo 1.4", u"Sorelle", u"TARN SOFTWARE Ltd", 0x409}},
                      log);
  f.sapi5 = FakeFactory("sapi5",
                        {{u"Anna - Polish", u"Anna", u"Other Vendor", 0x415},
                         {u"Bob - English", u"Bob", u"Other Vendor", 0x409},
                         {u"Cleo", u"Cleo", u"Third", 0}},
                        log);
  f.sapi4 = FakeFactory("sapi4", {{u"Mode Zed", u"Zed", u"Old Vendor", 0x41A}}, log);
  return f;
}
