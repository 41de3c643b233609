/*
 * Adapts a ByteInput to minizip so that an archive is read in place. Open hands minizip a table of
 * callbacks, and each later call on the archive goes back through them to the same input, which
 * must therefore outlive the reading. A member is handled in the order OpenMember, Read until it
 * returns 0, CloseMember; memberOpen_ records which of these steps is valid.
 */
#include "converters/odf/zip_archive.h"

#include <unzip.h>

#include <climits>

namespace conv {

namespace {

// minizip's file functions over a ByteInput; the "file name" handed to
// unzOpen2_64 is the input itself.
voidpf OpenInput(voidpf, const void* input, int) { return const_cast<void*>(input); }

uLong ReadInput(voidpf, voidpf stream, void* buf, uLong size) {
  auto* in = static_cast<ByteInput*>(stream);
  in->ClearEof();
  return static_cast<uLong>(in->Read(buf, size));
}

uLong WriteInput(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellInput(voidpf, voidpf stream) { return static_cast<ByteInput*>(stream)->Tell(); }

// An origin other than the three known ones returns -1 before the input's position is touched.
long SeekInput(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* in = static_cast<ByteInput*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = in->Tell();
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = in->Size();
  else if (origin != ZLIB_FILEFUNC_SEEK_SET)
    return -1;
  in->ClearEof();
  in->Seek(base + offset);
  return 0;
}

// The input belongs to the caller, so closing the archive does not close it.
int CloseInput(voidpf, voidpf) { return 0; }

int ErrorInput(voidpf, voidpf stream) { return static_cast<ByteInput*>(stream)->Bad() ? 1 : 0; }

}  // namespace

ZipArchive::~ZipArchive() {
  if (zip_) {
    if (memberOpen_) unzCloseCurrentFile(zip_);
    unzClose(zip_);
  }
}

bool ZipArchive::Open(ByteInput& input) {
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = OpenInput;
  funcs.zread_file = ReadInput;
  funcs.zwrite_file = WriteInput;
  funcs.ztell64_file = TellInput;
  funcs.zseek64_file = SeekInput;
  funcs.zclose_file = CloseInput;
  funcs.zerror_file = ErrorInput;
  zip_ = unzOpen2_64(&input, &funcs);
  return zip_ != nullptr;
}

ZipArchive::Result ZipArchive::OpenMember(const char* name, uint64_t& size) {
  if (!zip_) return Error;
  // 2: names compare without regard to case.
  if (unzLocateFile(zip_, name, 2) != UNZ_OK) return NotFound;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return Error;
  if (unzOpenCurrentFile(zip_) != UNZ_OK) return Error;
  memberOpen_ = true;
  // Set only on success; after NotFound or Error the caller's value is unchanged.
  size = info.uncompressed_size;
  return Ok;
}

long ZipArchive::Read(void* dst, size_t n) {
  if (!memberOpen_) return Error;
  // The count comes back as an int, so a larger request is cut to INT_MAX and the caller has to
  // loop.
  int r = unzReadCurrentFile(zip_, dst, static_cast<unsigned>(n > INT_MAX ? INT_MAX : n));
  return r < 0 ? Error : r;
}

ZipArchive::Result ZipArchive::CloseMember() {
  if (!memberOpen_) return Ok;
  // Cleared before the close, so a close that fails is not repeated by the destructor.
  memberOpen_ = false;
  return unzCloseCurrentFile(zip_) == UNZ_OK ? Ok : Error;
}

}  // namespace conv
