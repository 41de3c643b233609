/*
 * Checks the WAV reader and the WAV file writer against bytes built by hand. Small helpers
 * assemble a file from the inside out: a format body and sample bytes go into chunks, and chunks
 * go into a RIFF file, where a false size can be declared at either level. The reader tests pass
 * such bytes to ParseWav and compare the result or the AudioError. The writer tests make real
 * files in a scratch folder; two of them write in a forked child that is killed or runs out of
 * room, while the parent waits for it and then inspects what is left.
 */
#include "platform/wav.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"

using namespace plat;

namespace {

using Bytes = std::vector<uint8_t>;

// RIFF numbers are little-endian, so the low byte goes first: 22050 (0x5622) is stored as 22 56.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// A chunk with its declared size (normally the body's) and the pad byte of odd bodies.
Bytes Chunk(const char* id, const Bytes& body, int64_t declared = -1) {
  // Takes exactly the four characters of the id; the string's closing NUL must not get into the
  // file.
  Bytes b(id, id + 4);
  // The parameter is 64 bits wide so that -1 can mean "use the real size" while 0xFFFFFFFF is
  // still a size that can be declared.
  Put32(b, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared));
  b.insert(b.end(), body.begin(), body.end());
  // A forced size gets no pad byte, so a chunk placed last ends the file exactly at its last body
  // byte, as a cut-off file would.
  if (declared < 0 && (body.size() & 1)) b.push_back(0);
  return b;
}

// Builds the 16-byte body of a plain fmt chunk. The block align follows from the format, as 2
// channels of 16 bits give 4, unless the caller passes one: to contradict the format, or to keep
// it nonzero when channels or bits are 0.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  const uint16_t align =
      blockAlign < 0 ? static_cast<uint16_t>(channels * bits / 8) : static_cast<uint16_t>(blockAlign);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  return b;
}

// The RIFF size leaves out its own 8-byte header but counts "WAVE": a 16-byte fmt body and 100
// data bytes give 4 + 24 + 108 = 136.
Bytes Riff(std::initializer_list<Bytes> chunks, int64_t riffSize = -1) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, riffSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(riffSize));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The pattern depends on the index alone, so a shorter run is always the beginning of a longer
// one. The tests use this to check data that was cut. The values start 3, 10, 17, 24 and repeat
// only after 256 bytes, so a shifted block shows.
Bytes Samples(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

const Bytes kPcm16Mono = Fmt(1, 1, 16000, 16);

}  // namespace

TEST(Wav, AcceptsOddButValidLayouts) {
  // The additions below bring the 16-byte body to 40: 2 for the extension size, then the 22 bytes
  // it announces (2 + 4 + 2 + 14).
  Bytes extensible = Fmt(0xFFFE, 2, 22050, 16);
  Put16(extensible, 22);                                // extension size
  Put16(extensible, 16);                                // valid bits
  Put32(extensible, 3);                                 // channel mask
  Put16(extensible, 1);                                 // sub-format: PCM ...
  extensible.insert(extensible.end(), 14, uint8_t{0});  // ... rest of the identifier
  struct Case {
    const char* name;
    Bytes file;
    WaveFormat format;
    size_t sampleBytes;
    bool truncated;
  } cases[] = {
      {"plain", Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(100))}), {16000, 1, 16}, 100, false},
      {"extra chunks around fmt",
       Riff({Chunk("LIST", Samples(9)), Chunk("fmt ", kPcm16Mono), Chunk("fact", Samples(4)),
             Chunk("data", Samples(10))}),
       {16000, 1, 16},
       10,
       false},
      {"8-bit odd data with its pad byte",
       Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", Samples(7))}),
       {8000, 1, 8},
       7,
       false},
      {"data before fmt",
       Riff({Chunk("data", Samples(8)), Chunk("fmt ", Fmt(1, 2, 44100, 16))}),
       {44100, 2, 16},
       8,
       false},
      {"RIFF size too small",
       Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(20))}, 4),
       {16000, 1, 16},
       20,
       false},
      {"RIFF size huge",
       Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(20))}, 0xFFFFFFF0),
       {16000, 1, 16},
       20,
       false},
      // A cut-off file: the whole frames present are kept, the half frame is not.
      {"data longer than the file",
       Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(21), 5000)}),
       {16000, 1, 16},
       20,
       true},
      {"streaming writer's unknown length",
       Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(6), 0xFFFFFFFF)}),
       {16000, 1, 16},
       6,
       true},
      {"empty data", Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", {})}), {16000, 1, 16}, 0, false},
      {"extensible PCM",
       Riff({Chunk("fmt ", extensible), Chunk("data", Samples(16))}),
       {22050, 2, 16},
       16,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WavData wav;
    // The result is declared outside the macro because a variable made inside its statement would
    // be gone before the checks.
    ASSERT_NO_THROW(wav = ParseWav(c.file));
    EXPECT_EQ(wav.format, c.format);
    EXPECT_EQ(wav.truncated, c.truncated);
    // Compares length and content at once. For the row with 21 bytes present and 5000 declared,
    // 2-byte frames leave 20, which must equal the first 20 bytes of the pattern.
    EXPECT_EQ(wav.samples, Bytes(Samples(c.sampleBytes)));
  }
}

