// The processor line of the report: vendor, family, model and name through
// CPUID, the speed through the time-stamp counter.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "reader/core/sys_info.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define LECTAVO_HAVE_CPUID 1
#endif

namespace {

constexpr uint32_t kLeafVendor = 0;
constexpr uint32_t kLeafFeatures = 1;
constexpr uint32_t kLeafCache = 2;
constexpr uint32_t kLeafExtendedMax = 0x80000000u;
constexpr uint32_t kLeafBrandFirst = 0x80000002u;
constexpr uint32_t kLeafBrandLast = 0x80000004u;
constexpr uint32_t kMmxBit = 1u << 23;  // leaf-1 EDX

// Vendor texts of leaf 0 and their codes.
struct VendorRow {
  const char* text;
  int code;
};
constexpr VendorRow kVendors[] = {
    {"GenuineIntel", kVendorIntel},
    {"AuthenticAMD", kVendorAmd},
    {"CyrixInstead", kVendorCyrix},
    {"CentaurHauls", kVendorCentaur},
};

// Intel names by family and model; model -1 matches any model of the family.
// The rows follow the processors' own documentation of the CPUID signature.
struct IntelNameRow {
  int family, model;
  const char* name;
};
constexpr IntelNameRow kIntelNames[] = {
    {4, 0, "Intel486(TM) DX processor"},
    {4, 1, "Intel486(TM) DX processor"},
    {4, 2, "Intel486(TM) SX processor"},
    {4, 3, "IntelDX2(TM) processor"},
    {4, 4, "Intel486(TM) processor"},
    {4, 5, "IntelSX2(TM) processor"},
    {4, 7, "Writeback Enhanced IntelDX2(TM) processor"},
    {4, 8, "IntelDX4(TM) processor"},
    {4, -1, "Intel 486 processor"},  // model 6 and those above 8
    {5, -1, "Intel Pentium(R) processor"},
    {6, 1, "Intel Pentium(R) Pro processor"},
    {6, 3, "Intel Pentium(R) II processor, model 3"},
    {6, 6, "Intel Celeron(TM) processor, model 6"},
    {6, 8, "Intel Pentium(R) III Coppermine processor"},
};

// Family 6 models the table does not name, by the brand index (low byte of
// leaf-1 EBX).
struct BrandRow {
  int index;
  const char* name;
};
constexpr BrandRow kIntelBrands[] = {
    {1, "Genuine Intel Celeron(TM) processor"},
    {2, "Genuine Intel Pentium(R) III processor"},
    {3, "Genuine Intel Pentium(R) III Xeon(TM) processor"},
    {8, "Genuine Intel Pentium(R) 4 processor"},
};
constexpr char kUnknownIntel[] = "Unknown Genuine Intel processor";

// Leaf-2 cache descriptors that tell the second-level cache apart.
constexpr uint8_t kNoSecondLevelCache = 0x40;
constexpr uint8_t kLargeSecondLevelCache1 = 0x44;
constexpr uint8_t kLargeSecondLevelCache2 = 0x45;

// Speed measurement: ten tries at most, each over 500 ms started at a fresh
// millisecond (2 ms of the timer skipped first); counts per 500 ms / 500000
// give MHz.
constexpr int kSpeedTries = 10;
constexpr uint64_t kSpeedSettleMs = 2;
constexpr uint64_t kSpeedWindowMs = 500;
constexpr uint64_t kCountsPerMhzWindow = 500000;
// The measurement runs raised above normal where the system allows it.
constexpr int kSpeedNice = -10;

void FamilySixByCache(int model, const CpuidRegs& leaf2, CrashText& out) {
  bool none = false, large = false;
  const uint32_t regs[4] = {leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx};
  for (int r = 0; r < 4; ++r) {
    // The lowest byte of EAX is the number of times to ask, not a descriptor.
    for (int b = (r == 0 ? 1 : 0); b < 4; ++b) {
      const uint8_t d = uint8_t(regs[r] >> (8 * b));
      if (d == kNoSecondLevelCache) none = true;
      if (d == kLargeSecondLevelCache1 || d == kLargeSecondLevelCache2) large = true;
    }
  }
  if (none)
    out.Str("Intel Celeron(TM) processor, model 5");
  else if (large)
    out.Str(model == 5 ? "Intel Pentium(R) II Xeon(TM) processor"
                       : "Intel Pentium(R) III Xeon(TM) processor");
  else
    out.Str(model == 5 ? "Intel Pentium(R) II processor, model 5" : "Intel Pentium(R) III processor");
}

class HardwareCpuidSource final : public CpuidSource {
 public:
  bool Available() override {
#if defined(__x86_64__)
    return true;  // every 64-bit x86 processor has CPUID
#elif defined(LECTAVO_HAVE_CPUID)
    // Checks that bit 21 of the flags register can be toggled.
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
  }
  CpuidRegs Query(uint32_t leaf) override {
    CpuidRegs r;
#ifdef LECTAVO_HAVE_CPUID
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
  }
};

class HardwareClock final : public SpeedClock {
 public:
  uint64_t Milliseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
  }
  uint64_t Counter() override {
#ifdef LECTAVO_HAVE_CPUID
    return __rdtsc();
#else
    return 0;
#endif
  }
};

