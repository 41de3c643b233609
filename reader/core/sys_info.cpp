// The system, browser, memory and drive lines of the report.
#include "reader/core/sys_info.h"

#include <sys/statfs.h>
#include <sys/utsname.h>

#include <initializer_list>

namespace {

// Physical memory as the report prints it carries 640 KB on top of what the
// system reports, as the report's readers have always seen it.
constexpr int64_t kMemoryAllowance = 655360;
constexpr int kTotalMemoryDecimals = 0;
constexpr int kAvailableMemoryDecimals = 2;
constexpr int kDriveDecimals = 2;

// Read buffers of the files behind the lines. The crash handler writes one
// report at a time, so one set serves every read.
char g_mounts[64 * 1024];
char g_meminfo[8 * 1024];
char g_osRelease[8 * 1024];

// File-system types by the drive kind they stand for.
constexpr const char* kFixedFileSystems[] = {
    "ext2", "ext3",    "ext4", "xfs", "btrfs", "zfs",   "f2fs",  "jfs",  "reiserfs", "bcachefs", "nilfs2",
    "hfs",  "hfsplus", "apfs", "ufs", "vfat",  "msdos", "exfat", "ntfs", "ntfs3",    "fuseblk",  "overlay",
};
constexpr const char* kNetworkFileSystems[] = {
    "nfs",         "nfs4",      "cifs",  "smb3",        "smbfs",      "ncpfs",
    "afs",         "ceph",      "9p",    "glusterfs",   "fuse.sshfs", "fuse.glusterfs",
    "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs2", "lustre",     "fuse.ceph",
};
constexpr const char* kDiscFileSystems[] = {"iso9660", "udf"};

template <size_t N>
bool InList(const char* const (&list)[N], const char* name) {
  for (const char* entry : list)
    if (SafeEqual(entry, name)) return true;
  return false;
}

// True when the block device behind "/dev/NAME" tells that its medium is
// removable (USB sticks, card readers); a partition asks its disk.
bool RemovableDevice(const char* source) {
  if (!SafeStartsWith(source, "/dev/")) return false;
  const char* name = source + 5;
  for (const char* p = name; *p; ++p)
    if (*p == '/') return false;  // mapper and by-label paths: not a plain disk
  char path[320];
  char value[8];
  for (const char* tail : {"/removable", "/../removable"}) {
    CrashText t(path, sizeof path);
    t.Str("/sys/class/block/").Str(name).Str(tail);
    if (ReadSmallFile(path, value, sizeof value) > 0) return value[0] == '1';
  }
  return false;
}

// Copies one blank-separated field of a mount-table line, undoing the
// table's octal escapes ("\040" for a blank). Returns the text after it.
const char* MountField(const char* p, char* out, size_t capacity) {
  size_t n = 0;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n') {
    char c = *p++;
    if (c == '\\' && p[0] >= '0' && p[0] <= '7' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7') {
      c = char((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0'));
      p += 3;
    }
    if (n + 1 < capacity) out[n++] = c;
  }
  out[n] = 0;
  return p;
}

int CompareText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
}

// The value of "KEY:   123 kB" in /proc/meminfo, in bytes; -1 when absent.
int64_t MeminfoBytes(const char* text, const char* key) {
  const size_t keyLength = SafeLength(key);
  const char* line = text;
  while (*line) {
    if (SafeStartsWith(line, key) && line[keyLength] == ':') {
      const char* p = line + keyLength + 1;
      while (*p == ' ' || *p == '\t') ++p;
      int64_t value = 0;
      bool any = false;
      while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        any = true;
      }
      if (!any) return -1;
      while (*p == ' ') ++p;
      return SafeStartsWith(p, "kB") ? value * 1024 : value;
    }
    while (*line && *line != '\n') ++line;
    if (*line) ++line;
  }
  return -1;
}

