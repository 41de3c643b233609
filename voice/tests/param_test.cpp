// The voice object and its parameter table, on the staged tone voice and on
// small data modules built for the tests.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "vb_tone.h"
#include "voice/v_param.h"
#include "voice/v_voice.h"

namespace {

// Checks that a voice loads from a data module, takes parameters by text command and prepares
// utterances with its audio database. The fixture loads the tone voice anew for each of its tests;
// its helpers send commands through vp_command and read the feature table directly, so what is
// stored is checked apart from what is reported. Later tests load small modules that share one
// file name and differ by folder, and write databases whose name and timestamp match or do not.
// Utterances are released and deleted before their voice is unloaded. The phone lookups at the end
// need no voice.
const char* kDataModule = "voice_pl_lirae16s.so";

class ParamTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from here before the descriptor is read through a null pointer, and
  // gtest then skips the test body. TearDown still runs, so vv_unload can be handed null.
  void SetUp() override {
    voice_ = vv_load(TONE_VOICE_DIR, kDataModule);
    ASSERT_NE(voice_, nullptr);
    ranges_ = voice_->descriptor->ranges;
  }
  void TearDown() override { vv_unload(voice_); }

  // The command gets the address of this function's own copy, so anything written back through it
  // is dropped. Use Get when the answer matters.
  int Run(const std::string& command, int value = 0) { return vp_command(voice_, command.c_str(), &value); }
  int Get(const std::string& command) {
    // An unlikely start value makes a command that reports success without writing an answer fail
    // the caller's comparison.
    int value = -12345;
    EXPECT_EQ(vp_command(voice_, command.c_str(), &value), 1) << command;
    return value;
  }
  // The -1 fallback is what an absent feature, such as a misspelt name, reads as. Present tells
  // absence apart from a stored value.
  float Float(const char* feature) { return get_param_float(voice_->voice->features, feature, -1.0f); }
  bool Present(const char* feature) { return feat_present(voice_->voice->features, feature) != 0; }

  VoiceHandle* voice_ = nullptr;
  const v_param_ranges* ranges_ = nullptr;
};

// The scale runs from 1 to 99, with range[0] at 1 and range[1] at 99. The ends are compared with
// EXPECT_EQ, not a tolerance, so the conversion must hit them without rounding error.
TEST_F(ParamTest, ScaleEndsStoreTheRangeEndsExactlyAndOutsideValuesAreRefused) {
  struct Row {
    const char* parameter;
    // The command word and the feature name are kept apart because they can differ: "dur_stretch"
    // is stored as "duration_stretch".
    const char* feature;
    const float* range;
  } rows[] = {{"volume", "volume", ranges_->volume},
              {"dur_stretch", "duration_stretch", ranges_->duration_stretch},
              {"pitch_stretch", "pitch_stretch", ranges_->pitch_stretch}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parameter);
    std::string set = std::string("set:") + row.parameter;
    EXPECT_EQ(Run(set, 1), 1);
    EXPECT_EQ(Float(row.feature), row.range[0]);
    EXPECT_EQ(Run(set, 99), 1);
    EXPECT_EQ(Float(row.feature), row.range[1]);
    // These are the nearest neighbours of the scale on both sides and two values far outside it.
    // The feature holds the upper end from the set to 99, so a value clamped to the lower end or
    // stored unchecked would show up.
    for (int bad : {0, 100, -1, 1000}) {
      EXPECT_EQ(Run(set, bad), 0) << bad;
      EXPECT_EQ(Float(row.feature), row.range[1]) << "a refused set changed the feature";
    }
    EXPECT_EQ(Get(std::string("get:") + row.parameter + ":min"), 1);
    EXPECT_EQ(Get(std::string("get:") + row.parameter + ":max"), 99);
  }
}