int MeasureOnce(SpeedClock& clock) {
  const uint64_t start = clock.Milliseconds();
  uint64_t now = start;
  while (now - start < kSpeedSettleMs) now = clock.Milliseconds();
  const uint64_t begin = clock.Counter();
  const uint64_t from = now;
  while (clock.Milliseconds() - from <= kSpeedWindowMs) {
  }
  const uint64_t end = clock.Counter();
  return int((end - begin) / kCountsPerMhzWindow);
}

}  // namespace

CpuidSource& HardwareCpuid() {
  static HardwareCpuidSource source;
  return source;
}

SpeedClock& HardwareSpeedClock() {
  static HardwareClock clock;
  return clock;
}

void IntelProcessorName(int family, int model, const CpuidRegs& leaf1, const CpuidRegs& leaf2,
                        CrashText& out) {
  bool named = false;
  if (family == 6 && (model == 5 || model == 7)) {
    FamilySixByCache(model, leaf2, out);
    named = true;
  }
  for (const IntelNameRow& row : kIntelNames) {
    if (named) break;
    if (row.family == family && (row.model == model || row.model == -1)) {
      out.Str(row.name);
      named = true;
    }
  }
  if (!named && family == 6) {
    const int brand = int(leaf1.ebx & 0xFF);
    const char* name = kUnknownIntel;
    for (const BrandRow& row : kIntelBrands)
      if (row.index == brand) name = row.name;
    out.Str(name);
  }
  if (leaf1.edx & kMmxBit) out.Str(" with MMX");
}

int MeasureCpuSpeedMhz(SpeedClock& clock) {
  int previous = 0;
  for (int i = 0; i < kSpeedTries; ++i) {
    const int mhz = MeasureOnce(clock);
    if (mhz == previous) return mhz;
    previous = mhz;
  }
  return 0;
}

void CpuInfo::Read(CpuidSource& cpuid, SpeedClock& clock, bool measureSpeed) {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  CrashText countText(count, sizeof count);
  countText.Dec(n > 0 ? n : 1);

  stats = CpuStats{};
  stats.cpuidAvailable = cpuid.Available();
  if (!stats.cpuidAvailable) return;

  const CpuidRegs leaf0 = cpuid.Query(kLeafVendor);
  const uint32_t highest = leaf0.eax;
  if (highest != 0) {
    const uint32_t parts[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
    for (int i = 0; i < 12; ++i) stats.vendor[i] = char(parts[i / 4] >> (8 * (i % 4)));
    stats.vendor[12] = 0;
    for (const VendorRow& row : kVendors)
      if (SafeEqual(row.text, stats.vendor)) stats.vendorCode = row.code;
  }
  // Every processor since the first with CPUID leaf 2 has both leaves; the
  // highest leaf only grows, so any value from 1 on means leaf 1 exists.
  CpuidRegs leaf2;
  if (highest >= kLeafCache) leaf2 = cpuid.Query(kLeafCache);
  if (highest >= kLeafFeatures) {
    const CpuidRegs leaf1 = cpuid.Query(kLeafFeatures);
    stats.leaf1.Set(leaf1);
    if (stats.vendorCode == kVendorIntel) {
      CrashText name(stats.identifier, sizeof stats.identifier);
      IntelProcessorName(stats.Family(), stats.Model(), leaf1, leaf2, name);
    }
  }
  const uint32_t highestExtended = cpuid.Query(kLeafExtendedMax).eax;
  if (highestExtended >= kLeafBrandLast && highestExtended <= kLeafExtendedMax + 0xFFFF) {
    char brand[49];
    int k = 0;
    for (uint32_t leaf = kLeafBrandFirst; leaf <= kLeafBrandLast; ++leaf) {
      const CpuidRegs r = cpuid.Query(leaf);
      for (const uint32_t reg : {r.eax, r.ebx, r.ecx, r.edx})
        for (int b = 0; b < 4; ++b) brand[k++] = char(reg >> (8 * b));
    }
    brand[48] = 0;
    SafeCopy(stats.identifier, sizeof stats.identifier, brand);
  }

  const int family = stats.Family();
  const bool measurable =
      (stats.vendorCode == kVendorIntel && family > 4) || (stats.vendorCode == kVendorAmd && family > 5);
  if (measureSpeed && measurable) {
    const int oldNice = getpriority(PRIO_PROCESS, 0);
    setpriority(PRIO_PROCESS, 0, kSpeedNice);
    const int mhz = MeasureCpuSpeedMhz(clock);
    setpriority(PRIO_PROCESS, 0, oldNice);
    if (mhz != 0) {
      CrashText speedText(speed, sizeof speed);
      speedText.Dec(mhz).Str(" MHz");
    }
  }
}

void CpuInfo::WriteLine(CrashText& out) const {
  out.Str("CPU num:").Str(count).Str(" fam:").Dec(stats.Family()).Str(" id:").Str(stats.identifier);
  out.Str(" md:").Dec(stats.Model()).Str(" spd:").Str(speed).Str(" vnd:").Str(stats.vendor).Str("\n");
}
