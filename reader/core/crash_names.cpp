/*
 * Turns the module addresses in a written problem report into function names. NameCallStacks sends
 * the report through RewriteFrameLines, which finds the frame lines and hands each one to
 * FrameNamer. That class parses segment, offset and path, has LoadModule read the module's symbols
 * on first use, keeps the result, and asks FunctionAt for the function around the address. Where a
 * step finds nothing, the name stays empty and the line is copied unchanged.
 */
#include "reader/core/crash_names.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr char kStackHeader[] = "Address\tFrame";
// Where the distribution puts the separate debugging files, by build id.
constexpr char kDebugFolder[] = "/usr/lib/debug/.build-id/";
constexpr uint32_t kBuildIdNote = 3;  // NT_GNU_BUILD_ID

struct Function {
  uint64_t start = 0, size = 0;
  int rank = 0;  // of its binding: a global name is preferred to an alias
  std::string name;
};

// Both lists use the addresses of the file, not those in memory, so a frame's segment and offset
// are enough to search them wherever the module was loaded.
struct ModuleSymbols {
  // In the order of the program headers; segment number N of a report line, counted from 1, is
  // entry N - 1.
  std::vector<uint64_t> segments;   // the address of each loaded segment
  std::vector<Function> functions;  // by start
};

// An ELF file open for reading; nothing when it is none.
class ElfFile {
 public:
  // Opened non-blocking, so that a path naming a pipe cannot hold up the signer. get() is null
  // when the file cannot be opened or is no ELF file, so callers test it first.
  explicit ElfFile(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    elf_ = elf_begin(fd_, ELF_C_READ, nullptr);
    if (elf_ && elf_kind(elf_) != ELF_K_ELF) {
      elf_end(elf_);
      elf_ = nullptr;
    }
  }
  // The ELF handle works on the descriptor, so it is ended before the descriptor is closed.
  ~ElfFile() {
    if (elf_) elf_end(elf_);
    if (fd_ >= 0) close(fd_);
  }
  // A copy would end the same handle and close the same descriptor a second time.
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;
  Elf* get() const { return elf_; }

 private:
  int fd_ = -1;
  Elf* elf_ = nullptr;
};

// Lower is better; the sort in LoadModule uses the rank to order functions that share a start.
int BindingRank(unsigned char info) {
  switch (GELF_ST_BIND(info)) {
    case STB_GLOBAL:
      return 0;
    case STB_WEAK:
      return 1;
    default:
      return 2;
  }
}

// The functions of every symbol table of `type` (SHT_SYMTAB, SHT_DYNSYM).
void ReadFunctions(Elf* elf, Elf64_Word type, std::vector<Function>& out) {
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    // The entry size divides the section size below, so a table that gives zero is passed over.
    if (!gelf_getshdr(section, &header) || header.sh_type != type || header.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!data) continue;
    const size_t count = header.sh_size / header.sh_entsize;
    for (size_t i = 0; i < count; ++i) {
      GElf_Sym symbol;
      if (!gelf_getsym(data, int(i), &symbol)) break;
      const int kind = GELF_ST_TYPE(symbol.st_info);
      // An undefined symbol is an import with no code in this file, and a function of size zero
      // could never hold an address in FunctionAt.
      if ((kind != STT_FUNC && kind != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0)
        continue;
      // For a symbol table, sh_link is the index of the section that holds its names.
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      if (!name || !name[0]) continue;
      out.push_back({symbol.st_value, symbol.st_size, BindingRank(symbol.st_info), name});
    }
  }
}

// The build id of the file, as lower-case hexadecimal; empty when it has none.
std::string BuildId(Elf* elf) {
  static const char kDigits[] = "0123456789abcdef";
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    if (!gelf_getshdr(section, &header) || header.sh_type != SHT_NOTE) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!data) continue;
    GElf_Nhdr note;
    size_t at = 0, nameAt = 0, descAt = 0;
    // gelf_getnote returns the offset of the next note, and 0 at the end. The owner's name has a
    // size of 4 because its closing zero is counted.
    while ((at = gelf_getnote(data, at, &note, &nameAt, &descAt)) > 0) {
      if (note.n_type != kBuildIdNote || note.n_namesz != 4 ||
          std::string_view(static_cast<const char*>(data->d_buf) + nameAt, 3) != "GNU")
        continue;
      std::string id;
      const auto* bytes = static_cast<const unsigned char*>(data->d_buf) + descAt;
      for (size_t i = 0; i < note.n_descsz; ++i) id.append({kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]});
      return id;
    }
  }
  return "";
}

// Nothing when the file cannot be read as ELF. A module without function symbols still gives a
// value, with an empty function list.
std::optional<ModuleSymbols> LoadModule(const std::string& path) {
  ElfFile file(path);
  if (!file.get()) return std::nullopt;
  ModuleSymbols module;
  size_t count = 0;
  if (elf_getphdrnum(file.get(), &count) != 0) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    GElf_Phdr segment;
    if (gelf_getphdr(file.get(), int(i), &segment) && segment.p_type == PT_LOAD)
      module.segments.push_back(segment.p_vaddr);
  }
  ReadFunctions(file.get(), SHT_SYMTAB, module.functions);
  // The first two digits name the folder and the rest the file: "abcdef" leads to "ab/cdef.debug".
  // An id of two digits or fewer would leave no file name.
  if (const std::string id = BuildId(file.get()); id.size() > 2) {
    ElfFile debug(kDebugFolder + id.substr(0, 2) + "/" + id.substr(2) + ".debug");
    // The debugging file describes the same build, so its symbol addresses fit the module's and
    // can join the same list; the segments still come from the module itself.
    if (debug.get()) ReadFunctions(debug.get(), SHT_SYMTAB, module.functions);
  }
  ReadFunctions(file.get(), SHT_DYNSYM, module.functions);
  // The binary search in FunctionAt depends on the order by start.
  std::sort(module.functions.begin(), module.functions.end(), [](const Function& a, const Function& b) {
    return a.start != b.start ? a.start < b.start : a.rank < b.rank;
  });
  return module;
}

