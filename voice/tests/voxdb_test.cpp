// The voice audio database: records written by voicebuild's writers and read
// back by the engine, and a table of damaged files and records, each refused
// without reading outside its buffers.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "signal_compare.h"
#include "vb_voxdb_write.h"
#include "voice/v_voxdb.h"

namespace {

// Periods of a voice-like wave: each `length` samples long and starting with
// a decaying pulse, as a glottal pulse starts a pitch period. (The codec keeps
// the timing of such pulses; pure sines come back phase-shifted.)
vb_unit_audio Unit(const std::vector<uint16_t>& lengths, double amplitude = 9000) {
  // Invariant: samples.size() equals the sum of the periods, so callers find a period's start by
  // adding up the lengths before it.
  vb_unit_audio unit;
  for (uint16_t length : lengths) {
    for (int j = 0; j < length; ++j) {
      // The decay time is a fifth of the period, so a pulse has faded to exp(-5), under 1% of its
      // start, when the next one begins. The first sample is the loudest, at exactly the
      // amplitude. The cast to int16_t does not saturate, so the amplitude must stay within 32767.
      double decay = exp(-j / (length / 5.0));
      unit.samples.push_back(static_cast<int16_t>(amplitude * decay * cos(2 * M_PI * j * 3.0 / length)));
    }
    unit.periods.push_back(length);
  }
  return unit;
}

// Period lengths from runs of {count, length}.
std::vector<uint16_t> Lengths(std::initializer_list<std::pair<int, int>> runs) {
  // The runs {{5, 100}, {4, 80}} give five periods of 100 followed by four of 80.
  std::vector<uint16_t> out;
  for (const auto& run : runs) out.insert(out.end(), run.first, static_cast<uint16_t>(run.second));
  return out;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. A failed encoding
// therefore marks the test as failed, but the caller goes on with whatever the record holds.
std::vector<uint8_t> Encode(int rate, const vb_unit_audio& unit) {
  std::vector<uint8_t> record;
  std::string error;
  EXPECT_TRUE(vb_encode_record(rate, 8, unit, record, &error)) << error;
  return record;
}

using vtest::Correlation;

std::string Le32(uint32_t v) {
  // The string gets its size first, so zero bytes count as content: 16000 (0x3E80) becomes 80 3E
  // 00 00.
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Builds a 48-byte header: 4 zero bytes, the name, then format at offset 36, rate at 40 and
// timestamp at 44. The name must be exactly 32 bytes, or the fields after it shift.
std::string Header6(const std::string& name32, uint32_t format, uint32_t rate, uint32_t timestamp) {
  return std::string(4, '\0') + name32 + Le32(format) + Le32(rate) + Le32(timestamp);
}

class VoxdbTest : public ::testing::Test {
 protected:
  // Fills refs with the position of each record, in the order given, and leaves the file's path in
  // path_ for tests that read the raw bytes. The caller closes the returned database.
  vx_db* Write6(const std::vector<std::vector<uint8_t>>& records, std::vector<vb_record_ref>& refs,
                int rate = 16000) {
    std::string error;
    path_ = dir_ / "db6";
    EXPECT_TRUE(vb_write_db6(path_, {"vox_t", rate, 42}, records, refs, &error)) << error;
    vx_db* db = nullptr;
    EXPECT_EQ(vx_open(path_.c_str(), &db), VX_OK);
    return db;
  }
  plat::test::ScratchFolder dir_;
  std::string path_;
};

TEST_F(VoxdbTest, RoundTripsInBothFormatsAndAllRates) {
  for (int format : {6, 4})
    for (int rate : {8000, 16000, 32000}) {
      SCOPED_TRACE("format " + std::to_string(format) + " rate " + std::to_string(rate));
      // Scales the period lengths with the rate, so the pitch in time stays the same: 50 samples
      // at 8000 and 200 at 32000 both last 6.25 ms.
      int k = rate / 8000;
      // Covers a change of period length within a unit, a constant length, and a unit with no
      // periods, which must still read back as a track with a count of 0 and not as a failure.
      std::vector<vb_unit_audio> units = {
          Unit(Lengths({{5, 50 * k}, {4, 40 * k}})),
          Unit(std::vector<uint16_t>(12, static_cast<uint16_t>(60 * k))),
          Unit({}),
      };
      std::vector<std::vector<uint8_t>> records;
      for (const auto& u : units) records.push_back(Encode(rate, u));
      std::vector<vb_record_ref> refs;
      std::string error, path = dir_ / ("db" + std::to_string(format));
      // The timestamp has its top bit set, so a reader that treats it as signed or drops high
      // bytes shows up.
      vb_db_header header{"vox_t", rate, 0xDEADBEEF};
      ASSERT_TRUE(format == 6 ? vb_write_db6(path, header, records, refs, &error)
                              : vb_write_db4(path, header, records, refs, &error))
          << error;
      vx_db* db = nullptr;
      ASSERT_EQ(vx_open(path.c_str(), &db), VX_OK);
      EXPECT_EQ(db->format, format);
      EXPECT_EQ(db->sample_rate, rate);
      EXPECT_EQ(db->timestamp, 0xDEADBEEFu);
      if (format == 6) {
        EXPECT_STREQ(db->name, "vox_t");
      }
      for (size_t u = 0; u < units.size(); ++u) {
        // A format 6 record is found by byte offset and length. For format 4 the offset in the ref
        // is used as the number of an index entry, and the index in the file supplies the length.
        v_track* t = format == 6 ? vx_read_record(db, refs[u].offset, refs[u].length)
                                 : vx_read_entry(db, refs[u].offset);
        ASSERT_NE(t, nullptr) << u;
        EXPECT_EQ(t->sample_rate, rate);
        ASSERT_EQ(t->count, static_cast<int>(units[u].periods.size()));
        size_t at = 0;
        for (int i = 0; i < t->count; ++i) {
          ASSERT_EQ(vt_period_length(t, i), units[u].periods[i]);
          // Every period but the first lines up with what was encoded (the
          // first carries the codec's onset).
          if (i > 0) {
            EXPECT_GT(Correlation(t->periods[i], &units[u].samples[at], units[u].periods[i]), 0.8)
                << "unit " << u << " period " << i;
          }
          // Advances past the first period too, though it is not compared; otherwise the later
          // periods would be matched against the wrong samples.
          at += units[u].periods[i];
        }
        vt_free(t);
      }
      vx_close(db);
    }
}

TEST_F(VoxdbTest, OddLengthRecordKeepsItsLastByteInPlace) {
  std::vector<uint8_t> record = Encode(16000, Unit(std::vector<uint16_t>(6, 100)));
  // A trailing empty frame (length byte 0) makes the record odd if it is not.
  record.push_back(0);
  if (record.size() % 2 == 0) record.push_back(0);
  ASSERT_EQ(record.size() % 2, 1u);
  record.back() = 0;
  std::vector<vb_record_ref> refs;
  vx_db* db = Write6({record}, refs);
  ASSERT_NE(db, nullptr);
  std::string raw = plat::test::ReadFileBytes(path_);
  // The record follows the 48-byte header directly, and no padding byte is added to make its
  // length even.
  ASSERT_EQ(raw.size(), 48 + record.size());
  EXPECT_EQ(static_cast<uint8_t>(raw.back()), record.back());
  // Bytes a b c are stored as b a c: each full pair is swapped, and the last byte of an odd record
  // has no partner, so it stays where it is.
  EXPECT_EQ(static_cast<uint8_t>(raw[48]), record[1]) << "pairs are stored exchanged";
  v_track* t = vx_read_record(db, refs[0].offset, refs[0].length);
  ASSERT_NE(t, nullptr);
  // The number of periods comes from the record's count field, so the empty frames at the end add
  // none.
  EXPECT_EQ(t->count, 6);
  vt_free(t);
  vx_close(db);
}

TEST_F(VoxdbTest, TooFewFramesLeaveTheMissingSamplesZero) {
  vb_unit_audio unit = Unit(std::vector<uint16_t>(20, 100));
  std::vector<uint8_t> record = Encode(16000, unit);
  // Keep the counts and only the first three frames.
  size_t pos = 2 + 2 * 20 + 2;
  // Each frame is one length byte followed by that many bytes of data.
  for (int f = 0; f < 3; ++f) pos += 1 + record[pos];
  record.resize(pos);
  std::vector<vb_record_ref> refs;
  vx_db* db = Write6({record}, refs);
  // After the lead-in, the three frames leave 960 - 863 = 97 samples. That ends inside the first
  // 100-sample period, so the checks can start at period 1.
  v_track* t = vx_read_record(db, refs[0].offset, refs[0].length);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 20);
  // Three frames of 320 cover 960 samples, of which the lead-in takes 863.
  for (int i = 1; i < 20; ++i)
    for (uint32_t j = 0; j < vt_period_length(t, i); ++j) ASSERT_EQ(t->periods[i][j], 0) << i;
  vt_free(t);
  vx_close(db);
}

TEST_F(VoxdbTest, AUnitCodedAfterItsOwnPastStartsCleanAfterAnyOtherRecord) {
  // A long voiced sound (100-sample periods) recorded whole; the unit is its
  // second half. The decoder reads an unrelated record first (a low buzz),
  // as it does when units from different recordings follow each other.
  vb_unit_audio whole = Unit(std::vector<uint16_t>(24, 100));
  vb_unit_audio unit;
  unit.periods.assign(12, 100);
  unit.samples.assign(whole.samples.begin() + 1200, whole.samples.end());
  // The copy has to be taken before the past is assigned below; the two units then differ in
  // nothing but their lead-in.
  vb_unit_audio without_past = unit;
  unit.before.assign(whole.samples.begin(), whole.samples.begin() + 1200);
  std::vector<std::vector<uint8_t>> records = {Encode(16000, Unit(std::vector<uint16_t>(8, 151), 20000)),
                                               Encode(16000, unit), Encode(16000, without_past)};
  std::vector<vb_record_ref> refs;
  vx_db* db = Write6(records, refs);
  ASSERT_NE(db, nullptr);
  double first[2] = {};
  for (int k = 0; k < 2; ++k) {
    // The unrelated record is read again in each round, so that both codings of the unit are
    // decoded after the same predecessor and the comparison is fair.
    vt_free(vx_read_record(db, refs[0].offset, refs[0].length));
    v_track* t = vx_read_record(db, refs[1 + k].offset, refs[1 + k].length);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 12);
    first[k] = Correlation(t->periods[0], unit.samples.data(), 100);
    vt_free(t);
  }
  EXPECT_GT(first[0], 0.9) << "coded after its own past, the first period is the recorded one";
  EXPECT_GT(first[0], first[1] + 0.05) << "a silent lead-in leaves the codec starting up on the first period";
  vx_close(db);
}

TEST_F(VoxdbTest, NeighbouringUnitsOfOneRecordingAgreeOnThePeriodTheyShare) {
  // A voiced sound whose pitch glides (periods 90 to 139 samples), cut into
  // two units that share one period, as the voice's neighbouring diphones
  // do; the join cross-fades the two codings of that period. The second
  // unit starts off the frame grid. Coded on the recording's own frames, the
  // two codings nearly agree; on frames of their own (two whole frames of
  // lead-in) they lie about twice as far apart.
  std::vector<uint16_t> lengths;
  // Steps of 7 wrap at 50: the lengths run 90, 97 and so on up to 139, then 96. Neighbouring
  // periods therefore differ in length.
  for (int i = 0; i < 60; ++i) lengths.push_back(static_cast<uint16_t>(90 + (i * 7) % 50));
  vb_unit_audio whole = Unit(lengths);
  for (size_t i = 0; i < whole.samples.size();
       ++i)  // a second, quieter voice so that no two periods are alike
    whole.samples[i] = static_cast<int16_t>(whole.samples[i] + 1500 * sin(i * 0.37) * sin(i * 0.0031));
  std::vector<size_t> ends;
  size_t end = 0;
  // ends[i] is the sample just past period i, so the period starts at ends[i] - lengths[i].
  // Lengths 90 and 97 give ends 90 and 187, and the second period starts at 90.
  for (uint16_t l : lengths) ends.push_back(end += l);
  const int rate = 16000, frame = vb_frame_size(rate);
  int checked = 0;
  // How far the two codings of the shared period lie apart: the energy of
  // their difference over the energy of the first.
  auto apart = [](const int16_t* a, const int16_t* b, int n) {
    // Identical waves give 0, and a silent second wave gives 1. For {3, 4} against {3, 3} the
    // result is 1 / 25 = 0.04. The first wave must not be silent, since its energy is the divisor.
    // Working in double keeps the squares from overflowing.
    double diff = 0, energy = 0;
    for (int i = 0; i < n; ++i) {
      diff += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
      energy += static_cast<double>(a[i]) * a[i];
    }
    return diff / energy;
  };
  auto code = [&](const vb_unit_audio& unit) {
    std::vector<uint8_t> record;
    EXPECT_TRUE(vb_encode_record(rate, kVbQuality, unit, record, nullptr));
    return record;
  };
  double on_grid = 0, own_frames = 0;
  for (size_t shared = 20; shared < 40; ++shared) {
    const size_t from = ends[shared] - lengths[shared];
    // A unit that starts on a frame boundary has the same grid with either lead-in, so it could
    // not show the difference being measured and would only dilute the averages.
    if (from % frame == 0) continue;
    ++checked;
    // The first unit runs from period 9 through the shared one, the second from the shared one
    // through period 50. For shared = 20 that is 12 and 31 periods, with period 20 in both.
    vb_unit_audio first =
        vb_unit_of(whole.samples, ends[9] - lengths[9], ends[shared],
                   std::vector<uint16_t>(lengths.begin() + 9, lengths.begin() + shared + 1), rate);
    vb_unit_audio second =
        vb_unit_of(whole.samples, from, ends[50],
                   std::vector<uint16_t>(lengths.begin() + shared, lengths.begin() + 51), rate);
    EXPECT_EQ(second.before.size() % frame, from % frame) << "the lead-in keeps the recording's frame grid";
    vb_unit_audio second_off = second;
    // A lead-in of exactly two frames makes the unit's first sample start a frame, whatever its
    // place in the recording. The start is at least 20 * 90 = 1800 samples in, so the 640 samples
    // before it exist.
    second_off.before.assign(whole.samples.begin() + static_cast<long>(from) - 2 * frame,
                             whole.samples.begin() + static_cast<long>(from));
    std::vector<vb_record_ref> refs;
    vx_db* db = Write6({code(first), code(second), code(second_off)}, refs);
    ASSERT_NE(db, nullptr);
    v_track* a = vx_read_record(db, refs[0].offset, refs[0].length);
    v_track* b = vx_read_record(db, refs[1].offset, refs[1].length);
    v_track* c = vx_read_record(db, refs[2].offset, refs[2].length);
    ASSERT_TRUE(a && b && c);
    // The shared period is the last of the first unit and the first of the other two.
    const int16_t* last = a->periods[a->count - 1];
    on_grid += apart(last, b->periods[0], lengths[shared]);
    own_frames += apart(last, c->periods[0], lengths[shared]);
    vt_free(a);
    vt_free(b);
    vt_free(c);
    vx_close(db);
  }
  // Guards the divisions below and makes sure that the averages rest on enough off-grid starts.
  ASSERT_GT(checked, 10);
  on_grid /= checked;
  own_frames /= checked;
  EXPECT_LT(on_grid, 0.02) << "the two codings of the shared period are nearly the same wave";
  EXPECT_LT(on_grid, 0.7 * own_frames) << "coded on frames of their own, they disagree more";
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST_F(VoxdbTest, DamagedRecordsGiveNoAudioAndTheNextRecordStillReads) {
  // 300 periods of 65535 samples, with all the length fields present in the record. The counts are
  // consistent, so the refusal has to come from the total of 19,660,500 samples.
  std::vector<uint8_t> many_long(2 + 300 * 2 + 2, 0);
  many_long[0] = 300 & 0xFF;
  many_long[1] = 300 >> 8;
  for (int i = 0; i < 300; ++i) many_long[2 + 2 * i] = many_long[3 + 2 * i] = 0xFF;
  // The description is also the text the reader must print for that case. The sizes are chosen to
  // break one rule each: 100 periods would need 204 bytes where 10 are given, and the lead-in
  // 0x1388 is 5000 samples against a limit of 4 * 320 = 1280.
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
  } cases[] = {
      {"shorter than its counts", Bytes({1, 0, 0})},
      {"period count beyond the record", Bytes({100, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"empty period", Bytes({1, 0, 0, 0, 0, 0})},
      {"lead-in longer than four frames", Bytes({1, 0, 100, 0, 0x88, 0x13})},
      {"frame runs past the record", Bytes({1, 0, 100, 0, 0, 0, 50, 1, 2, 3})},
      {"periods too long", many_long},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const Case& c : cases) records.push_back(c.record);
  // The intact record comes last, so it is read through the same open database after all the
  // refusals. It also ends the file, which the position table below relies on.
  records.push_back(Encode(16000, Unit(std::vector<uint16_t>(5, 100))));
  std::vector<vb_record_ref> refs;
  vx_db* db = Write6(records, refs);
  ASSERT_NE(db, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Captured anew for each record, so a message from an earlier case cannot satisfy a later one.
    testing::internal::CaptureStderr();
    v_track* t = vx_read_record(db, refs[i].offset, refs[i].length);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t, nullptr) << cases[i].what;
    EXPECT_NE(err.find(cases[i].what), std::string::npos) << err;
    vt_free(t);
  }
  v_track* good = vx_read_record(db, refs.back().offset, refs.back().length);
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->count, 5);
  vt_free(good);

  // Positions that do not describe a record in the file. The last record's length plus one reaches
  // a single byte past the end. 0x7FFFFFF0 + 100 exceeds the largest int32_t, so a bounds check
  // that adds the two in 32 bits would wrap.
  struct Position {
    int32_t offset, length;
    const char* diagnostic;
  } positions[] = {
      {-1, 10, ""},
      {-2, 10, "voice: audio database: bad record"},
      {0, -5, "voice: audio database: bad record"},
      {refs.back().offset, refs.back().length + 1, "voice: voxdb reading error\n"},
      {0x7FFFFFF0, 100, "voice: voxdb reading error\n"},
  };
  for (const Position& p : positions) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vx_read_record(db, p.offset, p.length), nullptr) << p.offset;
    std::string err = testing::internal::GetCapturedStderr();
    // A row with an empty diagnostic demands silence, not merely a null result.
    if (*p.diagnostic)
      EXPECT_NE(err.find(p.diagnostic), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
  }
  vx_close(db);
}