// Each position goes through a float in the parameter's range and back to an integer. A conversion
// back that merely truncated could turn a position stored slightly low into the one below it.
TEST_F(ParamTest, EveryScalePositionReadsBackAsItself) {
  for (const char* parameter : {"volume", "dur_stretch", "pitch_stretch"})
    for (int v = 1; v <= 99; ++v) {
      ASSERT_EQ(Run(std::string("set:") + parameter, v), 1);
      ASSERT_EQ(Get(std::string("get:") + parameter), v) << parameter;
    }
}

TEST_F(ParamTest, ModifiersStoreAndReportTheTriple) {
  EXPECT_EQ(Run("set:volume:min"), 1);
  EXPECT_EQ(Float("volume"), ranges_->volume[0]);
  EXPECT_EQ(Run("set:volume:max"), 1);
  EXPECT_EQ(Float("volume"), ranges_->volume[1]);
  // The third number of a range is its default, after the minimum and the maximum.
  EXPECT_EQ(Run("set:volume:def"), 1);
  EXPECT_EQ(Float("volume"), ranges_->volume[2]);
  // A fourth field is ignored; an empty or unknown modifier refuses.
  EXPECT_EQ(Run("set:volume:max:whatever"), 1);
  EXPECT_EQ(Float("volume"), ranges_->volume[1]);
  // The value 50 is valid on the scale, so the refusal comes from the modifier alone. A trailing
  // colon counts as an empty modifier, not as a missing one.
  EXPECT_EQ(Run("set:volume:", 50), 0);
  EXPECT_EQ(Run("set:volume:mid", 50), 0);
  EXPECT_EQ(Float("volume"), ranges_->volume[1]);
}

TEST_F(ParamTest, FreshVoiceHasRangeDefaultsAndLeavesTheLaterRowsAbsent) {
  // dur_stretch starts at the range default, not at the 0.9 set before it.
  const float* d = ranges_->duration_stretch;
  // The inverse of the scale: 98 steps lie between positions 1 and 99. With a range of 0.5 to 2.0
  // and a default of 1.0, s is 0.5 * 98 / 1.5 + 1, about 33.67.
  double s = (d[2] - d[0]) * 98.0 / (d[1] - d[0]) + 1;
  // Rounds to the nearest position, with an exact half going down: 33.67 gives 34, and 33.5 would
  // give 33.
  int expected = static_cast<int>(s) + (s - static_cast<int>(s) > 0.5 ? 1 : 0);
  EXPECT_EQ(Get("get:dur_stretch"), expected);
  EXPECT_EQ(Float("duration_stretch"), d[2]);
  EXPECT_EQ(Float("volume"), ranges_->volume[2]);
  EXPECT_EQ(Float("pitch_stretch"), ranges_->pitch_stretch[2]);
  // Absence matters because a get still answers for some of these: pl_encoding and optimization
  // both report 1 on a fresh voice. That answer is a fallback, not a stored value.
  for (const char* absent :
       {"eng_use_devel_enc", "eng_pl_encoding", "pause_base_len", "optimization", "eng_dict_first_match"})
    EXPECT_FALSE(Present(absent)) << absent;
  // The fallback of -1 keeps a stored 0 distinct from a feature that is not there, which the
  // use_devel_enc check below depends on.
  EXPECT_EQ(get_param_int(voice_->voice->features, "read_full_numbers", -1), 1);
  EXPECT_EQ(get_param_int(voice_->voice->features, "use_devel_enc", -1), 0);
  EXPECT_EQ(get_param_int(voice_->voice->features, "sample_rate", -1), 16000);
  EXPECT_STREQ(get_param_string(voice_->voice->features, "name", ""), "vox_pl_tone16s");
}

