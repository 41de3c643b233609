// The ID3 tag of speak-to-file MP3 output, written with TagLib as ID3v2.3
// with UTF-16 text frames: v2.3 is what every player reads, and UTF-16 keeps
// Polish (and any other) letters intact where a code page would not.
#include <sys/statvfs.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/speech/tofile/tofile_writers.h"

namespace {

// Picture type of the attached picture: "band/orchestra".
constexpr int kPictureType = 11;

TagLib::String ToTag(const std::u16string& text) {
  return TagLib::String(plat::U16ToUtf8(text), TagLib::String::UTF8);
}

void AddText(TagLib::ID3v2::Tag* tag, const char* id, const std::u16string& text) {
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id), TagLib::String::UTF16);
  frame->setText(ToTag(text));
  tag->addFrame(frame);
}

}  // namespace

bool WriteMp3Tag(const std::u16string& path, const std::u16string& artist, const std::u16string& title,
                 const std::u16string& album, int track, const std::string& picture) {
  const std::string native = plat::ToNativePath(path);
  TagLib::MPEG::File file(native.c_str(), false);
  if (!file.isValid()) {
    plat::LogWarning("speak2file", "cannot tag %s: not a readable MP3 file", native.c_str());
    return false;
  }
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  for (const char* id : {"TPE1", "TIT2", "TALB", "TRCK", "APIC", "TCON"}) tag->removeFrames(id);
  AddText(tag, "TPE1", artist);
  if (!title.empty()) AddText(tag, "TIT2", title);
  AddText(tag, "TALB", album);
  AddText(tag, "TRCK", plat::Utf8ToU16(std::to_string(track)));
  if (!picture.empty()) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setTextEncoding(TagLib::String::UTF16);
    frame->setMimeType("image/png");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::Type(kPictureType));
    frame->setDescription("Lectavo");
    frame->setPicture(TagLib::ByteVector(picture.data(), unsigned(picture.size())));
    tag->addFrame(frame);
  }
  AddText(tag, "TCON", u"Speech");
  // The tag goes in front of the audio, which moves up by its size. TagLib
  // does not report a write that fell short, so a disk without room for the
  // whole tag is found here: a file cut off at the end must never pass for
  // a tagged one.
  struct statvfs disk {};
  const unsigned long long room = statvfs(native.c_str(), &disk) == 0
                                      ? static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize
                                      : ~0ull;
  if (room < static_cast<unsigned long long>(tag->render().size()) + disk.f_frsize) {
    plat::LogWarning("speak2file", "no room for the tag of %s", native.c_str());
    return false;
  }
  const bool saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                               TagLib::File::DoNotDuplicate);
  if (!saved) plat::LogWarning("speak2file", "cannot write the tag of %s", native.c_str());
  return saved;
}
