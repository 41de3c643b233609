// The system lines of the problem report: byte sizes, the processor, the
// memory, the drives and the operating system.
#include "reader/core/sys_info.h"

#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

std::string ByteSize(int64_t n, int decimals) {
  CrashTextBuffer<64> t;
  FormatByteSize(n, decimals, t);
  return t.data();
}

TEST(FormatByteSize, UnitsAndRoundingAsTheReportPrintsThem) {
  struct Row {
    int64_t bytes;
    int decimals;
    const char* text;
  };
  // The value is divided by 1024 for as long as it is above 1000: 12288655360 takes three steps to
  // 11.4447 and prints as 11.44 GB, while 3 << 50 takes five, one more than the four that lead to
  // TB.
  const Row rows[] = {
      {0, 2, "0.00 bytes"},
      {1000, 2, "1000.00 bytes"},  // not above 1000: stays in bytes
      {1010, 2, "0.99 KB"},        // above 1000 is divided, even below 1024
      {1023, 2, "1.00 KB"},
      {1152, 2, "1.12 KB"},  // 1.125 exactly: a tie rounds to even
      {1001, 0, "1 KB"},
      {2147483648, 0, "2 GB"},
      {16706535424, 0, "16 GB"},
      {12288655360, 2, "11.44 GB"},
      {int64_t(3) << 40, 2, "3.00 TB"},
      {int64_t(3) << 50, 2, "3.00"},  // beyond the units: no unit at all
  };
  for (const Row& r : rows)
    EXPECT_EQ(ByteSize(r.bytes, r.decimals), r.text) << r.bytes << " with " << r.decimals;
}

TEST(FormatByteSize, DigitsMatchPrintfForAnySize) {
  // The handler cannot call printf; its own digits must be printf's.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    // Drawing the number of bits first spreads the sizes over the units; plain 64-bit draws would
    // nearly all be huge. With 1 to 62 bits the shift stays between 2 and 63, below the width of
    // the type, and n is not negative.
    const int bits = 1 + int(random() % 62);
    const int64_t n = int64_t(random() >> (64 - bits));
    for (int decimals : {0, 1, 2, 3}) {
      double v = double(n);
      int steps = 0;
      while (v > 1000) v /= 1024, ++steps;
      // The report's figures have a point whatever the locale.
      const std::string format = "%." + std::to_string(decimals) + "f";
      const std::string expected = plat::FormatDoubleC(v, format.c_str());
      const std::string got = ByteSize(n, decimals);
      ASSERT_EQ(got.substr(0, got.find(' ')), expected) << n << " with " << decimals;
    }
  }
}

// ---- processor -------------------------------------------------------------------

// Stands in for the CPUID instruction: the name table and the leaf rules
// need the answers of processors other than the one the tests run on.
class TableCpuid : public CpuidSource {
 public:
  bool available = true;
  std::map<uint32_t, CpuidRegs> leaves;
  bool Available() override { return available; }
  // A leaf the table lacks answers with value-initialised registers, not with an error, so a test
  // sets just the leaves it needs.
  CpuidRegs Query(uint32_t leaf) override {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? CpuidRegs{} : it->second;
  }
};