TEST_F(VoxdbTest, DamagedHeadersFailToOpen) {
  std::string name32 = std::string("vox_t") + std::string(27, '\0');
  std::string record;
  // The VXDB cases have a 52-byte header: the tag, 32 bytes, then four words, of which the first
  // is the rate, the second the format and the last the index size in bytes. An index size of 12
  // is no multiple of the 8-byte entry, and 800 claims far more than the 8 bytes that follow.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"format 5", Header6(name32, 5, 16000, 1), VX_ERR_FORMAT},
      {"unterminated name", Header6(std::string(32, 'n'), 6, 16000, 1), VX_ERR_HEADER},
      {"rate without a mode", Header6(name32, 6, 11025, 1), VX_ERR_RATE},
      {"short header", Header6(name32, 6, 16000, 1).substr(0, 20), VX_ERR_OPEN},
      {"VXDB format 3", "VXDB" + std::string(32, '\0') + Le32(16000) + Le32(3) + Le32(1) + Le32(0),
       VX_ERR_FORMAT},
      {"VXDB odd index",
       "VXDB" + std::string(32, '\0') + Le32(16000) + Le32(4) + Le32(1) + Le32(12) + std::string(12, '\0'),
       VX_ERR_HEADER},
      {"VXDB index past the end",
       "VXDB" + std::string(32, '\0') + Le32(16000) + Le32(4) + Le32(1) + Le32(800) + std::string(8, '\0'),
       VX_ERR_HEADER},
  };
  for (const Case& c : cases) {
    std::string path = dir_ / "h";
    plat::test::WriteFileBytes(path, c.bytes);
    // Starts as a non-null marker that is never dereferenced, so the null check below proves that
    // a failed open clears the caller's pointer.
    vx_db* db = reinterpret_cast<vx_db*>(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vx_open(path.c_str(), &db), c.result) << c.what;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(db, nullptr) << c.what;
    if (c.result == VX_ERR_RATE) {
      EXPECT_EQ(err, "voice: Invalid format!\n");
    }
  }
  vx_db* db = nullptr;
  EXPECT_EQ(vx_open((dir_ / "missing").c_str(), &db), VX_ERR_OPEN);
  EXPECT_EQ(vx_open(dir_.path().c_str(), &db), VX_ERR_OPEN) << "a folder is not a database";
}

