/*
 * Loads shared objects through dlopen, tells which loaded object an address belongs to, and reads
 * version notes straight from ELF files. Module::Open checks the file's layout before the loader
 * touches it, and Module::OwnSymbol filters what dlsym finds through AddressInModule.
 * GetFileVersion never involves the loader: it reads header fields through ElfFile, hands note
 * areas to ScanNotes, and that passes the text of a matching note to ParseVersionText. The load
 * check demands the process's own ELF class and byte order, while the version reader handles both
 * classes and both orders.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/version_note.h"

namespace plat {

// ---- Module -----------------------------------------------------------------

namespace {

// The loader maps a module's segments straight from its file and trusts its
// headers: a file cut short (a copy that did not finish, a full disk) gives
// SIGBUS inside dlopen, a FIFO blocks it for ever. So the file is looked at
// first: a regular file, an ELF header of this process's class and byte
// order for a shared object, and every table and segment it names lying
// inside the file.
bool CheckModuleFile(const std::string& path, std::string* why) {
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) return false;
  // Declared only once fd is known to be valid, so every return from here on closes it exactly
  // once.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) {
    *why = strerror(errno);
    return false;
  }
  const uint64_t size = uint64_t(end);
  // Compares len with the room left instead of adding it to offset, so a huge value from the file
  // cannot wrap: with size 100, offset 90 and len 20, 20 <= 10 fails. A short pread also counts as
  // failure.
  auto read = [&](uint64_t offset, void* out, uint64_t len) {
    return offset <= size && len <= size - offset && pread(fd, out, len, off_t(offset)) == ssize_t(len);
  };
  ElfW(Ehdr) eh;
  if (!read(0, &eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
    *why = "not an ELF file (or shorter than its header)";
    return false;
  }
  // Class and byte order are settled before any multi-byte field is used, because eh was filled as
  // a native structure and is not converted.
  const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  const unsigned char ownData = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB;
  if (eh.e_ident[EI_CLASS] != ownClass || eh.e_ident[EI_DATA] != ownData) {
    *why = "an ELF file of another class or byte order";
    return false;
  }
  if (eh.e_type != ET_DYN) {
    *why = "not a shared object";
    return false;
  }
  // The table is read as an array of ElfW(Phdr), so the entry size must match exactly. PN_XNUM
  // marks a count too large for this field, which then holds no usable number.
  if (eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM) {
    *why = "no usable program headers";
    return false;
  }
  std::vector<ElfW(Phdr)> headers(eh.e_phnum);
  if (!read(eh.e_phoff, headers.data(), uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr)))) {
    *why = "the program headers lie past the end of the file (a truncated file?)";
    return false;
  }
  // The size in the file is tested, not the size in memory: zero-filled data may legitimately
  // extend beyond what the file stores. In a file of 4096 bytes, a segment at 4000 may have at
  // most 96.
  for (const ElfW(Phdr) & ph : headers) {
    if (ph.p_type == PT_NULL) continue;
    if (ph.p_offset > size || ph.p_filesz > size - ph.p_offset) {
      *why = "a segment lies past the end of the file (a truncated file?)";
      return false;
    }
  }
  // A zero e_shoff means there is no section table, which is acceptable because loading works from
  // the program headers.
  if (eh.e_shoff != 0 && (eh.e_shoff > size || uint64_t(eh.e_shnum) * eh.e_shentsize > size - eh.e_shoff)) {
    *why = "the section headers lie past the end of the file (a truncated file?)";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Module> Module::Open(const std::string& path, std::string* error) {
  std::string why;
  if (!CheckModuleFile(path, &why)) {
    if (error) *error = "cannot load " + path + ": " + why;
    return nullptr;
  }
  dlerror();
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, rather than at its
  // first call. RTLD_LOCAL keeps the module's names out of the lookups of objects loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* why = dlerror();
      *error = "cannot load " + path + ": " + (why ? why : "unknown error");
    }
    return nullptr;
  }
  return std::unique_ptr<Module>(new Module(handle, path));
}

Module::~Module() {
  // With keep_ set, the loader's reference is deliberately left behind, so the mapping outlives
  // this object. Otherwise addresses obtained from the module must not be used after this point.
  if (handle_ && !keep_) dlclose(handle_);
}

void* Module::Symbol(const char* name) const {
  dlerror();
  return dlsym(handle_, name);
}

bool Module::Contains(const void* address) const { return AddressInModule(handle_, address); }

// The loader holds one link_map for each loaded object, so equal pointers mean the same object. A
// null argument or a failed lookup gives false.
bool AddressInModule(void* handle, const void* address) {
  link_map* own = nullptr;
  if (!handle || !address || dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || !own) return false;
  Dl_info info;
  link_map* found = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) || !found) return false;
  return found == own;
}

bool KeepObjectLoadedAt(const void* address) {
  Dl_info info;
  link_map* object = nullptr;
  // The main program is recorded under an empty name, so it ends here as false. RTLD_NOLOAD in the
  // call below finds only an object already in memory and never maps a new one.
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) || !object ||
      !object->l_name || !*object->l_name)
    return false;
  // Opened again while it is loaded, with RTLD_NODELETE: the loader then never
  // unmaps it. The reference this takes is kept on purpose.
  return dlopen(object->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

void* Module::OwnSymbol(const char* name) const {
  void* p = Symbol(name);
  // dlsym also searches the libraries this module links: a name exported by
  // one of them would otherwise pass for the module's own.
  return (p && Contains(p)) ? p : nullptr;
}

// ---- Version blocks -----------------------------------------------------------

const std::u16string* VersionInfo::Find(std::string_view key) const {
  // With duplicate keys the first in file order wins. The pointer refers into strings and lasts
  // only until that vector changes.
  for (const auto& [k, v] : strings)
    if (k == key) return &v;
  return nullptr;
}

namespace {

constexpr uint64_t kMaxNoteSection = 1 << 20;
// Limits the section table and the program header table alike; a table with more entries is
// skipped whole.
constexpr uint64_t kMaxSections = 4096;

// Owns fd and closes it on destruction, so it is passed by reference: a copy would close the same
// descriptor twice.
struct ElfFile {
  int fd = -1;
  uint64_t size = 0;
  bool is64 = false;
  bool swap = false;  // file byte order differs from ours

  ~ElfFile() {
    if (fd >= 0) close(fd);
  }
  bool Read(uint64_t offset, void* out, uint64_t len) const {
    if (offset > size || len > size - offset) return false;
    return pread(fd, out, len, static_cast<off_t>(offset)) == static_cast<ssize_t>(len);
  }
  // Copies the bytes out because p may be unaligned. With swap set, bytes that read natively as
  // 0x3412 give 0x1234.
  uint16_t U16(const unsigned char* p) const {
    uint16_t v;
    memcpy(&v, p, 2);
    return swap ? __builtin_bswap16(v) : v;
  }
  uint32_t U32(const unsigned char* p) const {
    uint32_t v;
    memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
  }
  uint64_t U64(const unsigned char* p) const {
    uint64_t v;
    memcpy(&v, p, 8);
    return swap ? __builtin_bswap64(v) : v;
  }
  // For fields that are 8 bytes wide in a 64-bit file and 4 in a 32-bit one, such as section
  // offsets and sizes.
  uint64_t Word(const unsigned char* p) const { return is64 ? U64(p) : U32(p); }
};

// Appends to info and gives true even for empty text, since a matching note counts as found
// whatever lines it holds.
bool ParseVersionText(std::string_view text, VersionInfo& info) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still parsed; the empty remainder then ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string key(line.substr(0, tab));
    // Only the first tab separates, so a value may contain tabs itself.
    const std::string value(line.substr(tab + 1));
    if (key == "Translation") {
      unsigned lang = 0, cp = 0;
      // Both numbers are hexadecimal: "409 4b0" is stored as 0x0409 and 0x04b0. A line that does
      // not give two numbers is dropped, not kept as a string.
      if (sscanf(value.c_str(), "%x %x", &lang, &cp) == 2)
        info.translations.emplace_back(static_cast<uint16_t>(lang), static_cast<uint16_t>(cp));
    } else {
      info.strings.emplace_back(key, Utf8ToU16(value));
    }
  }
  return true;
}

// Walks the notes of one note area; true when our version note was found.
bool ScanNotes(const ElfFile& elf, uint64_t offset, uint64_t length, VersionInfo& info) {
  if (length > kMaxNoteSection) return false;
  std::string data(length, '\0');
  if (!elf.Read(offset, data.data(), length)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  uint64_t pos = 0;
  // Each note starts with three 32-bit words: name size, descriptor size and type. Every round
  // advances by at least these 12 bytes, so the walk ends.
  while (pos + 12 <= length) {
    const uint64_t namesz = elf.U32(p + pos), descsz = elf.U32(p + pos + 4);
    const uint32_t type = elf.U32(p + pos + 8);
    const uint64_t nameAt = pos + 12;
    // Name and descriptor are each padded to a multiple of 4: a size of 5 takes 8 bytes, a size of
    // 8 stays 8. The sizes were widened to 64 bits, so these sums cannot wrap.
    const uint64_t descAt = nameAt + ((namesz + 3) & ~3ull);
    const uint64_t next = descAt + ((descsz + 3) & ~3ull);
    if (next > length || descAt > length) return false;
    // The descriptor needs at least 16 bytes for the four numbers ahead of the text; a shorter one
    // is stepped over like a foreign note.
    if (type == LECTAVO_VERSION_NOTE_TYPE && namesz == sizeof(LECTAVO_VERSION_NOTE_NAME) &&
        memcmp(p + nameAt, LECTAVO_VERSION_NOTE_NAME, namesz) == 0 && descsz >= 16) {
      for (int i = 0; i < 4; ++i) info.fixed[i] = static_cast<int>(elf.U32(p + descAt + 4 * i));
      std::string_view text(reinterpret_cast<const char*>(p + descAt + 16), descsz - 16);
      // Cuts the text at its first NUL; without one, find gives npos and the whole text stays.
      text = text.substr(0, text.find('\0'));
      return ParseVersionText(text, info);
    }
    pos = next;
  }
  return false;
}

}  // namespace

std::optional<VersionInfo> GetFileVersion(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<VersionInfo> {
    if (error) *error = "no version: " + path + ": " + why;
    return std::nullopt;
  };
  ElfFile elf;
  std::string why;
  elf.fd = OpenRegularFile(path, &why);
  if (elf.fd < 0) return fail(why);
  const off_t end = lseek(elf.fd, 0, SEEK_END);
  if (end < 0) return fail(strerror(errno));
  elf.size = static_cast<uint64_t>(end);

  // These bytes have the same layout in every ELF file, so they can be read before class and byte
  // order are known.
  unsigned char ident[EI_NIDENT];
  if (!elf.Read(0, ident, EI_NIDENT) || memcmp(ident, ELFMAG, SELFMAG) != 0) return fail("not an ELF file");
  if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) return fail("unknown ELF class");
  if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) return fail("unknown byte order");
  elf.is64 = ident[EI_CLASS] == ELFCLASS64;
  // True when exactly one side is big-endian, for instance a big-endian file read on a
  // little-endian machine.
  elf.swap = (ident[EI_DATA] == ELFDATA2MSB) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);

  // Sized for the larger 64-bit header; a 32-bit one fills only the front.
  unsigned char eh[sizeof(Elf64_Ehdr)];
  const uint64_t ehSize = elf.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  if (!elf.Read(0, eh, ehSize)) return fail("truncated ELF header");

  VersionInfo info;
  // Section headers first: they name every note section, allocated or not.
  const uint64_t shoff = elf.is64 ? elf.U64(eh + 0x28) : elf.U32(eh + 0x20);
  const uint16_t shentsize = elf.U16(eh + (elf.is64 ? 0x3A : 0x2E));
  const uint16_t shnum = elf.U16(eh + (elf.is64 ? 0x3C : 0x30));
  const uint64_t shMin = elf.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // Entries may be larger than the known structure, as the walk steps by the file's own entry
  // size, but not smaller, or the field reads below would leave the entry. An unusable table is no
  // error: the program headers are tried next.
  if (shoff && shnum && shnum <= kMaxSections && shentsize >= shMin) {
    std::string table(static_cast<size_t>(shnum) * shentsize, '\0');
    if (elf.Read(shoff, table.data(), table.size())) {
      for (uint16_t i = 0; i < shnum; ++i) {
        const auto* sh = reinterpret_cast<const unsigned char*>(table.data()) + i * shentsize;
        if (elf.U32(sh + 4) != SHT_NOTE) continue;
        const uint64_t off = elf.Word(sh + (elf.is64 ? 0x18 : 0x10));
        const uint64_t len = elf.Word(sh + (elf.is64 ? 0x20 : 0x14));
        // ScanNotes writes to info only on a match, so a failed area leaves nothing behind for the
        // next one.
        if (ScanNotes(elf, off, len, info)) return info;
      }
    }
  }
  // A file stripped of its section headers still has its note segments.
  const uint64_t phoff = elf.is64 ? elf.U64(eh + 0x20) : elf.U32(eh + 0x1C);
  const uint16_t phentsize = elf.U16(eh + (elf.is64 ? 0x36 : 0x2A));
  const uint16_t phnum = elf.U16(eh + (elf.is64 ? 0x38 : 0x2C));
  const uint64_t phMin = elf.is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  if (phoff && phnum && phnum <= kMaxSections && phentsize >= phMin) {
    std::string table(static_cast<size_t>(phnum) * phentsize, '\0');
    if (elf.Read(phoff, table.data(), table.size())) {
      for (uint16_t i = 0; i < phnum; ++i) {
        const auto* ph = reinterpret_cast<const unsigned char*>(table.data()) + i * phentsize;
        if (elf.U32(ph) != PT_NOTE) continue;
        // The offsets differ by more than field width: the 64-bit layout places the flags directly
        // after the type, ahead of the file offset.
        const uint64_t off = elf.is64 ? elf.U64(ph + 0x08) : elf.U32(ph + 0x04);
        const uint64_t len = elf.is64 ? elf.U64(ph + 0x20) : elf.U32(ph + 0x10);
        if (ScanNotes(elf, off, len, info)) return info;
      }
    }
  }
  return fail("the file carries no version block");
}

}  // namespace plat