// The rows run in order on one voice, so accepted sets stay in force for the checks after the
// loop. Flags take 0 or 1 and refuse modifiers, even "def"; pause_break refuses 3; command words
// are case-sensitive.
TEST_F(ParamTest, FlagsChoicesAndRefusals) {
  struct Case {
    const char* command;
    int value;
    int result;
  } cases[] = {
      {"set:pause_break:def", 1, 0},
      {"set:read_dates", 2, 0},
      {"set:read_dates", -1, 0},
      {"get:read_dates:max", 0, 0},
      {"set:pause_break", 3, 0},
      {"set:pl_encoding", 0, 0},
      {"set:optimization", 3, 0},
      {"put:volume", 5, 0},
      {"set:loudness", 5, 0},
      {"set", 5, 0},
      {"", 5, 0},
      {"SET:volume", 5, 0},
      {"set:read_dates", 0, 1},
      {"set:spell_mode:def", 0, 0},
      {"set:dict_first_match", 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.command, c.value), c.result) << c.command << " " << c.value;
  EXPECT_EQ(Get("get:spell_mode"), 0);
  // Still 1 after the refused set to 0 above, so a refusal leaves the choice as it was.
  EXPECT_EQ(Get("get:pl_encoding"), 1);
  EXPECT_EQ(Run("set:pl_encoding", 2), 1);
  EXPECT_EQ(Get("get:pl_encoding"), 2);
  // A choice is stored as the word it stands for, not as its number; the get has to turn the word
  // back into 2.
  EXPECT_STREQ(get_param_string(voice_->voice->features, "eng_pl_encoding", ""), "cp1250");
  EXPECT_EQ(Get("get:pause_break"), 1);
  EXPECT_EQ(Run("set:pause_break", 2), 1);
  // Choice 2 of pause_break is kept as a pause length under another feature name, and the get
  // recovers the choice from that number.
  EXPECT_FLOAT_EQ(Float("pause_base_len"), 0.65f);
  EXPECT_EQ(Get("get:pause_break"), 2);
  // use_devel_enc works on "eng_use_devel_enc", not on the default feature.
  EXPECT_EQ(Run("set:use_devel_enc", 1), 1);
  EXPECT_EQ(get_param_int(voice_->voice->features, "eng_use_devel_enc", -1), 1);
  EXPECT_EQ(get_param_int(voice_->voice->features, "use_devel_enc", -1), 0);
}

// The stored word must be exactly "agressive" to read as 2; other strings, the empty one and the
// spelling with two g's among them, read as 1. The set and the get must keep using the same
// spelling.
TEST_F(ParamTest, OptimisationAnswersTwoOnlyForAgressive) {
  EXPECT_EQ(Get("get:optimization"), 1);
  for (const char* stored : {"normal", "aggressive", "", "fast"}) {
    // Writing the feature directly bypasses vp_command, which is how words that no set command
    // would store get in.
    feat_set_string(voice_->voice->features, "optimization", stored);
    EXPECT_EQ(Get("get:optimization"), 1) << stored;
  }
  // A value of another type is read as absent, never as a fatal mismatch.
  feat_set_int(voice_->voice->features, "optimization", 2);
  EXPECT_EQ(Get("get:optimization"), 1);
  feat_set_float(voice_->voice->features, "eng_pl_encoding", 2.0f);
  EXPECT_EQ(Get("get:pl_encoding"), 1);
  // The feature holds an integer at this point, so the set also has to replace a value of another
  // type with its string.
  EXPECT_EQ(Run("set:optimization", 2), 1);
  EXPECT_STREQ(get_param_string(voice_->voice->features, "optimization", ""), "agressive");
  EXPECT_EQ(Get("get:optimization"), 2);
}

TEST_F(ParamTest, HandleWordsAndAudioDatabasePath) {
  // Reads the handle as pointer-sized words to pin its layout: the descriptor pointer comes first
  // and the sample rate second. Reordering those fields breaks this test even if all named
  // accesses still compile.
  const intptr_t* words = reinterpret_cast<const intptr_t*>(voice_);
  EXPECT_EQ(reinterpret_cast<const void*>(words[0]), voice_->descriptor);
  // The rate is also the sixth word of the descriptor, which is byte offset 40 where pointers take
  // eight bytes.
  EXPECT_EQ(reinterpret_cast<const intptr_t*>(words[0])[5], 16000);
  EXPECT_EQ(words[1], 16000);
  std::string path = get_param_string(voice_->voice->features, "voxdb_path", "");
  // The path is the folder given to vv_load, a slash and the voice's own name, which is not the
  // module's file name.
  EXPECT_EQ(path, std::string(TONE_VOICE_DIR) + "/vox_pl_tone16s");
}