TEST(Wav, RefusesMalformedFilesWithAReason) {
  Bytes shortFmt = kPcm16Mono;
  // Drops the last field, the bits per sample. Chunk then declares 14 honestly, so the refusal is
  // about the size itself and not about a chunk running past the end.
  shortFmt.resize(14);
  Bytes badExtensible = Fmt(0xFFFE, 1, 16000, 16);
  badExtensible.resize(40, 0);  // sub-format 0: not PCM
  // 48 bytes: 12 of RIFF header, 24 of fmt chunk, 12 of data chunk. Cut at 11, it lacks one byte
  // of the RIFF header; cut at 30, it holds 10 of the 16 fmt bytes, which start at 20.
  const Bytes good = Riff({Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(4))});
  Bytes rifx = good;
  rifx[3] = 'X';
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;  // part of the message
  } cases[] = {
      {"empty", {}, "too short"},
      {"truncated header", Bytes(good.begin(), good.begin() + 11), "too short"},
      {"big-endian RIFX", rifx, "signature"},
      {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "signature"},
      {"only the RIFF header", Riff({}), "no fmt"},
      {"fmt chunk cut short", Bytes(good.begin(), good.begin() + 30), "fmt chunk claims"},
      {"fmt size 14", Riff({Chunk("fmt ", shortFmt), Chunk("data", Samples(4))}), "at least 16"},
      {"fmt size huge", Riff({Chunk("fmt ", kPcm16Mono, 0xFFFFFFF0), Chunk("data", Samples(4))}),
       "fmt chunk claims"},
      {"0 channels", Riff({Chunk("fmt ", Fmt(1, 0, 16000, 16, 2)), Chunk("data", Samples(4))}), "0 channels"},
      {"6 channels", Riff({Chunk("fmt ", Fmt(1, 6, 16000, 16)), Chunk("data", Samples(12))}), "6 channels"},
      {"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 16000, 24)), Chunk("data", Samples(6))}), "24-bit"},
      {"0 bits", Riff({Chunk("fmt ", Fmt(1, 1, 16000, 0, 2)), Chunk("data", Samples(6))}), "0-bit"},
      {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), Chunk("data", Samples(4))}), "sample rate of 0"},
      {"huge rate", Riff({Chunk("fmt ", Fmt(1, 1, 0xFFFFFFFF, 16)), Chunk("data", Samples(4))}),
       "sample rate"},
      {"block align disagrees", Riff({Chunk("fmt ", Fmt(1, 2, 16000, 16, 2)), Chunk("data", Samples(4))}),
       "block align"},
      {"compressed", Riff({Chunk("fmt ", Fmt(85, 1, 16000, 16)), Chunk("data", Samples(4))}), "compressed"},
      {"extensible, not PCM", Riff({Chunk("fmt ", badExtensible), Chunk("data", Samples(4))}), "compressed"},
      {"two fmt chunks",
       Riff({Chunk("fmt ", kPcm16Mono), Chunk("fmt ", kPcm16Mono), Chunk("data", Samples(4))}), "two fmt"},
      {"no data", Riff({Chunk("fmt ", kPcm16Mono), Chunk("LIST", Samples(4))}), "no data"},
      // A huge chunk before the data swallows it: there is no data chunk to find.
      {"huge chunk hides data",
       Riff({Chunk("fmt ", kPcm16Mono), Chunk("junk", Samples(2), 0xFFFFFFFE), Chunk("data", Samples(4))}),
       "no data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseWav(c.file);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const AudioError& e) {
      EXPECT_EQ(e.code(), AudioErrc::BadWave);
      // Matching part of the message shows that the file was refused for the defect of its row and
      // not for some other one.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(Wav, EveryPrefixOfAFileParsesOrIsRefusedCleanly) {
  const Bytes file =
      Riff({Chunk("LIST", Samples(5)), Chunk("fmt ", Fmt(1, 2, 8000, 16)), Chunk("data", Samples(40))});
  // The file is 98 bytes long and its samples start at 58. The bound is inclusive, so the last
  // round takes the whole file, the one length at which an accepted result must not be marked
  // truncated.
  for (size_t n = 0; n <= file.size(); ++n) {
    const Bytes prefix(file.begin(), file.begin() + n);
    try {
      const WavData wav = ParseWav(prefix);
      // A frame is 2 channels of 2 bytes. A prefix of 61 bytes holds only 3 sample bytes, so if
      // accepted it must give no samples.
      EXPECT_EQ(wav.samples.size() % 4, 0u) << n;
      EXPECT_EQ(wav.truncated, n < file.size()) << n;
    } catch (const AudioError& e) {
      EXPECT_EQ(e.code(), AudioErrc::BadWave) << n;
    }
  }
}

