/*
 * Builds document archives in memory for the converter tests, loads built modules, and turns
 * UTF-16LE output into UTF-8 for comparison. An archive grows from the inside out: a fragment is
 * wrapped in its office elements, then in an XML document, then zipped with its mimetype. A
 * module's two exports are looked up once, at construction, and a failure leaves null pointers
 * instead of raising an error. Callers must therefore check ok() before Info() or the convert
 * calls, which use those pointers unchecked.
 */
#include "converters/tests/test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace convtest {

std::string Utf16LeToUtf8(const std::string& bytes) {
  std::u16string units;
  // The low byte comes first, so 05 01 gives 0x0105. The casts keep a byte of 0x80 or more from
  // being sign-extended over the high half, and an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return plat::U16ToUtf8(units);
}

std::string StagePath(const std::string& moduleName) {
  return std::string(CONV_STAGE_DIR) + "/" + moduleName + ".so";
}

LoadedConverter::LoadedConverter(const std::string& moduleName) {
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a conversion;
  // RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
  handle_ = dlopen(StagePath(moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return;
  getInfo_ = reinterpret_cast<ConverterGetInfoFn>(dlsym(handle_, CONVERTER_GETINFO_EXPORT));
  convert_ = reinterpret_cast<ConverterConvertFn>(dlsym(handle_, CONVERTER_CONVERT_EXPORT));
}

LoadedConverter::~LoadedConverter() {
  // Pointers into the module, its functions included, must not be used after this.
  if (handle_) dlclose(handle_);
}

int LoadedConverter::ConvertFiles(const std::string& in, const std::string& out) const {
  // Both converted paths are named variables so that the c_str() pointers stay valid throughout
  // the call.
  std::u16string i = plat::Utf8ToU16(in), o = plat::Utf8ToU16(out);
  return Convert(i.c_str(), o.c_str());
}

std::string OutputText(const std::string& path) {
  std::string bytes = plat::test::ReadFileBytes(path);
  // The length is tested first so that both indexes exist. A file holding just the mark passes and
  // gives an empty text.
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
    ADD_FAILURE() << path << " does not begin with the byte-order mark";
    return {};
  }
  return Utf16LeToUtf8(bytes.substr(2));
}

}  // namespace convtest

namespace convtest {

namespace {

// The inner text is inserted as it is, so callers must pass well-formed XML with its special
// characters already escaped.
std::string Document(const char* root, const char* ns, const std::string& inner) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + " " + ns + ">" + inner + "</" +
         root + ">";
}

const char kOdfNs[] =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\"";
const char kSxwNs[] =
    "xmlns:office=\"http://openoffice.org/2000/office\" xmlns:style=\"http://openoffice.org/2000/style\" "
    "xmlns:text=\"http://openoffice.org/2000/text\" xmlns:table=\"http://openoffice.org/2000/table\" "
    "office:class=\"text\" office:version=\"1.0\"";

std::string MakeOdf(const char* mimetype, const char* ns, const char* contentRoot, const char* stylesRoot,
                    const std::string& body, const std::string& styles) {
  std::vector<ZipMember> members;
  // OpenDocument packages carry mimetype as their first member, so it is added before the XML
  // parts.
  members.push_back({"mimetype", mimetype, true});
  members.push_back(
      {"content.xml",
       Document(contentRoot, ns, "<office:body><office:text>" + body + "</office:text></office:body>")});
  // Empty styles leave styles.xml out altogether, which lets a test read an archive without that
  // member.
  if (!styles.empty())
    members.push_back(
        {"styles.xml", Document(stylesRoot, ns, "<office:styles>" + styles + "</office:styles>")});
  return MakeZip(members);
}

}  // namespace

std::string MakeOdt(const std::string& body, const std::string& styles) {
  return MakeOdf("application/vnd.oasis.opendocument.text", kOdfNs, "office:document-content",
                 "office:document-styles", body, styles);
}

// MakeOdf cannot be used here because it wraps the body in office:text.
std::string MakeSxw(const std::string& body, const std::string& styles) {
  // StarOffice 6 / OpenOffice.org 1 kept the body directly in office:body.
  std::vector<ZipMember> members;
  members.push_back({"mimetype", "application/vnd.sun.xml.writer", true});
  members.push_back({"content.xml",
                     Document("office:document-content", kSxwNs, "<office:body>" + body + "</office:body>")});
  if (!styles.empty())
    members.push_back({"styles.xml", Document("office:document-styles", kSxwNs,
                                              "<office:styles>" + styles + "</office:styles>")});
  return MakeZip(members);
}

}  // namespace convtest