// The function whose extent holds `address`: of those that start at the
// same place, the best-ranked name; of nested ones, the innermost.
const Function* FunctionAt(const ModuleSymbols& module, uint64_t address) {
  // Finds the first function that starts after the address. Those visited going back from there
  // start at or before it, so the subtraction in the loop cannot wrap.
  auto it = std::upper_bound(module.functions.begin(), module.functions.end(), address,
                             [](uint64_t a, const Function& f) { return a < f.start; });
  const Function* found = nullptr;
  // A few steps back are enough: functions do not nest deeply.
  for (int steps = 0; it != module.functions.begin() && steps < 64; ++steps) {
    --it;
    if (address - it->start < it->size) found = &*it;
    if (found && found->start != it->start) break;
  }
  return found;
}

// Takes upper-case digits only, as CrashText::Hex writes them. Sixteen digits fill 64 bits, so
// longer text is refused instead of overflowing.
bool ParseHex(std::string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 16) return false;
  *value = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    *value = *value * 16 + uint64_t(digit);
  }
  return true;
}

class FrameNamer {
 public:
  // " name+0xN" for the frame line `body`; empty when nothing is known.
  std::string NameOf(std::string_view body, bool returnAddress) {
    const size_t tab1 = body.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : body.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return "";
    const std::string_view where = body.substr(tab2 + 1);
    // The first blank ends the offset, so further blanks belong to the module's path.
    const size_t colon = where.find(':'), blank = where.find(' ');
    uint64_t segment = 0, offset = 0;
    if (colon == std::string_view::npos || blank == std::string_view::npos || blank < colon ||
        !ParseHex(where.substr(0, colon), &segment) ||
        !ParseHex(where.substr(colon + 1, blank - colon - 1), &offset))
      return "";
    const std::string path(where.substr(blank + 1));
    // Segment 0 means that no segment was found for the address, and a path without a leading
    // slash names no module file.
    if (segment == 0 || path.empty() || path[0] != '/') return "";
    auto it = modules_.find(path);
    // A failed load is stored as well, so an unreadable module is tried once, however many frames
    // name it.
    if (it == modules_.end()) it = modules_.emplace(path, LoadModule(path)).first;
    if (!it->second || segment > it->second->segments.size()) return "";
    const uint64_t address = it->second->segments[segment - 1] + offset;
    // With a segment at 0x1000 and offset 0x234 the address is 0x1234. A return address is
    // searched as 0x1233, but the distance is still taken from 0x1234: a function at 0x1200 gives
    // "+0x34".
    const Function* f = FunctionAt(*it->second, returnAddress && address > 0 ? address - 1 : address);
    if (!f) return "";
    char hex[24];
    std::snprintf(hex, sizeof hex, "+0x%llx", static_cast<unsigned long long>(address - f->start));
    return " " + f->name + hex;
  }

 private:
  std::map<std::string, std::optional<ModuleSymbols>> modules_;
};

}  // namespace

// A callback that returns false must leave `out` untouched, because the whole line is then
// appended after whatever it added.
std::string RewriteFrameLines(
    std::string_view report,
    const std::function<bool(std::string_view body, bool first, std::string& out)>& rewrite) {
  std::string out;
  out.reserve(report.size() + report.size() / 4);
  bool inStack = false, firstFrame = false;
  for (size_t at = 0; at < report.size();) {
    const size_t feed = report.find('\n', at);
    // A last line without a line feed runs to the end of the report.
    const size_t next = feed == std::string_view::npos ? report.size() : feed + 1;
    const std::string_view line = report.substr(at, next - at);
    size_t bodyLength = line.size();
    while (bodyLength > 0 && (line[bodyLength - 1] == '\n' || line[bodyLength - 1] == '\r')) --bodyLength;
    const std::string_view body = line.substr(0, bodyLength);
    at = next;
    if (body == kStackHeader) {
      inStack = firstFrame = true;
    } else if (body.empty()) {
      inStack = false;
    } else if (inStack) {
      const bool first = firstFrame;
      // Cleared before the callback runs, so a first frame that stays unnamed does not pass its
      // role on to the next line.
      firstFrame = false;
      if (rewrite(body, first, out)) {
        out.append(line.substr(bodyLength));
        continue;
      }
    }
    out.append(line);
  }
  return out;
}

std::string NameCallStacks(std::string_view report) {
  // libelf opens no file until its version has been set, so this comes before any lookup.
  elf_version(EV_CURRENT);
  // One namer serves the whole report, so the stacks of different threads share the modules
  // already loaded.
  FrameNamer namer;
  return RewriteFrameLines(report, [&namer](std::string_view body, bool first, std::string& out) {
    const std::string name = namer.NameOf(body, !first);
    if (name.empty()) return false;
    out.append(body).append(name);
    return true;
  });
}
