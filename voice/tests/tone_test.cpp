// The tone voice as staged (data module emitted as C and compiled, database
// beside it) and the emitter's literals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data_module_fixture.h"
#include "platform/testing/scratch.h"
#include "vb_tone.h"
#include "voice/v_voxdb.h"
#include "voice_data.h"

namespace {

// Opens the compiled voice module, whose tables the tests then read through data_. The path is
// joined by literal concatenation, so TONE_VOICE_DIR has to be a string literal.
class ToneVoiceTest : public vtest::DataModuleTest {
 protected:
  ToneVoiceTest() : DataModuleTest(TONE_VOICE_DIR "/voice_pl_lirae16s.so") {}
};

TEST_F(ToneVoiceTest, EveryDiphoneIsRecordedWithItsPhonesPeriods) {
  const v_unit_db* db = data_->unit_db;
  const auto& phones = vb_tone_phones();
  // One row for each ordered pair, a phone with itself included. With the check for repeated names
  // at the end, no pair can be missing behind a duplicate.
  ASSERT_EQ(db->diphone_count, static_cast<intptr_t>(phones.size() * phones.size()));
  EXPECT_EQ(data_->sample_rate, 16000);
  EXPECT_EQ(db->sample_rate, 16000);
  vx_db* audio = nullptr;
  ASSERT_EQ(vx_open((std::string(TONE_VOICE_DIR) + "/" + db->name).c_str(), &audio), VX_OK);
  // Module and database are separate files; equal stamps show that they belong to the same build.
  EXPECT_EQ(audio->timestamp, static_cast<uint32_t>(db->timestamp));
  std::set<std::string> names;
  for (intptr_t i = 0; i < db->diphone_count; ++i) {
    const v_diphone_row& row = db->diphones[i];
    names.insert(row.name);
    ASSERT_EQ(row.count, 1);
    const v_unit_candidate& c = row.candidates[0];
    std::string left = c.left->phone->names[2], right = c.right->phone->names[2];
    EXPECT_EQ(std::string(row.name), left + "-" + right);
    EXPECT_EQ(std::string(c.left->phone->names[3]), right) << "the left half's next phone";
    EXPECT_EQ(std::string(c.right->phone->names[1]), left) << "the right half's previous phone";
    // The track belongs to the caller, hence the vt_free at the end of each round.
    v_track* t = vx_read_record(audio, c.offset, c.length);
    ASSERT_NE(t, nullptr) << row.name;
    // The left phone's periods first, then the right phone's.
    int silence = 16000 / 100;
    // A period of 0 means that the phone has no tone; its periods are then expected to be 10 ms
    // long, 160 samples at 16000 Hz.
    uint32_t lp = vb_tone_period(left, 16000), rp = vb_tone_period(right, 16000);
    EXPECT_EQ(vt_period_length(t, 0), lp ? lp : silence) << row.name;
    EXPECT_EQ(vt_period_length(t, t->count - 1), rp ? rp : silence) << row.name;
    // Half of each phone's own length, in whole periods.
    EXPECT_FLOAT_EQ(c.left->duration, vb_tone_seconds(left));
    EXPECT_FLOAT_EQ(c.right->duration, vb_tone_seconds(right));
    uint32_t left_samples = 0;
    // Adds up the leading periods of the left phone's length and stops at the first that differs.
    for (int i = 0; i < t->count && vt_period_length(t, i) == (lp ? lp : silence); ++i)
      left_samples += vt_period_length(t, i);
    // In a pair such as "a-a" the count above runs on through the right half, so only unlike
    // phones are checked. The tolerance is one period because a half holds whole periods only.
    if (left != right) {
      EXPECT_NEAR(left_samples, vb_tone_seconds(left) * 16000 / 2, (lp ? lp : silence)) << row.name;
    }
    vt_free(t);
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(db->diphone_count)) << "diphone names repeat";
  vx_close(audio);
}

TEST(ToneVoice, FormatFourBuildReadsEveryEntry) {
  plat::test::ScratchFolder dir;
  vb_voice voice;
  std::vector<vb_unit_audio> audio;
  vb_build_tone(8000, "Tone", "vox_tone8", voice, audio);
  std::string error;
  ASSERT_TRUE(vb_write_voice_db(voice, audio, 4, dir / "vox_tone8", &error)) << error;
  vx_db* db = nullptr;
  ASSERT_EQ(vx_open((dir / "vox_tone8").c_str(), &db), VX_OK);
  EXPECT_EQ(db->index_count, static_cast<int>(audio.size()));
  for (const vb_diphone& d : voice.diphones) {
    // This read takes the offset alone, without the record length that vx_read_record needs.
    v_track* t = vx_read_entry(db, d.candidates[0].offset);
    ASSERT_NE(t, nullptr) << d.name;
    EXPECT_EQ(t->count, static_cast<int>(audio[d.candidates[0].audio].periods.size()));
    vt_free(t);
  }
  vx_close(db);
}

TEST(Emitter, CStringLiteralsKeepEveryByte) {
  // Octal escapes end after three digits, so byte 0xB1 (octal 261) followed by "1" gives \2611 and
  // reads back as two characters.
  struct Case {
    std::string bytes, literal;
  } cases[] = {
      {"a-b", "\"a-b\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\xB1"
       "1",
       "\"\\2611\""},               // the digit after an octal escape stays a digit
      {"?\?=", "\"\\077\\077=\""},  // no trigraphs
      {std::string("\0x", 2), "\"\\000x\""},
      {"\n", "\"\\012\""},
  };
  for (const Case& c : cases) EXPECT_EQ(vb_c_string(c.bytes), c.literal);
}

TEST(Emitter, RefusesVoicesItCannotWrite) {
  vb_voice voice;
  std::vector<vb_unit_audio> audio;
  vb_build_tone(16000, "Tone", "vox", voice, audio);
  std::ostringstream out;
  std::string error;
  // The unchanged voice must pass first, so that each refusal below comes from the one field
  // altered in a new copy.
  EXPECT_TRUE(vb_emit_c(voice, out, &error)) << error;
  vb_voice bad = voice;
  bad.db_name = std::string(32, 'n');
  EXPECT_FALSE(vb_emit_c(bad, out, &error));
  bad = voice;
  // The size is one past the last valid index, the smallest index out of range.
  bad.diphones[0].candidates[0].right = static_cast<int>(voice.halves.size());
  EXPECT_FALSE(vb_emit_c(bad, out, &error));
  bad = voice;
  bad.halves[0].syl = 5;
  EXPECT_FALSE(vb_emit_c(bad, out, &error));
}

}  // namespace
