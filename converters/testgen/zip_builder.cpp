/*
 * Builds zip archives as strings by letting minizip write a temporary file, which is then read
 * back and deleted. MakeDocx sits on top: it puts together three XML parts and passes them to
 * MakeZip as members. Calls share no state, since each one works on a file name of its own. The
 * archive has to be closed before it is read, because closing writes the central directory that
 * makes it a complete zip.
 */
#include "converters/testgen/zip_builder.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace convgen {

std::string MakeZip(const std::vector<ZipMember>& members) {
  // minizip writes to a file: a private one of the temporary folder, read
  // back and removed.
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp needs the six X at the very end and overwrites them
  // in place, so the path must be a writable string.
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zipXXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("no temporary file for a zip archive");
  // Only the reserved name is needed from here on: minizip opens the path itself.
  close(fd);
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) {
    std::remove(path.c_str());
    throw std::runtime_error("zipOpen64 failed");
  }
  for (const ZipMember& m : members) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(z, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                          m.stored ? 0 : Z_DEFLATED, m.stored ? 0 : Z_DEFAULT_COMPRESSION,
                          m.data.size() >= 0xFFFFFFFFu);
    zipWriteInFileInZip(z, m.data.data(), static_cast<unsigned>(m.data.size()));
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  in.close();
  std::remove(path.c_str());
  return bytes.str();
}

std::string MakeDocx(const std::string& text) {
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  // `text` goes into the XML as it is, so a caller must pass `&` and `<` already escaped.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>" +
      text + "</w:t></w:r></w:p></w:body></w:document>";
  return MakeZip({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", document}});
}

}  // namespace convgen
