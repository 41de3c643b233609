// The ID3 tag of speak-to-file MP3 output, written with TagLib as ID3v2.3
// with UTF-16 text frames: v2.3 is what every player reads, and UTF-16 keeps
// Polish (and any other) letters intact where a code page would not.
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <filesystem>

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

// Bytes of the ID3v2 tag at the start of the file at `native`, 0 without one.
// -1 when the file cannot be read as MP3.
long long Id3v2Bytes(const std::string& native) {
  TagLib::MPEG::File file(native.c_str(), false);
  if (!file.isValid()) return -1;
  return file.hasID3v2Tag() ? (long long)file.ID3v2Tag()->header()->completeTagSize() : 0;
}

long long FileBytes(const std::string& native) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(native, ec);
  return ec ? -1 : (long long)size;
}

bool TagFile(const std::string& native, const std::u16string& artist, const std::u16string& title,
             const std::u16string& album, int track, const std::string& picture) {
  TagLib::MPEG::File file(native.c_str(), false);
  if (!file.isValid()) return false;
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
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate);
}

}  // namespace

bool WriteMp3Tag(const std::u16string& path, const std::u16string& artist, const std::u16string& title,
                 const std::u16string& album, int track, const std::string& picture) {
  const std::string native = plat::ToNativePath(path);
  const long long oldTag = Id3v2Bytes(native);
  const long long audio = FileBytes(native) - oldTag;
  if (oldTag < 0 || audio < 0) {
    plat::LogWarning("speak2file", "cannot tag %s: not a readable MP3 file", native.c_str());
    return false;
  }
  if (!TagFile(native, artist, title, album, track, picture)) {
    plat::LogWarning("speak2file", "cannot write the tag of %s", native.c_str());
    return false;
  }
  // TagLib does not report a failed write (a full disk while the tag is put
  // in front of the audio): the file must hold the new tag and all the audio.
  // One that lost its end is removed, as the encoders remove what they could
  // not write whole.
  const long long newTag = Id3v2Bytes(native);
  if (newTag <= 0 || FileBytes(native) != newTag + audio) {
    plat::LogWarning("speak2file", "the tagged %s is not whole and is removed", native.c_str());
    std::error_code ec;
    std::filesystem::remove(native, ec);
    return false;
  }
  return true;
}
