#include "reader/speech/engines/espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

#include "platform/log.h"
#include "platform/module.h"
#include "platform/text.h"
#include "reader/speech/voices/language_table.h"

namespace {

constexpr int kEnglishUs = 0x409;

std::mutex& EspeakLock() {
  static std::mutex lock;
  return lock;
}

// espeak-ng's entries, from its library, loaded when the first engine is
// made and kept for the rest of the process. The library links the sound
// servers' clients and what they link (some thirty libraries): linked into
// the programs, all of them were loaded and relocated at every start, a
// program that never speaks through espeak-ng included.
struct EspeakLibrary {
  decltype(&espeak_ng_InitializePath) initializePath = nullptr;
  decltype(&espeak_ng_Initialize) initialize = nullptr;
  decltype(&espeak_ng_InitializeOutput) initializeOutput = nullptr;
  decltype(&espeak_ng_GetSampleRate) sampleRate = nullptr;
  decltype(&espeak_ListVoices) listVoices = nullptr;
  decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
  decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
  decltype(&espeak_SetParameter) setParameter = nullptr;
  decltype(&espeak_Synth) synth = nullptr;
  decltype(&espeak_Synchronize) synchronize = nullptr;
};

// Under EspeakLock: the library's entries, or null when it cannot be loaded
// or lacks one.
const EspeakLibrary* LibraryLocked() {
  static const EspeakLibrary* library = []() -> const EspeakLibrary* {
    static EspeakLibrary l;
    plat::KeptLibrary espeak(LECTAVO_ESPEAK_LIBRARY);
    espeak.Find(l.initializePath, "espeak_ng_InitializePath");
    espeak.Find(l.initialize, "espeak_ng_Initialize");
    espeak.Find(l.initializeOutput, "espeak_ng_InitializeOutput");
    espeak.Find(l.sampleRate, "espeak_ng_GetSampleRate");
    espeak.Find(l.listVoices, "espeak_ListVoices");
    espeak.Find(l.setVoiceByName, "espeak_SetVoiceByName");
    espeak.Find(l.setSynthCallback, "espeak_SetSynthCallback");
    espeak.Find(l.setParameter, "espeak_SetParameter");
    espeak.Find(l.synth, "espeak_Synth");
    espeak.Find(l.synchronize, "espeak_Synchronize");
    // Its code runs until the process ends (the reader's speaking thread
    // may be inside it at exit): it is never unloaded.
    if (!espeak.Complete()) {
      plat::LogWarning("voice", "espeak-ng: %s", espeak.Error().c_str());
      return nullptr;
    }
    return &l;
  }();
  return library;
}

// Whether the engine could be initialised; held under EspeakLock. Only the
// voices and the phoneme data: enough to list and choose voices.
bool InitLocked() {
  static const bool ready = [] {
    const EspeakLibrary* espeak = LibraryLocked();
    if (!espeak) return false;
    espeak->initializePath(nullptr);
    return espeak->initialize(nullptr) == ENS_OK;
  }();
  return ready;
}

// Under EspeakLock, once InitLocked has answered true: the synthesis
// buffers, made before the first text is rendered. espeak-ng 1.51 opens a
// client of the sound server here whatever the mode (it makes its audio
// device object unconditionally), which makes the server's folders in the
// user's run-time folder, or starts a server: so only when speech is to be
// made, never to list or choose a voice. The samples come back through the
// callback; espeak-ng itself plays nothing.
bool OutputLocked() {
  static const bool ready =
      LibraryLocked()->initializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 100, nullptr) == ENS_OK;
  return ready;
}

// Under EspeakLock, once InitLocked has answered true: the library.
const EspeakLibrary& Espeak() { return *LibraryLocked(); }

struct Collector {
  RenderedSpeech* out;
  const std::atomic<bool>* stop;
};

int OnSynth(short* wav, int count, espeak_EVENT* events) {
  auto* c = static_cast<Collector*>(events ? events->user_data : nullptr);
  if (!c) return 0;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    // espeak-ng counts from 1; a word event at 0 points at no character of
    // the text. One comes at the end of a text now and then, after another
    // text spoken before it in another voice: it is not a word of this text.
    if (e->type != espeakEVENT_WORD || e->text_position < 1) continue;
    RenderedSpeech::Word w;
    w.offset = e->text_position - 1;  // espeak-ng counts from 1
    w.length = e->length;
    w.sample = size_t(int64_t(e->audio_position) * c->out->sampleRate / 1000);
    c->out->words.push_back(w);
  }
  if (wav && count > 0) {
    c->out->samples.insert(c->out->samples.end(), wav, wav + count);
    CountSpeechSamples(size_t(count));
  }
  // A stop abandons the rest of the text.
  return c->stop && c->stop->load() ? 1 : 0;
}

}  // namespace

