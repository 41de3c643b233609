// The reader's command line: 17 switches parsed into one fixed-size record,
// which is also what a second instance hands to the running reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The string of the help text that -h shows (the reader's --help prints it).
constexpr int kStrCommandLineHelp = 257;

// Switch types, in the order of the switch table.
enum CmdSwitch : int32_t {
  kSwitchHelp = 1,        // "h"
  kSwitchFull = 2,        // "f"
  kSwitchTray = 3,        // "t"
  kSwitchCompact = 4,     // "a"
  kSwitchQuiet = 5,       // "q"
  kSwitchReset = 6,       // "r"
  kSwitchWidth = 7,       // "sx" value
  kSwitchHeight = 8,      // "sy" value
  kSwitchFile = 9,        // "o" value
  kSwitchContinue = 10,   // "c"
  kSwitchPanel = 11,      // "k"
  kSwitchLoad = 12,       // "l" (the default switch)
  kSwitchPlay = 13,       // "p"
  kSwitchExport = 14,     // "x"
  kSwitchUninstall = 15,  // "u"
  kSwitchInstall = 16,    // "i" value
  kSwitchNoSplash = 17,   // "nosplash"
};

constexpr int kCmdLineMaxFiles = 128;
constexpr int kCmdLinePathUnits = 260;  // per slot, terminator included

// The record's bytes are a wire format between two reader processes: every
// offset is fixed (checked below). Little-endian, as every machine we build for.
#pragma pack(push, 1)
struct CmdLineRecord {
  uint8_t frameworkHeader[36];  // meaningless outside the parsing process
  int32_t currentSwitch;
  uint8_t switchGiven;
  uint8_t pad41[3];
  int32_t defaultSwitch;
  uint8_t reserved48[4];
  uint8_t error;
  uint8_t h, f, t, a, q, r;
  uint8_t sxGiven;
  int32_t sx;
  uint8_t syGiven;
  uint8_t pad65[3];
  int32_t sy;
  uint8_t nosplash;
  uint8_t pad73[3];
  int32_t install;
  uint8_t filesGiven;
  uint8_t pad81;
  char16_t files[kCmdLineMaxFiles][kCmdLinePathUnits];
  uint8_t pad66642[2];
  int32_t fileCount;
  uint8_t c, k, l, p, x, u;
  uint8_t request;
  uint8_t pad66655;
};
#pragma pack(pop)

static_assert(sizeof(CmdLineRecord) == 66656);
static_assert(offsetof(CmdLineRecord, currentSwitch) == 36);
static_assert(offsetof(CmdLineRecord, switchGiven) == 40);
static_assert(offsetof(CmdLineRecord, defaultSwitch) == 44);
static_assert(offsetof(CmdLineRecord, error) == 52);
static_assert(offsetof(CmdLineRecord, h) == 53 && offsetof(CmdLineRecord, r) == 58);
static_assert(offsetof(CmdLineRecord, sxGiven) == 59 && offsetof(CmdLineRecord, sx) == 60);
static_assert(offsetof(CmdLineRecord, syGiven) == 64 && offsetof(CmdLineRecord, sy) == 68);
static_assert(offsetof(CmdLineRecord, nosplash) == 72);
static_assert(offsetof(CmdLineRecord, install) == 76);
static_assert(offsetof(CmdLineRecord, filesGiven) == 80);
static_assert(offsetof(CmdLineRecord, files) == 82 && sizeof(CmdLineRecord::files[0]) == 520);
static_assert(offsetof(CmdLineRecord, fileCount) == 66644);
static_assert(offsetof(CmdLineRecord, c) == 66648 && offsetof(CmdLineRecord, u) == 66653);
static_assert(offsetof(CmdLineRecord, request) == 66654);

// The hand-over message: WM_COPYDATA with this dwData and the whole record.
constexpr uintptr_t kCmdLineCopyDataId = 1000;

class CCmdLine {
 public:
  CCmdLine();

  void Reset();
  // One argument after the program name; a switch is passed without its "-".
  void ParseParam(const char16_t* param, bool isSwitch, bool isLast);
  void SetSwitch(int type, const char16_t* value, bool bareFile);
  void Validate();

  // The usage box (a rejected command line) and the help box.
  void ShowUsageError() const;
  void ShowHelp() const;
  // The text of the usage box on standard error, wherever that goes.
  void PrintUsageError() const;

  // Runs the parser over a whole argument vector (program name first).
  // An argument is a switch when it begins with "-"; "/" begins paths here.
  // "--" ends the switches: every argument after it is a file, whatever it
  // begins with (a file named "-u" is never the switch -u). Everything that
  // starts the reader with names it did not choose itself passes them so.
  void ParseArguments(const std::vector<std::u16string>& args);

  // Takes over a record received from another instance. False (and the
  // record untouched) unless it is exactly one record.
  bool Assign(const void* bytes, size_t size);

  const CmdLineRecord& Record() const { return rec_; }
  CmdLineRecord& Record() { return rec_; }
  std::u16string File(int index) const;

 private:
  CmdLineRecord rec_;
  bool valueExpected_ = false;
  bool switchesEnded_ = false;  // "--" was seen
};