TEST(Wav, WriterFixesTheHeaderUpAndPadsOddData) {
  test::ScratchFolder dir;
  const std::string path = dir / "out.wav";
  const WaveFormat format{11025, 1, 8};
  {
    WavFileWriter writer(path, format);
    // Before Close the header already counts what was appended.
    writer.Append(Samples(3).data(), 3);
    writer.Append(Samples(4).data(), 4);
    // Reads through the path while the writer is still open, so both appends must already be in
    // the file and in its header.
    const WavData open = ReadWavFile(path);
    EXPECT_FALSE(open.truncated);
    EXPECT_EQ(open.samples.size(), 7u);
    writer.Close();
    writer.Close();  // a second close does nothing
    EXPECT_THROW(writer.Append("x", 1), AudioError);
  }
  const std::string file = test::ReadFileBytes(path);
  const Bytes bytes(file.begin(), file.end());
  // A 44-byte header, 7 samples and the pad byte that brings the odd data to an even length.
  ASSERT_EQ(bytes.size(), 44u + 7 + 1);
  Bytes expected = {'R', 'I', 'F', 'F'};
  // The RIFF size counts the pad byte: 44 - 8 of header, then 7 + 1. The data size further down
  // stays 7, without the pad.
  Put32(expected, 36 + 8);
  for (char c : std::string("WAVEfmt ")) expected.push_back(c);
  Put32(expected, 16);
  Put16(expected, 1);
  Put16(expected, 1);
  Put32(expected, 11025);
  // Bytes per second, equal to the sample rate here because a frame of one 8-bit channel is a
  // single byte.
  Put32(expected, 11025);
  Put16(expected, 1);
  Put16(expected, 8);
  for (char c : std::string("data")) expected.push_back(c);
  Put32(expected, 7);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 44), expected);

  const WavData back = ReadWavFile(path);
  EXPECT_EQ(back.format, format);
  // The expected samples are joined from the same two blocks, since the pattern restarts with each
  // call; Samples(7) would differ from the fourth byte on.
  Bytes samples = Samples(3);
  const Bytes more = Samples(4);
  samples.insert(samples.end(), more.begin(), more.end());
  EXPECT_EQ(back.samples, samples);
  EXPECT_FALSE(back.truncated);
}

// A writer killed in the middle of its work (as a reader closed by the
// system, or a crash, would be) leaves a file whose header counts every
// sample that reached it.
TEST(Wav, AWriterKilledMidwayLeavesAWholeFile) {
  test::ScratchFolder dir;
  const std::string path = dir / "killed.wav";
  const WaveFormat format{16000, 1, 16};
  constexpr size_t kBlock = 640;  // a fiftieth of a second, as the device thread writes
  constexpr int kBlocks = 25;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WavFileWriter writer(path, format);
    for (int i = 0; i < kBlocks; ++i) writer.Append(Samples(kBlock).data(), kBlock);
    // SIGKILL cannot be caught, so neither Close nor the destructor runs and no buffer in the
    // process is flushed. Only what Append had already handed to the system can be in the file.
    raise(SIGKILL);
    _exit(0);  // not reached
  }
  int status = 0;
  // Waiting for the child's end comes before reading, or the file could still be growing.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::string bytes = test::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 44u + kBlocks * kBlock);
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts down to the lowest. The cast matters where char is
    // signed: a byte such as 0x80 would otherwise be extended with ones and spoil the upper bits.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  // 25 blocks of 640 make 16000 bytes, so the RIFF size is 16036; the even length needs no pad.
  EXPECT_EQ(u32(kWavRiffSizeOffset), 36u + kBlocks * kBlock);
  EXPECT_EQ(u32(kWavDataSizeOffset), kBlocks * kBlock);
  const WavData wav = ReadWavFile(path);
  EXPECT_FALSE(wav.truncated);
  EXPECT_EQ(wav.samples.size(), kBlocks * kBlock);
}

