/*
 * Exercises the writers that join spoken pieces into one WAV, Ogg or MP3 file, together with the
 * voices that make those pieces. A writer is opened on a path, fed pieces as WAV files or as
 * samples in memory, and closed with the values that become the tags of an MP3. The fixture
 * supplies the scratch folders, the voice registry and the piece files, whose sample counts are
 * chosen so that the expected sizes can be worked out by hand. Many results are read back with
 * outside programs such as soxi, ffmpeg, ogginfo, id3v2 and nm, so that a mistake shared by a
 * writer and its own reader would still show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/module.h"
#include "platform/testing/process.h"
#include "platform/testing/timing.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/tofile/tests/tofile_fixture.h"
#include "reader/speech/tofile/tofile_writers.h"

namespace {

using plat::test::U8;

// A failed stat of any kind reads as absent. stat follows links, so a link with no target counts
// as absent too.
bool Exists(const std::u16string& path) {
  struct stat st {};
  return stat(plat::ToNativePath(path).c_str(), &st) == 0;
}

// Reads four bytes, lowest first, as WAV headers store their sizes: 1E 00 00 00 gives 30. Going
// through unsigned char keeps bytes of 0x80 and above from being extended with sign bits. The
// caller must make sure that at + 4 does not pass the end of the string.
uint32_t Le32At(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class WritersTest : public ToFileFixture {};

// The output is read back while the writer is still open, so the header on disk must be right
// after each append and not only after Close.
TEST_F(WritersTest, WavPiecesJoinWithTheirSizesRightAfterEveryAppend) {
  // Data bytes of each piece: 10 and 20 give data 30 and RIFF 66, then more.
  const size_t pieces[] = {5, 10, 1600, 1};
  WavProcessor writer;
  int overwrite = 0;
  const std::u16string output = plat::FromNativePath(out + "/joined.wav");
  ASSERT_TRUE(writer.Open(output, 0, &overwrite));
  EXPECT_FALSE(Exists(output)) << "Open does not touch the file";
  uint32_t data = 0;
  std::vector<int16_t> expected;
  for (size_t i = 0; i < std::size(pieces); ++i) {
    const std::u16string piece = MakeWavFile("piece" + std::to_string(i) + ".wav", pieces[i]);
    // The piece is read before the append, because the append is told to remove it.
    const plat::WavData wav = plat::ReadWavFile(plat::ToNativePath(piece));
    const auto* s = reinterpret_cast<const int16_t*>(wav.samples.data());
    expected.insert(expected.end(), s, s + wav.samples.size() / 2);
    ASSERT_TRUE(writer.AppendWav(piece, true)) << i;
    EXPECT_FALSE(Exists(piece)) << "removed after use";
    // Two bytes a sample: the data size runs 10, 30, 3230, 3232 and the RIFF size 46, 66, 3266,
    // 3268.
    data += uint32_t(pieces[i] * 2);
    const std::string bytes = ReadFile(plat::ToNativePath(output));
    EXPECT_EQ(Le32At(bytes, 40), data) << "data size after piece " << i;
    EXPECT_EQ(Le32At(bytes, 4), data + 36) << "RIFF size after piece " << i;
    // The RIFF size leaves out its own first 8 bytes, so the whole file is data + 36 + 8.
    EXPECT_EQ(bytes.size(), 44 + data);
  }
  ASSERT_TRUE(writer.Close(u"", u"", u"", 1));
  const plat::WavData joined = plat::ReadWavFile(plat::ToNativePath(output));
  EXPECT_FALSE(joined.truncated);
  ASSERT_EQ(joined.samples.size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(joined.samples.data(), expected.data(), joined.samples.size()), 0);
  // soxi, a peer, agrees with the sum of the pieces.
  EXPECT_EQ(FirstLine("soxi -s '" + plat::ToNativePath(output) + "'"), std::to_string(expected.size()));
}

// Only the first append can take a piece over as the output, so each round starts a new writer.
// The flag decides whether the piece survives that.
TEST_F(WritersTest, FirstPieceIsMovedOrCopiedAndAReadErrorFails) {
  for (bool remove : {true, false}) {
    WavProcessor writer;
    // Starts at 1, the value a yes leaves behind in the test of the question below, so that no
    // question stands in the way here.
    int overwrite = 1;
    const std::u16string output = plat::FromNativePath(out + (remove ? "/moved.wav" : "/copied.wav"));
    ASSERT_TRUE(writer.Open(output, 0, &overwrite));
    const std::u16string piece = MakeWavFile("first.wav", 100);
    ASSERT_TRUE(writer.AppendWav(piece, remove));
    EXPECT_EQ(Exists(piece), !remove);
    EXPECT_TRUE(Exists(output));
    // The writer already has a good piece here; a later piece that cannot be read must still be
    // reported.
    EXPECT_FALSE(writer.AppendWav(plat::FromNativePath(dir_ / "missing.wav"), true));
  }
  // With a new writer the missing file is the very first piece, and nothing may appear under the
  // output's name.
  WavProcessor writer;
  int overwrite = 1;
  ASSERT_TRUE(writer.Open(plat::FromNativePath(out + "/none.wav"), 0, &overwrite));
  EXPECT_FALSE(writer.AppendWav(plat::FromNativePath(dir_ / "missing.wav"), true));
  EXPECT_FALSE(Exists(plat::FromNativePath(out + "/none.wav"))) << "a failed first append leaves no output";
}

TEST_F(WritersTest, MovingBetweenFileSystemsWorksAsAMove) {
  // The temporary folder and the destination are often different file
  // systems (tmpfs and the home disk); /dev/shm stands for the other one.
  const std::string shm = plat::test::ScratchFolder::InMemoryBase();
  if (shm.empty()) GTEST_SKIP() << "no second file system here";
  plat::test::ScratchFolder other(shm);
  const std::u16string piece = MakeWavFile("cross.wav", 50);
  const std::u16string target = plat::FromNativePath(other / "cross.wav");
  int overwrite = 0;
  // rename cannot cross file systems, so such a move takes a copy followed by a removal. Both
  // halves are checked: the source is gone and the target is there.
  ASSERT_TRUE(MoveFileAsking(piece, target, &overwrite));
  EXPECT_FALSE(Exists(piece));
  EXPECT_TRUE(Exists(target));
}

// The copy and the move share one overwrite flag, which is how an answer to the first question
// reaches the second call.
TEST_F(WritersTest, ReplacingAFileIsAskedOnceAndNoKeepsIt) {
  struct Case {
    const char* answer;
    bool replaced;
  } cases[] = {{"yes", true}, {"no", false}};
  for (const Case& c : cases) {
    // The scripted answer belongs to message box 541, the one counted in the log below. It holds
    // for this round of the loop.
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", std::string("541:") + c.answer);
    const std::u16string target = plat::FromNativePath(out + "/existing.wav");
    // Written anew in each round, since the yes round replaces it.
    WriteFile(plat::ToNativePath(target), "old");
    int overwrite = 0;
    // The questions are traced on stderr, so the capture has to span both calls for the count to
    // be right.
    testing::internal::CaptureStderr();
    const bool copied = CopyFileAsking(MakeWavFile("a.wav", 10), target, &overwrite);
    const bool moved = MoveFileAsking(MakeWavFile("b.wav", 20), target, &overwrite);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(copied, c.replaced) << c.answer;
    EXPECT_EQ(moved, c.replaced) << c.answer;
    EXPECT_EQ(overwrite, c.replaced ? 1 : 0);
    // Yes is asked once; after No the second replacement asks again.
    size_t questions = 0;
    // Each search starts one past the previous hit, so the same hit is not counted twice and the
    // loop ends at npos.
    for (size_t at = log.find("message box 541"); at != std::string::npos;
         at = log.find("message box 541", at + 1))
      ++questions;
    EXPECT_EQ(questions, c.replaced ? 1u : 2u) << log;
    // True on both sides after No, false on both after Yes: the old text survives exactly when the
    // answer refuses the replacement.
    EXPECT_EQ(ReadFile(plat::ToNativePath(target)) == "old", !c.replaced);
  }
}

TEST_F(WritersTest, WavFromMemoryJoinsAsTheFilesOfTheSameSamplesWould) {
  // The same pieces once as WAV files, once from memory with a file between.
  auto audioOf = [](const std::u16string& wav) {
    const plat::WavData data = plat::ReadWavFile(plat::ToNativePath(wav));
    SpokenAudio audio;
    audio.rate = int(data.format.sampleRate);
    // samples counts 16-bit values while the WAV data counts bytes, hence the half; the copy below
    // uses the byte count.
    audio.samples.resize(data.samples.size() / 2);
    std::memcpy(audio.samples.data(), data.samples.data(), data.samples.size());
    audio.made = true;
    return audio;
  };
  // The middle piece is appended as a file in both rounds, so round 1 goes memory, file, memory
  // and crosses between the two ways in each direction.
  const size_t pieces[] = {700, 3, 16000};
  std::string joined[2];
  for (int fromMemory : {0, 1}) {
    WavProcessor writer;
    int overwrite = 0;
    const std::string output = out + "/joined" + std::to_string(fromMemory) + ".wav";
    ASSERT_TRUE(writer.Open(plat::FromNativePath(output), 0, &overwrite));
    for (size_t i = 0; i < std::size(pieces); ++i) {
      // The round from memory needs the files as well: they are the source of its samples and the
      // measure to compare with.
      const std::u16string piece = MakeWavFile("piece" + std::to_string(i) + ".wav", pieces[i], 22050);
      const bool appended =
          fromMemory && i != 1 ? writer.AppendSamples(audioOf(piece)) : writer.AppendWav(piece, true);
      ASSERT_TRUE(appended) << fromMemory << " " << i;
      float seconds[2] = {};
      int bytes[2] = {};
      if (fromMemory && i != 1) {
        // The file is still there because its samples, not the file, were appended. In the other
        // round AppendWav has removed it, so the comparison is made in this round alone.
        ASSERT_TRUE(ReadWavInfo(piece, &seconds[0], &bytes[0]));
        ASSERT_TRUE(SpokenAudioInfo(audioOf(piece), &seconds[1], &bytes[1]));
        // Compared exactly, without a tolerance: both measures must come from the same arithmetic.
        EXPECT_EQ(seconds[0], seconds[1]) << "the same measure as the file's";
        EXPECT_EQ(bytes[0], bytes[1]);
      }
    }
    ASSERT_TRUE(writer.Close(u"", u"", u"", 1));
    joined[fromMemory] = ReadFile(output);
    struct stat st {};
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, plat::NewFileMode()) << "the mode a new file gets";
  }
  // 16703 samples make 33406 bytes of data, and with the header 33450.
  EXPECT_EQ(joined[0].size(), 44 + 2 * (700 + 3 + 16000));
  // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
  EXPECT_TRUE(joined[0] == joined[1]) << "byte for byte the same file";
}

// The output's name is a symbolic link to a file that must not change. A writer that simply opened
// the name for writing would follow the link and overwrite that file, whatever the answer.
TEST_F(WritersTest, AWavFromMemoryReplacesAFileOnlyAfterYesAndNeverWritesThroughALink) {
  SpokenAudio audio;
  audio.rate = 16000;
  audio.samples.assign(320, 1000);
  audio.made = true;
  for (const char* answer : {"no", "yes"}) {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", std::string("541:") + answer);
    const std::string kept = dir_ / "kept.txt";
    WriteFile(kept, "someone else's");
    const std::string output = out + "/linked.wav";
    // Removes the link and not its target. In the second round this clears what the first one
    // left, since create_symlink fails on a name that is taken; in the first round there is
    // nothing to remove, which is no error.
    std::filesystem::remove(output);
    std::filesystem::create_symlink(kept, output);
    WavProcessor writer;
    int overwrite = 0;
    ASSERT_TRUE(writer.Open(plat::FromNativePath(output), 0, &overwrite));
    // The capture starts after Open, so the question found in the log was asked by the append.
    testing::internal::CaptureStderr();
    const bool appended = writer.AppendSamples(audio);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("message box 541"), std::string::npos) << answer;
    EXPECT_EQ(appended, std::string(answer) == "yes") << answer;
    writer.Close(u"", u"", u"", 1);
    // The linked file must be untouched after either answer: a yes allows replacing the name, not
    // writing to what it points at.
    EXPECT_EQ(ReadFile(kept), "someone else's") << answer;
    // After No the link is still in place; after Yes a file of its own has taken the name.
    // is_symlink looks at the name itself and does not follow it.
    EXPECT_EQ(std::filesystem::is_symlink(output), !appended) << answer;
    if (appended) {
      // 320 samples of two bytes are 640 bytes after the 44 of the header, 684 in all. The check
      // above has shown that this is no longer a link, so the size is the output's own.
      EXPECT_EQ(std::filesystem::file_size(output), 44u + 640u);
    }
  }
}

// An output whose folder is removed, or that is moved away, while it is
// written is not there when the writer closes it: the close fails, so that
// the job stops instead of saying it saved a file nobody can find.
TEST_F(WritersTest, HostileOutputTakenAwayWhileWrittenFailsItsClose) {
  using Make = std::unique_ptr<FileProcessor> (*)(const std::string&);
  // Lambdas that capture nothing convert to a plain function pointer, which lets one table hold
  // all three writers. Each takes the plugins folder, though the WAV writer has no use for it.
  const struct {
    const char* type;
    Make make;
  } writers[] = {
      {"wav",
       [](const std::string&) -> std::unique_ptr<FileProcessor> { return std::make_unique<WavProcessor>(); }},
      {"ogg",
       [](const std::string& d) -> std::unique_ptr<FileProcessor> {
         return std::make_unique<OggProcessor>(d);
       }},
      {"mp3",
       [](const std::string& d) -> std::unique_ptr<FileProcessor> {
         return std::make_unique<Mp3Processor>(d);
       }},
  };
  for (const auto& w : writers) {
    for (bool folderRemoved : {true, false}) {
      SCOPED_TRACE(std::string(w.type) + (folderRemoved ? ": folder removed" : ": file moved away"));
      // Each of the six runs gets a folder of its own, so removing one cannot disturb another.
      const std::string folder = out + "/taken-" + w.type + (folderRemoved ? "-folder" : "-file");
      plat::MakeDirs(folder);
      const std::string path = folder + "/book." + w.type;
      std::unique_ptr<FileProcessor> writer = w.make(services.pluginsDir);
      int overwrite = 0;
      ASSERT_TRUE(writer->Open(plat::FromNativePath(path), 3, &overwrite));
      ASSERT_TRUE(writer->AppendWav(MakeWavFile("first.wav", 16000), true));
      // Done between two appends, with the writer open. On POSIX systems a descriptor stays
      // writable after its file is unlinked or renamed, so successful writes do not prove that the
      // path still leads to the file.
      if (folderRemoved)
        std::filesystem::remove_all(folder);
      else
        std::filesystem::rename(path, folder + "/elsewhere." + w.type);
      // The result is not checked, because a writer may notice the loss here or later. What is
      // required of all of them is that Close fails.
      writer->AppendWav(MakeWavFile("second.wav", 16000), true);
      EXPECT_FALSE(writer->Close(u"book", u"Lirae", u"Ala ma kota. ", 1));
      // Nor may a late write or the tagging bring the file back under its old name.
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

// Three pieces must come out as one continuous stream, at three qualities for each encoder.
TEST_F(WritersTest, EachEncoderTurnsThreePiecesIntoOneStreamOfTheirLength) {
  struct Case {
    const char* name;
    std::unique_ptr<FileProcessor> (*make)(const std::string&);
    const char* codec;
  } cases[] = {
      {"ogg",
       [](const std::string& d) -> std::unique_ptr<FileProcessor> {
         return std::make_unique<OggProcessor>(d);
       },
       "vorbis"},
      {"mp3",
       [](const std::string& d) -> std::unique_ptr<FileProcessor> {
         return std::make_unique<Mp3Processor>(d);
       },
       "mp3"},
  };
  const size_t pieces[] = {16000, 8000, 24000};  // 3 s at 16 kHz
  for (const Case& c : cases) {
    // The quality becomes part of the file name, and the checks after the loops read the files
    // left by these rounds.
    for (int quality : {6, 3, 0}) {
      std::unique_ptr<FileProcessor> writer = c.make(services.pluginsDir);
      const std::string path = out + "/three_" + std::to_string(quality) + "." + c.name;
      int overwrite = 0;
      ASSERT_TRUE(writer->Open(plat::FromNativePath(path), quality, &overwrite)) << c.name;
      for (size_t i = 0; i < std::size(pieces); ++i) {
        const std::u16string piece = MakeWavFile("p" + std::to_string(i) + ".wav", pieces[i]);
        // The middle piece is appended without leave to remove it, so both values of the flag are
        // seen within one stream.
        ASSERT_TRUE(writer->AppendWav(piece, i != 1)) << c.name;
        EXPECT_EQ(Exists(piece), i == 1) << "only removed when asked";
      }
      ASSERT_TRUE(writer->Close(u"three", u"Lirae", u"Ala ma kota. ", 1));
      EXPECT_EQ(Codec(path), c.codec);
      // Exactly 16000 + 8000 + 24000 samples. MP3 audio is stored in frames of a fixed size, so
      // the count is right only if the padding is recorded and left out on decoding, and if no
      // padding was put between the pieces.
      EXPECT_EQ(DecodedSamples(path), 48000) << c.name << " quality " << quality;
    }
  }
  const std::string ogg = out + "/three_3.ogg";
  EXPECT_NE(Output("ogginfo '" + ogg + "' 2>&1").find("Vorbis stream 1"), std::string::npos);
  // system returns 0 when the command ran and exited with 0; the quiet run is judged by that
  // status and not by its text.
  EXPECT_EQ(system(("ogginfo -q '" + ogg + "' >/dev/null 2>&1").c_str()), 0) << "ogginfo finds no fault";
  // Higher quality, larger file.
  struct stat best {
  }, least{};
  stat((out + "/three_6.mp3").c_str(), &best);
  stat((out + "/three_0.mp3").c_str(), &least);
  // The same 48000 samples went into both files, so a difference in size comes from the quality
  // alone.
  EXPECT_GT(best.st_size, least.st_size);
}

TEST_F(WritersTest, EachEncoderEncodesFromMemoryWhatItEncodesFromTheWavFiles) {
  // Pieces that end inside a block of the encoders' reads; the pieces once as
  // WAV files and once from memory must make the same stream.
  const size_t pieces[] = {5000, 4097, 12001};
  for (const std::string type : {"ogg", "mp3"}) {
    SCOPED_TRACE(type);
    std::string decoded[2], bytes[2];
    for (int fromMemory : {0, 1}) {
      std::unique_ptr<EncoderProcessor> writer;
      if (type == "ogg")
        writer = std::make_unique<OggProcessor>(services.pluginsDir);
      else
        writer = std::make_unique<Mp3Processor>(services.pluginsDir);
      // Asked first because the round from memory depends on it: a writer that does not take
      // samples has to be given files.
      ASSERT_TRUE(writer->TakesSamples());
      const std::string path = out + "/memory" + std::to_string(fromMemory) + "." + type;
      int overwrite = 0;
      ASSERT_TRUE(writer->Open(plat::FromNativePath(path), 3, &overwrite));
      for (size_t i = 0; i < std::size(pieces); ++i) {
        const std::u16string piece = MakeWavFile("m" + std::to_string(i) + ".wav", pieces[i]);
        if (fromMemory) {
          // The samples come from the same WAV file that the other round appends, so any
          // difference in the result comes from the way in.
          const plat::WavData data = plat::ReadWavFile(plat::ToNativePath(piece));
          SpokenAudio audio;
          audio.rate = int(data.format.sampleRate);
          audio.samples.resize(data.samples.size() / 2);
          std::memcpy(audio.samples.data(), data.samples.data(), data.samples.size());
          ASSERT_TRUE(writer->AppendSamples(audio)) << i;
        } else {
          ASSERT_TRUE(writer->AppendWav(piece, true)) << i;
        }
      }
      ASSERT_TRUE(writer->Close(u"memory", u"Lirae", u"Ala ma kota. ", 1));
      // Decoded to raw 16-bit mono and reduced to a checksum, so that container details such as
      // the Ogg serial number drop out of the comparison.
      decoded[fromMemory] = Output("ffmpeg -v error -i '" + path + "' -f s16le -ac 1 - | md5sum");
      bytes[fromMemory] = ReadFile(path);
    }
    EXPECT_EQ(decoded[0], decoded[1]) << "the same samples out of both";
    // An MD5 sum prints as 32 digits; a longer text than 30 shows that a sum came back, since two
    // empty outputs would also be equal.
    EXPECT_GT(decoded[0].size(), 30u);
    // LAME's stream is the same byte for byte; an Ogg stream has a serial
    // number of its own.
    if (type == "mp3") {
      EXPECT_TRUE(bytes[0] == bytes[1]);
    }
  }
}

// The names are the contract between the encoder modules and the program that loads them. A
// further exported symbol could clash with one of the same name elsewhere in the process, so extra
// names fail as well as missing ones.
TEST_F(WritersTest, EachEncoderModuleExportsExactlyItsFourFunctions) {
  const std::set<std::string> expected{"closeStream", "encodeSamples", "encodeWav", "openStream"};
  for (const char* module : {"oggencoder.so", "mp3encoder.so"}) {
    SCOPED_TRACE(module);
    const std::string path = services.pluginsDir + "/" + module;
    // The dynamic symbol table: every symbol the module defines for others.
    int status = -1;
    // -D reads the dynamic table and --defined-only leaves out what the module imports, such as
    // the C library's functions.
    const std::string table = plat::test::CaptureOutput("nm -D --defined-only '" + path + "'", &status);
    ASSERT_EQ(status, 0) << table;
    std::set<std::string> names;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string address, type, name;
      // nm prints an address, a type letter and a name for a defined symbol; a line without all
      // three is passed over.
      if (!(fields >> address >> type >> name)) continue;
      // T is a global symbol in the code section. Weak symbols and data carry other letters and
      // fail here.
      EXPECT_EQ(type, "T") << name << " is a function of the module's own code";
      names.insert(name);
    }
    // Set equality works in both directions and does not depend on the order in which nm lists the
    // names.
    EXPECT_EQ(names, expected);
    // The loader finds each in the module itself.
    std::string error;
    const std::unique_ptr<plat::Module> loaded = plat::Module::Open(path, &error);
    ASSERT_TRUE(loaded) << error;
    for (const std::string& name : expected) EXPECT_NE(loaded->OwnSymbol(name.c_str()), nullptr) << name;
  }
}

TEST_F(WritersTest, Mp3TagsAreUtf16FramesThatKeepPolishLetters) {
  // The staged language pack gives the cover picture.
  std::unique_ptr<LanguagePack> pack = LanguagePack::Open(std::string(LECTAVO_STAGE_DIR) + "/lang", "polish");
  ASSERT_TRUE(pack);
  SetCurrentLanguagePack(pack.get());
  // Declared after the pack and so destroyed before it: the global pointer is cleared while the
  // pack still exists. This also holds when a failed ASSERT returns early.
  struct Unset {
    ~Unset() { SetCurrentLanguagePack(nullptr); }
  } unset;
  Mp3Processor writer(services.pluginsDir);
  const std::string path = out + "/tagged.mp3";
  int overwrite = 0;
  ASSERT_TRUE(writer.Open(plat::FromNativePath(path), 3, &overwrite));
  ASSERT_TRUE(writer.AppendWav(MakeWavFile("t.wav", 16000), true));
  // The four values come back below as album, performer, title and track number. The title has
  // lost the closing blank of the sentence.
  ASSERT_TRUE(writer.Close(u"Zażółć gęślą jaźń", u"Łucja", u"Źdźbło trawy w ogrodzie. ", 7));
  const std::string frames = Output("id3v2 -l '" + path + "' 2>&1");
  EXPECT_NE(frames.find("TPE1 (Lead performer(s)/Soloist(s)): Lectavo - Łucja"), std::string::npos) << frames;
  EXPECT_NE(frames.find("TIT2 (Title/songname/content description): Źdźbło trawy w ogrodzie."),
            std::string::npos)
      << frames;
  EXPECT_NE(frames.find("TALB (Album/Movie/Show title): Zażółć gęślą jaźń"), std::string::npos) << frames;
  EXPECT_NE(frames.find("TRCK (Track number/Position in set): 7"), std::string::npos) << frames;
  EXPECT_NE(frames.find("TCON (Content type): Speech"), std::string::npos) << frames;
  // The cover is compared by its length in bytes, read from the staged picture itself, so a new
  // picture needs no change here.
  const std::string png = ReadFile(std::string(LECTAVO_STAGE_DIR) + "/lang/common/png/432.png");
  EXPECT_NE(frames.find("APIC (Attached picture): (Lectavo)[, 11]: image/png, " + std::to_string(png.size()) +
                        " bytes"),
            std::string::npos)
      << frames;
  // An ID3v2.3 tag whose title is UTF-16 (encoding byte 1, with a byte-order mark).
  const std::string bytes = ReadFile(path);
  // The three letters are followed by the major version of the tag, 3. The length is given so that
  // exactly four bytes are compared.
  EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
  const size_t tit2 = bytes.find("TIT2");
  ASSERT_NE(tit2, std::string::npos);
  // A frame of this version has a header of 10 bytes: four for the name, four for the size and two
  // for flags. The byte after it tells the encoding of the text.
  EXPECT_EQ(bytes[tit2 + 10], '\x01') << "text encoding UTF-16";
  EXPECT_EQ(DecodedSamples(path), 16000) << "the tag does not disturb the audio";
}

TEST_F(WritersTest, EncoderWritersFailWithoutTheirModuleAndWriteLongPaths) {
  // The folder does not exist, so there is no module to load. Building the writer must still work;
  // the failure shows in HasModule and Open.
  OggProcessor noModule(dir_ / "no-plugins");
  int overwrite = 1;
  EXPECT_FALSE(noModule.HasModule());
  EXPECT_FALSE(noModule.Open(plat::FromNativePath(out + "/x.ogg"), 3, &overwrite));
  // An append after the failed Open has to be refused as well, not reach for an encoder that is
  // not there.
  EXPECT_FALSE(noModule.AppendWav(MakeWavFile("x.wav", 10), false));

  // A path of 274 characters, longer than the 260 of older systems, is
  // written and tagged whole.
  Mp3Processor writer(services.pluginsDir);
  const std::u16string folder = plat::FromNativePath(out + "/");
  // The fill makes the total come out at 274: with a folder of 40 characters it is 230 letters and
  // the four of the extension. The name itself has to stay within 255 bytes, which holds while the
  // folder part has at least 19 characters.
  const std::u16string longPath = folder + std::u16string(274 - folder.size() - 4, u'a') + u".mp3";
  ASSERT_TRUE(writer.Open(longPath, 3, &overwrite));
  ASSERT_TRUE(writer.AppendWav(MakeWavFile("long.wav", 16000), true));
  ASSERT_TRUE(writer.Close(u"long", u"Lirae", u"Ala ma kota. ", 1));
  // The file is looked up under the full path, so a name cut short on the way would make this
  // fail.
  EXPECT_GT(std::filesystem::file_size(plat::ToNativePath(longPath)), 1000u);
  // A WAV that is not 16-bit mono PCM is refused by the encoder.
  ASSERT_TRUE(writer.Open(plat::FromNativePath(out + "/bad.mp3"), 3, &overwrite));
  // The writer closed above has been opened again for this. The 16 bytes carry the RIFF and WAVE
  // marks but no format to read, so a check of the marks alone would let them through.
  const std::string notWav = dir_ / "not.wav";
  WriteFile(notWav, "RIFF....WAVEjunk");
  EXPECT_FALSE(writer.AppendWav(plat::FromNativePath(notWav), false));
}

TEST(Mp3Title, FromTheFirstSentence) {
  struct Case {
    const char16_t* sentence;
    const char* title;
  } cases[] = {
      {u"Hello world. ", "Hello world."},
      {u"Hello world.", "Hello"},               // without the closing blank the last word goes
      {u"Ala\tma\r\nkota. ", "Ala ma  kota."},  // tabs and line ends become blanks
      {u"Word   ", "Word"},
      {u"", ""},
  };
  // In the third case the tab, the carriage return and the line feed each become one blank, which
  // is why two remain between the words: runs are not merged in a title.
  for (const Case& c : cases) EXPECT_EQ(U8(TitleFromSentence(c.sentence)), c.title) << c.title;
  const std::u16string hundred =
      u"Dzisiaj rano poszliśmy razem nad jezioro, gdzie długo patrzyliśmy na spokojną wodę i ptaki. ";
  // The cut falls between words. Up to the last word kept there are 53 characters, 56 with the
  // dots; the next word would bring the text to 65, past the limit of 63.
  const std::string title = U8(TitleFromSentence(hundred));
  EXPECT_EQ(title, "Dzisiaj rano poszliśmy razem nad jezioro, gdzie długo...");
  // Counted in UTF-16 units. The UTF-8 form is longer, since the Polish letters take two bytes
  // each.
  EXPECT_LE(TitleFromSentence(hundred).size(), 63u);
}

TEST(WavInfo, SecondsAndBytesFromTheHeader) {
  plat::test::ScratchFolder dir;
  // One second of silence: 16000 samples a second, one channel, two bytes each.
  std::vector<uint8_t> pcm(32000, 0);
  const std::vector<uint8_t> image = plat::MakeWav({16000, 1, 16}, {pcm.data(), pcm.size()});
  plat::test::WriteFileBytes(dir / "one.wav", std::string(image.begin(), image.end()));
  float seconds = 0;
  int bytes = 0;
  ASSERT_TRUE(ReadWavInfo(plat::FromNativePath(dir / "one.wav"), &seconds, &bytes));
  EXPECT_EQ(bytes, 32044);
  // The length is worked out from the RIFF size, which includes 36 bytes of header: 32036 / 32000
  // is 1.001125 seconds, not exactly 1.
  EXPECT_NEAR(seconds, (32000.0 + 36) / 32000.0, 1e-6);
  plat::test::WriteFileBytes(dir / "short.wav", "RIFF");
  EXPECT_FALSE(ReadWavInfo(plat::FromNativePath(dir / "short.wav"), &seconds, &bytes));
  // bytes still held 32044 from the good file, so a failed read must clear it.
  EXPECT_EQ(bytes, 0);
  EXPECT_FALSE(ReadWavInfo(plat::FromNativePath(dir / "none.wav"), &seconds, &bytes));
}

}  // namespace

namespace {

class VoiceFilesTest : public ToFileFixture {};

// Takes the first voice of each kind and requires a length that an engine stopping after its first
// piece would not reach.
TEST_F(VoiceFilesTest, EveryKindOfVoiceWritesAWholeLongSentenceAfterBeingSelected) {
  // Selecting a voice stops it first; that stop must not cut the files
  // written afterwards (espeak-ng's once ended after its first piece).
  std::u16string sentence;
  for (int i = 0; i < 12; ++i) sentence += u"i znowu idziemy razem powoli przez zielony las ";
  sentence += u".";
  VoiceDirectory voices(registry);
  // Voices are numbered in one run: the program's own, then the SAPI 5 ones, then the third kind.
  // These are the first numbers of the three groups.
  const int kinds[] = {0, registry.OwnCount(), registry.OwnCount() + registry.Sapi5Count()};
  for (int voice : kinds) {
    ASSERT_EQ(voices.SelectVoice(voice), 0) << voice;
    const std::string path = dir_ / ("whole" + std::to_string(voice) + ".wav");
    voices.SpeakToFile(sentence, plat::FromNativePath(path).c_str(), 0, 1.0f);
    // The sentence has 96 words, well over ten seconds of speech. The length of the file is the
    // test here, not the return value.
    EXPECT_GT(plat::ParseDoubleC(FirstLine("soxi -D '" + path + "'")), 10.0) << "voice " << voice;
  }
}

TEST_F(VoiceFilesTest, AnOwnVoiceSpeaksIntoMemoryTheSamplesOfItsFile) {
  const std::u16string sentence = u"Ala ma kota, a kot ma Alę. Dzisiaj pada deszcz.";
  VoiceDirectory voices(registry);
  for (int voice = 0; voice < registry.OwnCount(); ++voice) {
    SCOPED_TRACE("voice " + std::to_string(voice));
    ASSERT_EQ(voices.SelectVoice(voice), 0);
    const std::string path = dir_ / ("memory" + std::to_string(voice) + ".wav");
    // The file is made first and serves as the reference for the samples in memory.
    ASSERT_EQ(voices.SpeakToFile(sentence, plat::FromNativePath(path).c_str(), 0, 1.0f), 0);
    const plat::WavData file = plat::ReadWavFile(path);
    SpokenAudio audio;
    // The limit is 16777216 samples, far more than this sentence needs, so a refusal here would
    // not be due to length.
    ASSERT_EQ(voices.SpeakToMemory(sentence, size_t(1) << 24, &audio), 0);
    EXPECT_TRUE(audio.made);
    EXPECT_EQ(uint32_t(audio.rate), file.format.sampleRate);
    ASSERT_EQ(audio.samples.size() * 2, file.samples.size());
    // Guards the comparison below: two empty results would be equal as well.
    ASSERT_GT(audio.samples.size(), 8000u);
    EXPECT_EQ(std::memcmp(audio.samples.data(), file.samples.data(), file.samples.size()), 0);
    // Audio longer than the caller holds is left to the file.
    EXPECT_EQ(voices.SpeakToMemory(sentence, audio.samples.size() / 2, &audio), kSpeakToFileOnly);
  }
  // The other kinds speak into files only.
  for (const int voice : {registry.OwnCount(), registry.OwnCount() + registry.Sapi5Count()}) {
    ASSERT_EQ(voices.SelectVoice(voice), 0);
    SpokenAudio audio;
    EXPECT_EQ(voices.SpeakToMemory(sentence, size_t(1) << 24, &audio), kSpeakToFileOnly) << voice;
  }
}

// A minute of audio at the highest rate an engine renders at.
constexpr uint64_t kMinuteOfSamples = 60 * 48000;

// Stop arrives from a second thread while this one renders. The text has 3200 words, so the
// rendering is far from done when it comes.
TEST_F(VoiceFilesTest, AStopFromAnotherThreadEndsAFileInProgress) {
  std::u16string sentence;
  for (int i = 0; i < 400; ++i) sentence += u"i znowu idziemy razem, powoli przez zielony las, ";
  VoiceDirectory voices(registry);
  const int flite = registry.OwnCount() + registry.Sapi5Count();
  // espeak-ng's first voice; Flite's diphone voice kal and its slowest kind,
  // the clustergen voice slt, which analyse a whole text before its audio.
  for (const int voice : {registry.OwnCount(), flite, flite + 2}) {
    SCOPED_TRACE("voice " + std::to_string(voice));
    ASSERT_EQ(voices.SelectVoice(voice), 0);
    const std::string path = dir_ / ("stopped" + std::to_string(voice) + ".wav");
    // Started before the rendering, because SpeakToFile holds this thread until it returns.
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      voices.Stop();
    });
    // The file's rendering runs on this thread: stopped a tenth of a second
    // in, the engine renders a moment of its audio (at most a minute of the
    // text's twenty), and it costs a moment of processor time.
    const uint64_t before = SpeechSamplesRendered();
    // Measures the processor time of this thread and not the clock, so a busy machine or the
    // stopper's wait does not add to it.
    const double seconds = plat::test::ThreadCpuSeconds(
        [&] { voices.Engine()->SpeakToFile(sentence, plat::FromNativePath(path).c_str(), 0, 1.0f); });
    // Joined before the voice is selected again, so that a late Stop cannot hit the next file. A
    // thread still joinable when it is destroyed would end the program.
    stopper.join();
    EXPECT_LT(SpeechSamplesRendered() - before, kMinuteOfSamples) << "samples rendered";
    plat::test::ExpectSecondsBackstop(seconds, 1.0, "the stopped file");
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0) << "a stopped file is not written";
    // Selected again, the voice writes files again.
    ASSERT_EQ(voices.SelectVoice(voice), 0);
    // The same path is used again, so the file measured below can only come from this second,
    // undisturbed run.
    EXPECT_EQ(voices.Engine()->SpeakToFile(u"Ala ma kota.", plat::FromNativePath(path).c_str(), 0, 1.0f), 0);
    EXPECT_GT(plat::ParseDoubleC(FirstLine("soxi -D '" + path + "'")), 0.3);
  }
}

}  // namespace