// The value of "KEY=..." at the start of an os-release line, unquoted.
bool OsReleaseValue(const char* text, const char* key, char* out, size_t capacity) {
  const size_t keyLength = SafeLength(key);
  const char* line = text;
  while (*line) {
    if (SafeStartsWith(line, key) && line[keyLength] == '=') {
      const char* p = line + keyLength + 1;
      char quote = 0;
      if (*p == '"' || *p == '\'') quote = *p++;
      size_t n = 0;
      while (*p && *p != '\n' && *p != quote) {
        char c = *p++;
        if (c == '\\' && quote == '"' && *p && *p != '\n') c = *p++;
        if (n + 1 < capacity) out[n++] = c;
      }
      out[n] = 0;
      return n > 0;
    }
    while (*line && *line != '\n') ++line;
    if (*line) ++line;
  }
  return false;
}

}  // namespace

// ---- memory --------------------------------------------------------------------

void MemoryInfo::Read() {
  if (ReadSmallFile("/proc/meminfo", g_meminfo, sizeof g_meminfo) < 0) return;
  ReadFrom(g_meminfo);
}

void MemoryInfo::ReadFrom(const char* meminfo) {
  const int64_t total = MeminfoBytes(meminfo, "MemTotal");
  int64_t available = MeminfoBytes(meminfo, "MemAvailable");
  if (available < 0) available = MeminfoBytes(meminfo, "MemFree");
  if (total >= 0) {
    CrashText t(this->total, sizeof this->total);
    FormatByteSize(total + kMemoryAllowance, kTotalMemoryDecimals, t);
  }
  if (available >= 0) {
    CrashText t(this->available, sizeof this->available);
    FormatByteSize(available + kMemoryAllowance, kAvailableMemoryDecimals, t);
  }
}

void MemoryInfo::WriteLine(CrashText& out) const {
  out.Str("MEM total:").Str(total).Str(" avail:").Str(available).Str("\n");
}

// ---- drives --------------------------------------------------------------------

int DriveTypeOf(const char* fsType, const char* source) {
  if (InList(kNetworkFileSystems, fsType)) return kDriveRemote;
  if (InList(kDiscFileSystems, fsType)) return kDriveCdRom;
  if (InList(kFixedFileSystems, fsType)) return RemovableDevice(source) ? kDriveRemovable : kDriveFixed;
  return kDriveUnknown;
}

void DriveInfo::Read() {
  if (ReadSmallFile("/proc/self/mounts", g_mounts, sizeof g_mounts) < 0) {
    count = 0;
    return;
  }
  ReadFrom(g_mounts);
}

void DriveInfo::ReadFrom(const char* mounts) {
  // Sources already listed, by index into drives (one drive per source).
  static char sources[kMaxDrives][256];
  count = 0;
  const char* line = mounts;
  while (*line && count < kMaxDrives) {
    char source[256], root[256], type[64];
    const char* p = MountField(line, source, sizeof source);
    p = MountField(p, root, sizeof root);
    MountField(p, type, sizeof type);
    while (*line && *line != '\n') ++line;
    if (*line) ++line;

    const int driveType = DriveTypeOf(type, source);
    if (driveType != kDriveFixed && driveType != kDriveRemote) continue;
    // A source mounted more than once (bind mounts, subvolumes) is one
    // drive, listed under its first mount point in order.
    int same = -1;
    for (int i = 0; i < count; ++i)
      if (SafeEqual(sources[i], source)) same = i;
    if (same >= 0) {
      if (CompareText(root, drives[same].root) < 0)
        SafeCopy(drives[same].root, sizeof drives[same].root, root);
      continue;
    }
    DriveStats& d = drives[count];
    d = DriveStats{};
    SafeCopy(sources[count], sizeof sources[count], source);
    SafeCopy(d.root, sizeof d.root, root);
    d.type = driveType;
    SafeCopy(d.typeText, sizeof d.typeText, driveType == kDriveFixed ? "Fixed drive" : "Network drive");
    ++count;
  }
  // In order of their mount points (insertion sort: a handful of drives).
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && CompareText(drives[j].root, drives[j - 1].root) < 0; --j) {
      const DriveStats swap = drives[j];
      drives[j] = drives[j - 1];
      drives[j - 1] = swap;
    }
  }
  for (int i = 0; i < count; ++i) {
    DriveStats& d = drives[i];
    struct statfs st;
    if (statfs(d.root, &st) != 0) continue;  // sizes stay "0"
    const int64_t unit = st.f_frsize ? int64_t(st.f_frsize) : int64_t(st.f_bsize);
    CrashText total(d.total, sizeof d.total);
    FormatByteSize(int64_t(st.f_blocks) * unit, kDriveDecimals, total);
    CrashText free(d.free, sizeof d.free);
    FormatByteSize(int64_t(st.f_bfree) * unit, kDriveDecimals, free);
  }
}