TEST_F(VoxdbTest, VxdbIndexEntriesOutsideTheFileAreNoRecords) {
  std::vector<uint8_t> record = Encode(16000, Unit(std::vector<uint16_t>(4, 100)));
  // Both entries point to byte 68, just past the 52-byte header and the 16-byte index. The second
  // claims one byte more than the file holds. The record itself is written in its plain byte
  // order, without the pair swap of format 6.
  std::string index = Le32(52 + 16) + Le32(static_cast<uint32_t>(record.size())) + Le32(52 + 16) +
                      Le32(static_cast<uint32_t>(record.size()) + 1);
  std::string bytes = "VXDB" + std::string(32, '\0') + Le32(16000) + Le32(4) + Le32(9) + Le32(16) + index +
                      std::string(record.begin(), record.end());
  std::string path = dir_ / "vx";
  plat::test::WriteFileBytes(path, bytes);
  vx_db* db = nullptr;
  ASSERT_EQ(vx_open(path.c_str(), &db), VX_OK);
  // 16 bytes of index at 8 bytes an entry. The entry with the bad length still counts; it is
  // refused when it is read.
  EXPECT_EQ(db->index_count, 2);
  v_track* t = vx_read_entry(db, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 4);
  vt_free(t);
  testing::internal::CaptureStderr();
  // Entry 1 reaches past the file, 2 is the first number beyond the index, and -2 is negative.
  for (int entry : {1, 2, -2}) EXPECT_EQ(vx_read_entry(db, entry), nullptr) << entry;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no such index entry"), std::string::npos);
  EXPECT_EQ(vx_read_entry(db, -1), nullptr);
  EXPECT_EQ(vx_read_record(db, 0, 10), nullptr) << "format 6 reads do not apply";
  vx_close(db);
}