// A file that takes no more (a full disk; here a bound on the size of the
// files the writer may make, which cuts a write short at it): the append
// that failed is taken back, and the file left is a whole WAV whose header
// counts exactly the samples it holds. Told with the file and the reason;
// the writer says the same again after.
TEST(Wav, HostileAFullDiskLeavesTheFileAsItWasBeforeTheFailedAppend) {
  test::ScratchFolder dir;
  const std::string path = dir / "full.wav";
  const WaveFormat format{16000, 1, 16};
  constexpr size_t kBlock = 640;
  const struct Case {
    const char* what;
    rlim_t room;    // the bytes the file may hold
    size_t blocks;  // whole blocks kept
  } cases[] = {
      {"a block cut short", 44 + 2 * kBlock + kBlock / 2, 2},
      {"no room past the header", 44, 0},
      {"a block that just fits, and the next", 44 + kBlock, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the file of the one before.
    std::filesystem::remove(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Past the bound a write is cut short, then fails with EFBIG.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit bound{c.room, c.room};
      // The limit is set in the child, so it never binds the test process. Checks made by the
      // child would not reach the parent's results either, hence a separate exit code for each way
      // to fail.
      if (setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(10);
      WavFileWriter writer(path, format);
      std::string why;
      try {
        // Ten blocks are 6400 bytes, beyond the largest room of 1644, so one of the appends has to
        // throw in every case.
        for (int i = 0; i < 10; ++i) writer.Append(Samples(kBlock).data(), kBlock);
        _exit(11);
      } catch (const AudioError& failed) {
        why = failed.what();
      }
      if (why != "cannot write " + path + ": " + std::strerror(EFBIG)) _exit(12);
      // Said again by what comes after, which leaves the file alone.
      for (const auto& after : {std::function<void()>([&] { writer.Append(Samples(kBlock).data(), kBlock); }),
                                std::function<void()>([&] { writer.Close(); })}) {
        try {
          after();
          _exit(13);
        } catch (const AudioError& again) {
          // One side is a std::string, so this compares the text and not the pointers.
          if (again.what() != why) _exit(14);
        }
      }
      // _exit skips the destructors, so the parent sees the file as the failed append and the two
      // later calls left it.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no bound, 11: no failure, 12: told otherwise, 13: not said again, 14: said otherwise";
    const std::string bytes = test::ReadFileBytes(path);
    // In the first case the third block gets only 320 of its 640 bytes in; with those taken back,
    // 44 + 1280 = 1324 bytes remain.
    ASSERT_EQ(bytes.size(), 44u + c.blocks * kBlock);
    const auto u32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
      return v;
    };
    EXPECT_EQ(u32(kWavRiffSizeOffset), bytes.size() - 8) << "the RIFF size is the file's";
    EXPECT_EQ(u32(kWavDataSizeOffset), c.blocks * kBlock) << "the data size is the samples'";
    const WavData wav = ReadWavFile(path);
    EXPECT_FALSE(wav.truncated);
    EXPECT_EQ(wav.samples.size(), c.blocks * kBlock);
  }
}

TEST(Wav, FileErrorsAreIoErrors) {
  test::ScratchFolder dir;
  try {
    ReadWavFile(dir / "missing.wav");
    ADD_FAILURE() << "a missing file was read";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::Io);
    EXPECT_NE(std::string(e.what()).find("missing.wav"), std::string::npos);
  }
  EXPECT_THROW(WavFileWriter(dir / "no/such/dir.wav", WaveFormat{}), AudioError);
  // The folder exists here, so it is the three channels that must be refused, whereas the line
  // above has a folder that is missing.
  EXPECT_THROW(WavFileWriter(dir / "x.wav", WaveFormat{16000, 3, 16}), AudioError);
}