TEST(VoiceLoad, RefusedDescriptorsAndMissingModulesGiveNoVoiceAndOneDiagnostic) {
  struct Case {
    const char* folder;
    const char* diagnostic;
  } cases[] = {
      {"bad_rate", "8000, 16000 or 32000"},
      {"flat_range", "max <= min"},
      {"no_voice_lib", "has no voice_lib"},
      {"missing", "cannot load voice data"},
  };
  for (const Case& c : cases) {
    std::string folder = std::string(VOICE_TEST_MODULES) + "/" + c.folder;
    // Capturing starts before the load because the diagnostic is written during it. The check
    // looks for a part of the text, so the wording around it may change.
    testing::internal::CaptureStderr();
    VoiceHandle* voice = vv_load(folder.c_str(), kDataModule);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(voice, nullptr) << c.folder;
    EXPECT_NE(err.find(c.diagnostic), std::string::npos) << c.folder << ": " << err;
    vv_unload(voice);
  }
  // Loading a sound module from the same tree shows that the refusals above come from the contents
  // of their folders, not from a wrong base path.
  std::string good = std::string(VOICE_TEST_MODULES) + "/good";
  VoiceHandle* voice = vv_load(good.c_str(), kDataModule);
  EXPECT_NE(voice, nullptr);
  vv_unload(voice);
}

TEST(VoiceLoad, OnlyTheModulesOwnUttInitIsTheHook) {
  std::string flite_only = std::string(VOICE_TEST_MODULES) + "/flite_only";
  VoiceHandle* plain = vv_load(flite_only.c_str(), kDataModule);
  // dlsym on a module handle also searches the libraries the module depends on, so a non-null
  // result does not prove that the module defines the symbol. The loader has to tell the two
  // apart.
  ASSERT_NE(plain, nullptr);
  // libflite's utt_init is reachable through the module, but is not its hook.
  EXPECT_NE(dlsym(plain->module, "utt_init"), nullptr);
  EXPECT_EQ(plain->voice->utt_init, nullptr);
  vv_unload(plain);

  std::string own = std::string(VOICE_TEST_MODULES) + "/own_hook";
  VoiceHandle* hooked = vv_load(own.c_str(), kDataModule);
  ASSERT_NE(hooked, nullptr);
  // Here the module's own definition is found first, since dlsym searches the module before its
  // dependencies.
  EXPECT_EQ(reinterpret_cast<void*>(hooked->voice->utt_init), dlsym(hooked->module, "utt_init"));
  vv_unload(hooked);
}

// Writes a one-record database for the utterance set-up checks.
void WriteDb(const std::string& path, const std::string& name, uint32_t timestamp) {
  vb_unit_audio unit;
  // One period of 100 samples, matched by exactly 100 samples of silence below; the two lengths
  // must agree if either is changed.
  unit.periods = {100};
  unit.samples.assign(100, 0);
  std::vector<std::vector<uint8_t>> records(1);
  std::string error;
  // A failed ASSERT leaves this helper, not the calling test, which then goes on without a usable
  // database.
  ASSERT_TRUE(vb_encode_record(16000, 8, unit, records[0], &error)) << error;
  std::vector<vb_record_ref> refs;
  ASSERT_TRUE(vb_write_db6(path, {name, 16000, timestamp}, records, refs, &error)) << error;
}

