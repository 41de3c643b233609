// The six staged voice libraries: their strings, their version blocks on
// either side of the hosts' adapter boundary (1.4.1.1), each loading its
// voice and speaking; and the voice module of the 1.4.2 build registering
// and unregistering its "VXDB" database.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/module.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "voice/v_flite.h"
#include "voice_lib.h"

namespace {

// Opens each library in the stage folder with dlopen and drives it through its exported C
// functions, looked up by name, as a host would. What a library should report comes from a table,
// so one test body serves them all. The calls nest: a stream belongs to a loaded voice and both
// run code in the library, so a test stops the stream, then unloads the voice, then closes the
// library. The last test does the same with a module that takes a database path and returns a
// Flite voice.
const std::string kVoices = VOICE_STAGE_DIR;

struct Build {
  const char* file;
  const char16_t* voice;
  const char16_t* version;
  bool second_adapter;  // file version 1.4.1.1 or later
  const char* text;
  int words;
};
// The version string and the file version are separate things: Voice_Torvin.so reports 1.4.0 and
// still has to carry a file version of at least 1.4.1.1.
const Build kBuilds[] = {
    {"Voice_Lirae13.so", u"Lirae", u"1.2.0", false, "Ala ma kota.", 3},
    {"Voice_Lirae.so", u"Lirae", u"1.2.0", false, "Ala ma kota.", 3},
    {"Voice_Torvin13.so", u"Torvin", u"1.2.0", false, "Ala ma kota.", 3},
    {"Voice_Torvin.so", u"Torvin", u"1.4.0", true, "Ala ma kota.", 3},
    {"Voice_Sorelle13.so", u"Sorelle", u"1.3.0", false, "Hello, world.", 2},
    {"Voice_Sorelle.so", u"Sorelle", u"1.4.2", true, "Hello, world.", 2},
};

// F cannot be deduced from the arguments, so each call names it. The cast checks nothing: F has to
// match the exported function's real signature.
template <class F>
F Export(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

TEST(VoiceBuilds, EveryLibraryReportsItselfLoadsAndSpeaks) {
  constexpr std::array<int, 4> kOldest{1, 3, 0, 1}, kSecond{1, 4, 1, 1};
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.file);
    std::string path = kVoices + "/" + b.file;
    auto version = plat::GetFileVersion(path);
    ASSERT_TRUE(version);
    EXPECT_GE(version->fixed, kOldest);
    EXPECT_EQ(version->fixed >= kSecond, b.second_adapter);
    // RTLD_NOW makes an unresolved function fail here, where dlerror() can name it, and not in the
    // middle of synthesis.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char16_t *engine = nullptr, *voice = nullptr, *vendor = nullptr, *ver = nullptr;
    ASSERT_EQ(Export<v_get_data_fn>(lib, "v_get_data")(&engine, &voice, &vendor, &ver), 0);
    EXPECT_EQ(std::u16string(engine), u"Kalemo");
    EXPECT_EQ(std::u16string(voice), b.voice);
    EXPECT_EQ(std::u16string(ver), b.version);
    VoiceHandle* v = Export<v_load_voice_fn>(lib, "v_load_voice")(plat::U16(kVoices).c_str());
    ASSERT_NE(v, nullptr);
    // The host's two ways of reading the rate agree.
    auto* head = reinterpret_cast<const VoiceHandleHead*>(v);
    EXPECT_EQ(head->sample_rate, 16000);
    // Held in a variable that outlives the stream, so the pointer passed below stays valid during
    // synthesis.
    std::u16string text = plat::U16(b.text);
    SpeechStream* s = Export<v_streamer_start_fn>(lib, "v_streamer_start")(v, text.c_str(), -1.0f);
    ASSERT_NE(s, nullptr);
    long samples = 0;
    int marks = 0;
    // A null chunk ends the stream. Both counts are read before the chunk goes back to the library
    // that made it.
    while (AudioChunk* c = Export<v_streamer_synth_fn>(lib, "v_streamer_synth")(s, 4096)) {
      samples += c->sample_count;
      marks += c->mark_count;
      Export<v_wave_delete_fn>(lib, "v_wave_delete")(c);
    }
    EXPECT_GT(samples, 8000) << "at least half a second of speech";
    EXPECT_EQ(marks, b.words) << "one mark per word";
    Export<v_streamer_stop_fn>(lib, "v_streamer_stop")(s);
    EXPECT_EQ(Export<v_unload_voice_fn>(lib, "v_unload_voice")(v), 0);
    dlclose(lib);
  }
}

TEST(VoiceBuilds, TheTorvinParametersHaveLetterUnitsAndNoPitch) {
  void* lib = dlopen((kVoices + "/Voice_Torvin13.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  VoiceHandle* v = Export<v_load_voice_fn>(lib, "v_load_voice")(plat::U16(kVoices).c_str());
  ASSERT_NE(v, nullptr);
  auto param = Export<v_voice_param_fn>(lib, "v_voice_param");
  // Starts at -1 so that the 1 expected below can only have been written by the call.
  int value = -1;
  EXPECT_EQ(param(v, u"get:super_spelling", &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(param(v, u"get:pitch_stretch", &value), 0);
  Export<v_unload_voice_fn>(lib, "v_unload_voice")(v);
  dlclose(lib);
}

TEST(VoiceBuilds, TheVoiceModuleRegistersAndUnregistersItsDatabase) {
  void* module = dlopen((kVoices + "/voice_us_sorelle.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = Export<cst_voice* (*)(const char*)>(module, "register_voice");
  auto unreg = Export<void (*)(cst_voice*)>(module, "unregister_voice");
  ASSERT_TRUE(reg && unreg && dlsym(module, "voice_lib"));
  // Not a database of this voice: nothing registered.
  plat::test::ScratchFolder scratch;
  std::string bogus = scratch.path() + "/vox";
  // The file has the right first four bytes and ends after 21, so recognising the tag alone is not
  // enough to accept it.
  FILE* f = fopen(bogus.c_str(), "wb");
  fputs("VXDB but nothing more", f);
  fclose(f);
  EXPECT_EQ(reg(bogus.c_str()), nullptr);
  EXPECT_EQ(reg((kVoices + "/vox_us_sorelle13s").c_str()), nullptr) << "a format 6 database";
  // Follows two refusals on purpose: a rejected path must leave the module able to register a good
  // one.
  cst_voice* voice = reg((kVoices + "/vox_us_sorelle16s").c_str());
  ASSERT_NE(voice, nullptr);
  // The 0 is what a missing feature would give, so this also shows that the feature is set.
  EXPECT_EQ(get_param_int(voice->features, "sample_rate", 0), 16000);
  EXPECT_TRUE(feat_present(voice->features, "lexicon"));
  unreg(voice);
  dlclose(module);
}

}  // namespace
