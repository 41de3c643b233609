// System information of the problem report: the processor, the operating
// system, the browser version, the memory and the disks, as the lines of the
// report's first section. Everything is read when a report is written, inside
// the crash handler, so nothing here allocates, locks or formats through the C
// library: values live in fixed buffers and are read with plain system calls.
//
// Where the values come from on this system: the processor through CPUID
// (<cpuid.h>) and its time-stamp counter; the system from uname and
// os-release; the memory from /proc/meminfo; the disks from the mount table
// and statfs, fixed or network by the file system's type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/core/crash_text.h"

// The four registers of one CPUID leaf.
struct CpuidRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Where CPUID answers come from: the processor, or a table in the tests.
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;
  // False when the processor has no CPUID instruction.
  virtual bool Available() = 0;
  virtual CpuidRegs Query(uint32_t leaf) = 0;
};

// The processor this runs on.
CpuidSource& HardwareCpuid();

// The millisecond timer and the time-stamp counter of the speed measurement.
class SpeedClock {
 public:
  virtual ~SpeedClock() = default;
  virtual uint64_t Milliseconds() = 0;
  virtual uint64_t Counter() = 0;
};
SpeedClock& HardwareSpeedClock();

// Leaf 1's registers, kept as the processor gave them.
class RegisterValues {
 public:
  uint32_t GetEAX() const { return regs_.eax; }
  uint32_t GetEBX() const { return regs_.ebx; }
  uint32_t GetECX() const { return regs_.ecx; }
  uint32_t GetEDX() const { return regs_.edx; }
  void SetEAX(uint32_t v) { regs_.eax = v; }
  void SetEBX(uint32_t v) { regs_.ebx = v; }
  void SetECX(uint32_t v) { regs_.ecx = v; }
  void SetEDX(uint32_t v) { regs_.edx = v; }
  void Set(const CpuidRegs& r) { regs_ = r; }

 private:
  CpuidRegs regs_;
};

// Vendor codes by the vendor text of leaf 0.
enum CpuVendor { kVendorOther = 0, kVendorIntel = 1, kVendorAmd = 2, kVendorCyrix = 3, kVendorCentaur = 4 };

struct CpuStats {
  char vendor[13] = "Unknown";
  int vendorCode = kVendorOther;
  char identifier[64] = "";
  bool cpuidAvailable = false;
  RegisterValues leaf1;

  int Family() const { return int((leaf1.GetEAX() >> 8) & 0xF); }
  int Model() const { return int((leaf1.GetEAX() >> 4) & 0xF); }
};

// The name of an Intel processor by family and model (and, where the model
// says too little, the brand index or the cache descriptors of leaf 2),
// with " with MMX" when leaf 1 reports MMX. Empty for unknown families.
void IntelProcessorName(int family, int model, const CpuidRegs& leaf1, const CpuidRegs& leaf2,
                        CrashText& out);

// Speed in MHz by the time-stamp counter over 500 ms, measured up to ten
// times until two results in a row agree; 0 when they never do.
int MeasureCpuSpeedMhz(SpeedClock& clock);

class CpuInfo {
 public:
  // Reads the processor. `measureSpeed` runs the speed measurement (1 to 5
  // seconds of busy waiting) where the vendor and family call for it.
  void Read(CpuidSource& cpuid, SpeedClock& clock, bool measureSpeed);
  // "CPU num:%s fam:%d id:%s md:%d spd:%s vnd:%s"
  void WriteLine(CrashText& out) const;

  char count[16] = "0";
  char speed[24] = "0";
  CpuStats stats;
};

class MemoryInfo {
 public:
  // Reads /proc/meminfo (or the given text).
  void Read();
  void ReadFrom(const char* meminfo);
  // "MEM total:%s avail:%s"
  void WriteLine(CrashText& out) const;

  char total[32] = "0";
  char available[32] = "0";
};

// Drive types as the system numbers them.
enum DriveType { kDriveUnknown = 0, kDriveRemovable = 2, kDriveFixed = 3, kDriveRemote = 4, kDriveCdRom = 5 };

struct DriveStats {
  int type = kDriveUnknown;
  char typeText[16] = "Unknown";
  char root[256] = "";
  char total[32] = "0";
  char free[32] = "0";
};

// The drive type of a mounted file system by its type name and source: a
// disk's file system is fixed (removable when its disk says so), a network
// file system remote, a disc's file system a CD-ROM, anything else (memory,
// kernel and pseudo file systems) no drive.
int DriveTypeOf(const char* fsType, const char* source);

class DriveInfo {
 public:
  static constexpr int kMaxDrives = 32;
  // The fixed and network drives of the mount table (or the given text),
  // one per source, in the order of their mount points.
  void Read();
  void ReadFrom(const char* mounts);
  // "Name:%s Type:%s Total:%s Free:%s", one line per drive.
  void WriteLines(CrashText& out) const;

  int count = 0;
  DriveStats drives[kMaxDrives];
};

// Turns an os-release file's PRETTY_NAME (else NAME and VERSION) into `out`;
// "Linux" when there is neither.
void OsReleaseDescription(const char* osRelease, char* out, size_t capacity);
// The first three numbers of a kernel release ("6.1.0-18-amd64").
void KernelReleaseNumbers(const char* release, int& major, int& minor, int& build);

class CSysInfo {
 public:
  void Read();
  // "OS Desc: %S, %d.%d (Build %d) (%s)", "OS Number: PlatformId=%d,
  // ServicePack=%d.%d, Suit=%d, Type=%d" and "IE version: %d.%d.%d".
  void WriteLines(CrashText& out) const;

  int major = 0, minor = 0, build = 0;
  int platformId = 0, servicePackMajor = 0, servicePackMinor = 0, suiteMask = 0, productType = 0;
  bool is64Bit = false;
  char description[256] = "";
  int browserVersion[4] = {0, 0, 0, 0};
};

// Report-side settings of SysInfo.
struct SysInfoSettings {
  bool measureSpeed = true;
};

// The facade the crash handler uses: every line of the report's system part.
// An object is large (its read buffers are members); the crash handler keeps
// one in static storage.
class SysInfo {
 public:
  explicit SysInfo(SysInfoSettings settings = {}) : settings_(settings) {}
  void Read(CpuidSource& cpuid = HardwareCpuid(), SpeedClock& clock = HardwareSpeedClock());
  // The processor line, the two system lines, the browser line, the memory
  // line and one line per drive, each ending in a line feed (the report writes it as CR LF).
  void WriteReportLines(CrashText& out) const;

  CpuInfo cpu;
  CSysInfo os;
  MemoryInfo memory;
  DriveInfo drives;

 private:
  SysInfoSettings settings_;
};