// CPUID packs text with the first character in the lowest byte: "Genu" becomes 0x756E6547. The
// casts through uint8_t keep a char above 0x7F from filling the higher bytes with sign bits. Four
// bytes must be readable at s.
uint32_t Text4(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

struct CpuCase {
  const char* vendor;
  uint32_t highestLeaf;
  // Both go into four-bit fields of leaf 1, so neither may exceed 15.
  int family, model;
  uint32_t brandIndex;
  bool mmx;
  std::vector<uint32_t> leaf2;  // EAX, EBX, ECX, EDX
  const char* brand;            // extended brand string, or null
  const char* identifier;       // expected
};

TableCpuid MakeCpu(const CpuCase& c) {
  TableCpuid cpu;
  // CPUID spreads the vendor over EBX, EDX and ECX in that order, while the registers are listed
  // as EAX, EBX, ECX, EDX; hence the text at 8 comes before the text at 4.
  cpu.leaves[0] = {c.highestLeaf, Text4(c.vendor), Text4(c.vendor + 8), Text4(c.vendor + 4)};
  // Family 6, model 5 gives 0x650 in EAX. Bit 23 of EDX is the MMX flag.
  cpu.leaves[1] = {uint32_t(c.family << 8 | c.model << 4), c.brandIndex, 0, c.mmx ? 1u << 23 : 0};
  if (!c.leaf2.empty()) cpu.leaves[2] = {c.leaf2[0], c.leaf2[1], c.leaf2[2], c.leaf2[3]};
  if (c.brand) {
    // EAX of this leaf names the highest extended leaf; 0x80000008 puts the three brand leaves in
    // range.
    cpu.leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
    char b[48] = {};
    std::memcpy(b, c.brand, std::min(std::strlen(c.brand), sizeof b));
    for (int l = 0; l < 3; ++l)
      cpu.leaves[0x80000002u + l] = {Text4(b + 16 * l), Text4(b + 16 * l + 4), Text4(b + 16 * l + 8),
                                     Text4(b + 16 * l + 12)};
  }
  return cpu;
}

std::string CpuLineOf(CpuidSource& cpu) {
  CpuInfo info;
  info.Read(cpu, HardwareSpeedClock(), false);
  CrashTextBuffer<256> line;
  info.WriteLine(line);
  std::string s = line.data();
  return s.substr(s.find(" fam:") + 1);  // the count is this machine's
}

TEST(CpuInfo, ProcessorNamesByFamilyModelCacheAndBrand) {
  // The three rows with family 6, model 5 differ only in leaf 2: a 0x40 byte in EDX makes a
  // Celeron, 0x45 in EBX a Xeon, and 0x43 in EAX leaves the plain Pentium II. The MMX suffix goes
  // on Intel names made from the numbers, even on the empty one of family 7, but not on a brand
  // string.
  const CpuCase cases[] = {
      {"GenuineIntel", 1, 4, 2, 0, false, {}, nullptr, "Intel486(TM) SX processor"},
      {"GenuineIntel", 1, 4, 1, 0, false, {}, nullptr, "Intel486(TM) DX processor"},
      {"GenuineIntel", 1, 4, 9, 0, false, {}, nullptr, "Intel 486 processor"},
      {"GenuineIntel", 1, 5, 2, 0, true, {}, nullptr, "Intel Pentium(R) processor with MMX"},
      {"GenuineIntel", 1, 6, 3, 0, true, {}, nullptr, "Intel Pentium(R) II processor, model 3 with MMX"},
      {"GenuineIntel",
       2,
       6,
       5,
       0,
       false,
       {0x00000001, 0, 0, 0x00400000},
       nullptr,
       "Intel Celeron(TM) processor, model 5"},
      {"GenuineIntel",
       2,
       6,
       7,
       0,
       false,
       {0x00004401, 0, 0, 0},
       nullptr,
       "Intel Pentium(R) III Xeon(TM) processor"},
      {"GenuineIntel",
       2,
       6,
       5,
       0,
       false,
       {0x00000001, 0x45000000, 0, 0},
       nullptr,
       "Intel Pentium(R) II Xeon(TM) processor"},
      {"GenuineIntel",
       2,
       6,
       5,
       0,
       false,
       {0x00430201, 0, 0, 0},
       nullptr,
       "Intel Pentium(R) II processor, model 5"},
      // The lowest byte of leaf-2 EAX is a count, not a descriptor.
      {"GenuineIntel", 2, 6, 7, 0, false, {0x00000040, 0, 0, 0}, nullptr, "Intel Pentium(R) III processor"},
      {"GenuineIntel",
       2,
       6,
       11,
       3,
       false,
       {0x1, 0, 0, 0},
       nullptr,
       "Genuine Intel Pentium(R) III Xeon(TM) processor"},
      {"GenuineIntel", 2, 6, 11, 9, false, {0x1, 0, 0, 0}, nullptr, "Unknown Genuine Intel processor"},
      {"GenuineIntel", 2, 7, 0, 0, true, {0x1, 0, 0, 0}, nullptr, " with MMX"},
      // A current processor: many leaves; its brand string names it.
      {"GenuineIntel",
       0x1B,
       6,
       10,
       0,
       true,
       {0x00FEFF01, 0, 0, 0},
       "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz",
       "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"},
      {"AuthenticAMD",
       13,
       15,
       1,
       0,
       true,
       {},
       "AMD EPYC 7B13 64-Core Processor",
       "AMD EPYC 7B13 64-Core Processor"},
      {"CyrixInstead", 1, 5, 4, 0, true, {}, nullptr, ""},
  };
  for (const CpuCase& c : cases) {
    TableCpuid cpu = MakeCpu(c);
    const std::string expected = "fam:" + std::to_string(c.family) + " id:" + c.identifier +
                                 " md:" + std::to_string(c.model) + " spd:0 vnd:" + c.vendor + "\n";
    EXPECT_EQ(CpuLineOf(cpu), expected) << c.vendor << " family " << c.family << " model " << c.model;
  }
}

TEST(CpuInfo, WithoutCpuidOrLeavesTheLineKeepsItsFirstValues) {
  TableCpuid none;
  none.available = false;
  EXPECT_EQ(CpuLineOf(none), "fam:0 id: md:0 spd:0 vnd:Unknown\n");
  // MakeCpu still fills leaf 1 with family 6, but leaf 0 gives 0 as the highest leaf, so nothing
  // may be taken from it; even the vendor stays "Unknown".
  TableCpuid leafZeroOnly = MakeCpu({"GenuineIntel", 0, 6, 5, 0, true, {}, nullptr, ""});
  EXPECT_EQ(CpuLineOf(leafZeroOnly), "fam:0 id: md:0 spd:0 vnd:Unknown\n");
}

TEST(CpuInfo, ThisProcessorIsNamed) {
  CpuInfo info;
  info.Read(HardwareCpuid(), HardwareSpeedClock(), false);
  EXPECT_EQ(std::string(info.count), std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
#if defined(__x86_64__)
  EXPECT_STRNE(info.stats.vendor, "Unknown");
  EXPECT_GT(info.stats.Family(), 0);
  EXPECT_GT(std::strlen(info.stats.identifier), 0u);
#endif
}

// Stands in for the millisecond timer and the time-stamp counter: the rule
// that ends the speed measurement needs results a processor gives by chance.
class ScriptedClock : public SpeedClock {
 public:
  explicit ScriptedClock(std::vector<int> mhz) {
    // One measurement reads the counter twice, first 0, then the end value. A speed of m MHz makes
    // m * 500000 ticks in half a second, and the extra 499999 is one tick short of another MHz:
    // 2400 gives 1200499999, which must be cut to 2400 and not rounded to 2401.
    for (int m : mhz) counts_.insert(counts_.end(), {0, uint64_t(m) * 500000 + 499999});
  }
  // Every call moves the time on by one millisecond, so a loop that waits for the timer ends
  // without real waiting.
  uint64_t Milliseconds() override { return ms_++; }
  uint64_t Counter() override { return next_ < counts_.size() ? counts_[next_++] : 0; }
  size_t measurements() const { return next_ / 2; }

 private:
  uint64_t ms_ = 0;
  std::vector<uint64_t> counts_;
  size_t next_ = 0;
};

TEST(CpuInfo, SpeedIsTheFirstResultEqualToTheOneBefore) {
  struct Row {
    std::vector<int> results;
    int mhz;
    size_t measurements;
  };
  // 2399, 2401 and 2400 lie close together, yet only the equal pair at the end stops the
  // measuring. In the last row the eleventh result would match the tenth, but ten tries are
  // already used up and the answer is 0.
  const Row rows[] = {
      {{2400, 2400}, 2400, 2},
      {{2399, 2401, 2400, 2400}, 2400, 4},
      {{0}, 0, 1},                                   // the first result is compared with 0
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, 0, 10},  // ten tries at most
  };
  for (const Row& r : rows) {
    ScriptedClock clock(r.results);
    EXPECT_EQ(MeasureCpuSpeedMhz(clock), r.mhz);
    EXPECT_EQ(clock.measurements(), r.measurements);
  }
}

// ---- memory, drives, system -------------------------------------------------------

TEST(MemoryInfo, TotalAndAvailableWithTheAllowance) {
  MemoryInfo m;
  // Both figures get 640 kB on top of the kernel's: 12000000 kB and 640 kB are 12288655360 bytes,
  // printed as 11.44 GB. MemFree is not used when MemAvailable is there.
  m.ReadFrom("MemTotal:       16314336 kB\nMemFree:         1000000 kB\nMemAvailable:   12000000 kB\n");
  CrashTextBuffer<128> line;
  m.WriteLine(line);
  EXPECT_STREQ(line.data(), "MEM total:16 GB avail:11.44 GB\n");

  MemoryInfo old;  // kernels before MemAvailable: the free memory
  old.ReadFrom("MemTotal: 1024 kB\nMemFree: 512 kB\n");
  // 512 kB and 640 kB make 1152 kB, or 1.125 MB, and the tie rounds to the even 1.12. The total of
  // 1664 kB is 1.625 MB, which rounds to 2 without decimals.
  EXPECT_STREQ(old.available, "1.12 MB");
  EXPECT_STREQ(old.total, "2 MB");
}

TEST(DriveInfo, FixedAndNetworkDrivesOncePerSourceInOrder) {
  plat::test::ScratchFolder scratch;
  const std::string mounts =
      "overlay / overlay rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "/dev/sda1 /etc/hosts ext4 rw 0 0\n"
      "/dev/sda1 " +
      scratch.path() +
      " ext4 rw 0 0\n"
      "server:/export /mnt/no\\040such\\040share nfs4 rw 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n";
  DriveInfo drives;
  drives.ReadFrom(mounts.c_str());
  // Eight lines leave three drives: proc, tmpfs, iso9660 and squashfs are no drives, and the two
  // /dev/sda1 lines count as one.
  ASSERT_EQ(drives.count, 3);
  EXPECT_STREQ(drives.drives[0].root, "/");
  EXPECT_STREQ(drives.drives[0].typeText, "Fixed drive");
  // One /dev/sda1 entry: the first mount point in order.
  const std::string first = std::min(std::string("/etc/hosts"), scratch.path());
  EXPECT_EQ(drives.drives[1].root, first);
  // The kernel writes a blank in a mount point as the octal escape \040, which has to be turned
  // back into a blank.
  EXPECT_STREQ(drives.drives[2].root, "/mnt/no such share");
  EXPECT_STREQ(drives.drives[2].typeText, "Network drive");
  // A volume that reports no sizes is listed with "0".
  EXPECT_STREQ(drives.drives[2].total, "0");
  EXPECT_STREQ(drives.drives[2].free, "0");

  struct statfs st;
  ASSERT_EQ(statfs("/", &st), 0);
  CrashTextBuffer<32> total;
  // f_blocks counts units of f_frsize; f_bsize stands in when that is 0. Only the total is
  // compared with an exact figure, since free space can change between the two readings.
  FormatByteSize(int64_t(st.f_blocks) * int64_t(st.f_frsize ? st.f_frsize : st.f_bsize), 2, total);
  EXPECT_STREQ(drives.drives[0].total, total.data());

  CrashTextBuffer<1024> lines;
  drives.WriteLines(lines);
  EXPECT_TRUE(
      std::regex_search(lines.data(), std::regex("^Name:/ Type:Fixed drive Total:[0-9.]+ (bytes|KB|MB|GB|TB) "
                                                 "Free:[0-9.]+ (bytes|KB|MB|GB|TB)\n")))
      << lines.data();
  EXPECT_NE(std::string(lines.data()).find("Name:/mnt/no such share Type:Network drive Total:0 Free:0\n"),
            std::string::npos);
}

TEST(DriveInfo, DiscsMemoryAndKernelFileSystemsAreNoDrives) {
  EXPECT_EQ(DriveTypeOf("ext4", "/dev/nonexistent9"), kDriveFixed);
  EXPECT_EQ(DriveTypeOf("cifs", "//host/share"), kDriveRemote);
  EXPECT_EQ(DriveTypeOf("iso9660", "/dev/sr0"), kDriveCdRom);
  for (const char* type : {"tmpfs", "proc", "sysfs", "devtmpfs", "squashfs", "cgroup2"})
    EXPECT_EQ(DriveTypeOf(type, "none"), kDriveUnknown) << type;
}

TEST(CSysInfo, DescriptionFromOsReleaseAndNumbersFromTheKernel) {
  struct Row {
    const char* osRelease;
    const char* description;
  };
  // PRETTY_NAME wins over NAME, with double, single or no quotes and with backslash escapes
  // undone. Without it NAME and VERSION are joined, and an empty text gives "Linux".
  const Row rows[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
      {"PRETTY_NAME=Alpine\n", "Alpine"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"NAME=Gentoo\nVERSION=\"2.15\"\n", "Gentoo 2.15"},
      {"", "Linux"},
  };
  for (const Row& r : rows) {
    char out[128];
    OsReleaseDescription(r.osRelease, out, sizeof out);
    EXPECT_STREQ(out, r.description);
  }
  struct Kernel {
    const char* release;
    int major, minor, build;
  };
  const Kernel kernels[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
      {"6.18", 6, 18, 0},
      {"", 0, 0, 0},
  };
  for (const Kernel& k : kernels) {
    int major = -1, minor = -1, build = -1;
    KernelReleaseNumbers(k.release, major, minor, build);
    EXPECT_EQ(major, k.major) << k.release;
    EXPECT_EQ(minor, k.minor) << k.release;
    EXPECT_EQ(build, k.build) << k.release;
  }
}

TEST(SysInfo, TheLinesOfThisMachineInOrder) {
  auto info = std::make_unique<SysInfo>(SysInfoSettings{false});
  info->Read();
  CrashTextBuffer<8192> out;
  info->WriteReportLines(out);
  // regex_match needs the whole output to fit, so a misplaced line fails. The + at the end asks
  // for at least one drive, and spd:0 goes with the false in the settings.
  const std::regex lines(
      "^CPU num:[0-9]+ fam:[0-9]+ id:[^\n]* md:[0-9]+ spd:0 vnd:[^\n]+\n"
      "OS Desc: [^\n]+, [0-9]+\\.[0-9]+ \\(Build [0-9]+\\) \\((32|64)-bit\\)\n"
      "OS Number: PlatformId=0, ServicePack=0\\.0, Suit=0, Type=0\n"
      "IE version: 0\\.0\\.0\n"
      "MEM total:[0-9]+ [KMGT]B avail:[0-9]+\\.[0-9]{2} [KMGT]B\n"
      "(Name:[^\n]+ Type:(Fixed|Network) drive Total:[^\n]+ Free:[^\n]+\n)+$");
  EXPECT_TRUE(std::regex_match(std::string(out.data()), lines)) << out.data();
}

}  // namespace