TEST(VoxdbWriter, EncodingKeepsEveryFrameWithinTheReadersCapacity) {
  // The reader decodes only frames that fit a wave of sum + 4 frames: every
  // frame the writer produces must fit, at every rate and length.
  for (int rate : {8000, 16000, 32000})
    for (uint16_t total : {1, 100, 319, 320, 321, 4000}) {
      vb_unit_audio unit = Unit({total});
      std::vector<uint8_t> record = Encode(rate, unit);
      int frames = 0;
      // With one period the count, the length and the lead-in take 6 bytes, so the frames start
      // there.
      for (size_t pos = 6; pos < record.size(); pos += 1 + record[pos]) ++frames;
      uint32_t lead = record[4] | (record[5] << 8);
      int frame = vb_frame_size(rate);
      EXPECT_EQ(lead, static_cast<uint32_t>(VB_LEAD_FRAMES * frame + vb_codec_delay(rate)));
      // The upper bound is the reader's capacity; the lower one makes sure that the last sample is
      // still covered after the lead-in. At 16000 with a lead-in of 863 and a total of 1, the
      // frames must cover 864 samples and may cover 1281, so 3 or 4 frames fit.
      EXPECT_LE(frames * frame, total + 4 * frame) << rate << " " << total;
      EXPECT_GE(frames * frame, static_cast<int>(lead + total)) << rate << " " << total;
    }
}

}  // namespace