TEST(UtteranceSetUp, OpensTheDatabaseAndCallsTheHook) {
  plat::test::ScratchFolder dir;
  std::string own = std::string(VOICE_TEST_MODULES) + "/own_hook";
  VoiceHandle* voice = vv_load(own.c_str(), kDataModule);
  ASSERT_NE(voice, nullptr);
  struct Case {
    const char* name;
    uint32_t timestamp;
    bool opens;
  } cases[] = {{"vox_test", 7, true}, {"vox_other", 7, false}, {"vox_test", 8, false}};
  for (const Case& c : cases) {
    // The timestamp in the file name, as in "vox_test7" and "vox_test8", gives each case its own
    // path, so no case can reuse a file opened for an earlier one.
    std::string db = dir / (std::string(c.name) + std::to_string(c.timestamp));
    WriteDb(db, c.name, c.timestamp);
    feat_set_string(voice->voice->features, "voxdb_path", db.c_str());
    cst_utterance* utt = new_utterance();
    testing::internal::CaptureStderr();
    int result = vv_setup_utterance(voice, utt);
    std::string err = testing::internal::GetCapturedStderr();
    // Checked ahead of the result because the hook must have run even when the database is
    // refused.
    EXPECT_EQ(get_param_int(utt->features, "hooked", 0), 1);
    if (c.opens) {
      EXPECT_EQ(result, 0);
      ASSERT_NE(vv_utterance_voxdb(utt), nullptr);
      EXPECT_STREQ(vv_utterance_voxdb(utt)->name, "vox_test");
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(result, -1) << c.name << " " << c.timestamp;
      EXPECT_EQ(vv_utterance_voxdb(utt), nullptr);
      // The whole captured text is compared, so a second message would fail the test as well.
      EXPECT_EQ(err, "voice: **Error: cannot load data file " + db + "\n");
    }
    // The database handle is given back while the utterance still exists; deleting comes after.
    vv_release_utterance(utt);
    delete_utterance(utt);
  }
  // An empty path means no audio database at all.
  feat_set_string(voice->voice->features, "voxdb_path", "");
  cst_utterance* utt = new_utterance();
  EXPECT_EQ(vv_setup_utterance(voice, utt), 0);
  EXPECT_EQ(vv_utterance_voxdb(utt), nullptr);
  delete_utterance(utt);
  vv_unload(voice);
}