void DriveInfo::WriteLines(CrashText& out) const {
  for (int i = 0; i < count; ++i) {
    const DriveStats& d = drives[i];
    out.Str("Name:").Str(d.root).Str(" Type:").Str(d.typeText).Str(" Total:").Str(d.total);
    out.Str(" Free:").Str(d.free).Str("\n");
  }
}

// ---- operating system ------------------------------------------------------------

void OsReleaseDescription(const char* osRelease, char* out, size_t capacity) {
  if (OsReleaseValue(osRelease, "PRETTY_NAME", out, capacity)) return;
  char name[128], version[128];
  if (OsReleaseValue(osRelease, "NAME", name, sizeof name)) {
    CrashText t(out, capacity);
    t.Str(name);
    if (OsReleaseValue(osRelease, "VERSION", version, sizeof version)) t.Char(' ').Str(version);
    return;
  }
  SafeCopy(out, capacity, "Linux");
}

void KernelReleaseNumbers(const char* release, int& major, int& minor, int& build) {
  int numbers[3] = {0, 0, 0};
  const char* p = release;
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') break;
    while (*p >= '0' && *p <= '9') numbers[i] = numbers[i] * 10 + (*p++ - '0');
    if (*p != '.') break;
    ++p;
  }
  major = numbers[0];
  minor = numbers[1];
  build = numbers[2];
}

void CSysInfo::Read() {
  struct utsname u;
  if (uname(&u) == 0) {
    KernelReleaseNumbers(u.release, major, minor, build);
    // A 64-bit machine names itself so (x86_64, aarch64, ppc64le, s390x ...).
    is64Bit = false;
    for (const char* p = u.machine; p[0] && p[1]; ++p)
      if (p[0] == '6' && p[1] == '4') is64Bit = true;
    if (SafeEqual(u.machine, "s390x")) is64Bit = true;
  }
  if (ReadSmallFile("/etc/os-release", g_osRelease, sizeof g_osRelease) < 0 &&
      ReadSmallFile("/usr/lib/os-release", g_osRelease, sizeof g_osRelease) < 0)
    g_osRelease[0] = 0;
  OsReleaseDescription(g_osRelease, description, sizeof description);
  // The version numbers of the other line and the browser's have no
  // counterpart here and stay 0, as when the system does not report them.
}

void CSysInfo::WriteLines(CrashText& out) const {
  out.Str("OS Desc: ").Str(description).Str(", ").Dec(major).Char('.').Dec(minor);
  out.Str(" (Build ").Dec(build).Str(") (").Str(is64Bit ? "64-bit" : "32-bit").Str(")\n");
  out.Str("OS Number: PlatformId=").Dec(platformId).Str(", ServicePack=").Dec(servicePackMajor).Char('.');
  out.Dec(servicePackMinor).Str(", Suit=").Dec(suiteMask).Str(", Type=").Dec(productType).Str("\n");
  out.Str("IE version: ").Dec(browserVersion[0]).Char('.').Dec(browserVersion[1]).Char('.');
  out.Dec(browserVersion[2]).Str("\n");
}

// ---- facade ----------------------------------------------------------------------

void SysInfo::Read(CpuidSource& cpuid, SpeedClock& clock) {
  cpu.Read(cpuid, clock, settings_.measureSpeed);
  os.Read();
  memory.Read();
  drives.Read();
}

void SysInfo::WriteReportLines(CrashText& out) const {
  cpu.WriteLine(out);
  os.WriteLines(out);
  memory.WriteLine(out);
  drives.WriteLines(out);
}