int EspeakLanguageId(const std::string& language) {
  std::string primary = plat::AsciiLower(language.substr(0, language.find('-')));
  // Languages the table knows under the code of their macrolanguage or of
  // their written standard.
  static const std::pair<const char*, const char*> kSameAs[] = {{"cmn", "zh"}, {"yue", "zh"}, {"hak", "zh"},
                                                                {"nb", "no"},  {"nn", "no"},  {"hyw", "hy"}};
  for (const auto& [code, table] : kSameAs)
    if (primary == code) primary = table;
  int index = -1;
  if (!primary.empty() && FindLanguageByCode(plat::Utf8ToU16(primary), &index) && index >= 0)
    return int(LanguageAt(index).langId) | 0x400;  // the default sublanguage
  // A language the table lacks is not passed off as another one, nor as
  // no language at all (which the catalogue would take for the interface's);
  // only a voice that names no language counts as US English.
  return primary.empty() ? kEnglishUs : int(kLangIdUnlisted);
}

const std::vector<EspeakVoiceEntry>& CSapi5Voice::Voices() {
  static const std::vector<EspeakVoiceEntry> voices = [] {
    std::vector<EspeakVoiceEntry> list;
    std::lock_guard<std::mutex> hold(EspeakLock());
    if (!InitLocked()) return list;
    for (const espeak_VOICE** v = Espeak().listVoices(nullptr); v && *v; ++v) {
      // The languages field: a priority byte, then the language name.
      const char* languages = (*v)->languages;
      const std::string language = languages && languages[0] ? languages + 1 : "";
      list.push_back({(*v)->name ? (*v)->name : "", language, EspeakLanguageId(language)});
    }
    return list;
  }();
  return voices;
}

CSapi5Voice::CSapi5Voice(CTTSCallback* sink, std::string audioBackend)
    : CStandInVoice(sink, std::move(audioBackend)) {
  std::lock_guard<std::mutex> hold(EspeakLock());
  if (!InitLocked()) throw std::runtime_error("espeak-ng cannot be initialised");
}

int CSapi5Voice::GetVoiceCount() { return int(Voices().size()); }

int CSapi5Voice::GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize,
                              char16_t* name, int nameSize, char16_t* vendor, int vendorSize, int* language,
                              int* dialogMask) {
  const auto& voices = Voices();
  if (index < 0 || index >= int(voices.size())) return -1;
  const EspeakVoiceEntry& v = voices[index];
  CopyVoiceText(description, descriptionSize, plat::Utf8ToU16("eSpeak NG " + v.name + " - " + v.language));
  CopyVoiceText(name, nameSize, plat::Utf8ToU16(v.name));
  CopyVoiceText(vendor, vendorSize, u"eSpeak NG");
  if (language) *language = v.languageId;
  if (type) *type = 2;
  if (dialogMask) *dialogMask = GetDialogMask();
  return 0;
}

int CSapi5Voice::SelectVoice(int index) {
  if (index < 0 || index >= int(Voices().size())) return -1;
  Stop();
  std::lock_guard<std::mutex> hold(EspeakLock());
  if (Espeak().setVoiceByName(Voices()[index].name.c_str()) != EE_OK) return -2;
  voice_ = index;
  AllowFileOutput();
  return 0;
}

bool CSapi5Voice::Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
                         const std::atomic<bool>& cancel) {
  std::lock_guard<std::mutex> hold(EspeakLock());
  if (!InitLocked() || !OutputLocked()) return false;
  Espeak().setSynthCallback(OnSynth);
  // The engine is shared: this engine's voice, rate and volume each time.
  if (Espeak().setVoiceByName(Voices()[voice_].name.c_str()) != EE_OK) return false;
  // The voice's rate (espeak-ng knows none before a voice is chosen).
  const int rate = Espeak().sampleRate();
  if (rate <= 0) return false;
  out->sampleRate = rate;
  // Speed -10 .. 10 onto 80 .. 175 .. 390 words a minute; volume 0 .. 100
  // is espeak-ng's own scale up to its normal 100.
  const int speed = speed_.load();
  const int wpm = speed < 0 ? 175 + speed * 95 / 10 : 175 + speed * 215 / 10;
  Espeak().setParameter(espeakRATE, wpm, 0);
  Espeak().setParameter(espeakVOLUME, volume_.load(), 0);
  Collector collector{out, &cancel};
  espeak_ERROR result;
  if (silence) {
    const std::string ssml = "<speak><break time=\"" + std::to_string(silenceMs) + "ms\"/></speak>";
    result = Espeak().synth(ssml.c_str(), ssml.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML,
                            nullptr, &collector);
  } else {
    // Plain text: the user's "<" and "&" are read, not taken as markup.
    // espeak-ng counts word positions in characters of its UTF-8 input.
    const std::string utf8 = plat::U16ToUtf8(text);
    result = Espeak().synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                            &collector);
  }
  if (result != EE_OK) return false;
  Espeak().synchronize();
  if (!silence) {
    // Characters (code points) back to UTF-16 offsets. Only a whole pair is
    // one character; half of one was sent as a replacement character of its
    // own, whatever follows it.
    std::vector<int> unitOf;
    for (size_t i = 0; i < text.size(); ++i) {
      unitOf.push_back(int(i));
      if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF)
        ++i;
    }
    unitOf.push_back(int(text.size()));
    auto toUnit = [&](int c) { return c < 0 ? 0 : unitOf[std::min<size_t>(size_t(c), unitOf.size() - 1)]; };
    for (RenderedSpeech::Word& w : out->words) {
      const int end = toUnit(w.offset + w.length);
      w.offset = toUnit(w.offset);
      w.length = end - w.offset;
    }
  }
  return true;
}