// The open files of this process.
int OpenFiles() {
  int n = 0;
  // Counts the entries Linux lists for this process. The descriptor used to read the folder is
  // counted too, but equally in each call, so differences between two counts hold.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A voice speaking sentence after sentence opens and checks its audio
// database once: the utterances read the one open file, each through a
// handle with a decoder of its own. A file put in the database's place
// (renamed over it) is opened and checked anew.
TEST(UtteranceSetUp, TheUtterancesOfAVoiceShareOneOpenAudioDatabase) {
  plat::test::ScratchFolder dir;
  std::string own = std::string(VOICE_TEST_MODULES) + "/own_hook";
  VoiceHandle* voice = vv_load(own.c_str(), kDataModule);
  ASSERT_NE(voice, nullptr);
  const std::string db = dir / "vox_test";
  WriteDb(db, "vox_test", 7);
  feat_set_string(voice->voice->features, "voxdb_path", db.c_str());
  // Taken after the module is loaded and the database written, so neither adds to the later
  // difference.
  const int before = OpenFiles();
  std::vector<cst_utterance*> utts;
  for (int i = 0; i < 20; ++i) {
    utts.push_back(new_utterance());
    ASSERT_EQ(vv_setup_utterance(voice, utts.back()), 0) << i;
  }
  EXPECT_LE(OpenFiles(), before + 1) << "an open file for every utterance";
  vx_db* first = vv_utterance_voxdb(utts[0]);
  vx_db* second = vv_utterance_voxdb(utts[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->fd, second->fd);
  // Each reads its records through a decoder of its own, made when it first
  // decodes one.
  const auto record = int32_t(std::filesystem::file_size(db) - VX_HEADER6);
  for (vx_db* handle : {first, second}) {
    v_track* track = vx_read_record(handle, 0, record);
    EXPECT_NE(track, nullptr);
    vt_free(track);
  }
  EXPECT_NE(first->decoder, nullptr);
  EXPECT_NE(first->decoder, second->decoder);
  EXPECT_STREQ(second->name, "vox_test");
  // Releasing some utterances leaves the others' database readable.
  for (int i = 0; i < 10; ++i) vv_release_utterance(utts[size_t(i)]);
  // F_GETFD gives -1 on a closed descriptor. Equality with FD_CLOEXEC shows both that the file is
  // still open after ten releases and that it is not inherited across an exec.
  EXPECT_EQ(fcntl(vv_utterance_voxdb(utts[15])->fd, F_GETFD), FD_CLOEXEC);

  // A database of another timestamp put in its place is refused.
  WriteDb(dir / "replacement", "vox_test", 8);
  // A rename swaps the directory entry and leaves the old file alive for those who have it open.
  // Writing over the path in place would change the data under the earlier utterances.
  std::filesystem::rename(dir / "replacement", db);
  cst_utterance* refused = new_utterance();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vv_setup_utterance(voice, refused), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "voice: **Error: cannot load data file " + db + "\n");
  delete_utterance(refused);
  // The utterances set up before still read the file they opened.
  EXPECT_EQ(fcntl(vv_utterance_voxdb(utts[15])->fd, F_GETFD), FD_CLOEXEC);
  // The first ten were released above and go through vv_release_utterance again here, so this loop
  // depends on a repeated release being accepted.
  for (cst_utterance* utt : utts) {
    vv_release_utterance(utt);
    delete_utterance(utt);
  }
  vv_unload(voice);
  // The voice itself may keep the shared file open after the last utterance is gone, so the count
  // is taken after vv_unload.
  EXPECT_LE(OpenFiles(), before) << "a database left open after the voice";
}

TEST(PhoneIndex, SortedAndLinearLookups) {
  const char* sorted[] = {"a", "b", "c", "e", "pau"};
  const char* unsorted[] = {"pau", "e", "a", "c", "b"};
  struct Case {
    const char* name;
    int sorted, unsorted;
  } cases[] = {{"a", 0, 2},   {"b", 1, 4}, {"c", 2, 3},  {"e", 3, 1},
               {"pau", 4, 0}, {"d", 4, 4}, {"zz", 4, 4}, {"", 4, 4}};
  for (const Case& c : cases) {
    // The third argument says whether the list is sorted. A name not found gives the last index, 4
    // of 5, which is the same answer as for a real last entry: "pau" in the sorted list, "b" in
    // the other.
    EXPECT_EQ(vv_phone_index(sorted, 5, 1, c.name), c.sorted) << c.name;
    EXPECT_EQ(vv_phone_index(unsorted, 5, 0, c.name), c.unsorted) << c.name;
  }
}

TEST(PhoneIndex, FeatureValuesOfPhones) {
  static const char* const featnames[] = {"vc", "ctype", nullptr};
  const cst_val* featvals[] = {string_val("+"), string_val("-"), string_val("s"), string_val("0"), nullptr};
  static const char* const phones[] = {"a", "p", "pau"};
  // Each row holds one index into featvals per feature name, in the order of featnames. Phone "p"
  // has {1, 2}, so its vc is "-" and its ctype is "s"; "pau" has {1, 3}, which gives the "0"
  // expected for an unknown phone.
  static const int a[] = {0, 3}, p[] = {1, 2}, pau[] = {1, 3};
  static const int* const table[] = {a, p, pau};
  cst_phoneset set = {"test", featnames, featvals, phones, "pau", 3, table, 0};
  EXPECT_STREQ(vv_phone_feature(&set, 1, "a", "vc"), "+");
  EXPECT_STREQ(vv_phone_feature(&set, 1, "p", "ctype"), "s");
  // An unknown phone reads as the last one.
  EXPECT_STREQ(vv_phone_feature(&set, 1, "x", "ctype"), "0");
  testing::internal::CaptureStderr();
  EXPECT_EQ(vv_phone_feature(&set, 0, "a", "cvox"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "voice: phone set test has no feature cvox\n");
  // string_val allocated these values and the set merely points at them, so the test frees them
  // itself.
  for (const cst_val** v = featvals; *v; ++v) delete_val(const_cast<cst_val*>(*v));
}

}  // namespace
