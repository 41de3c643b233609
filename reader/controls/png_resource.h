// A skin picture of the language pack: lang/<pack>/png/N.png, or the common
// folder's (lang/common/png/N.png) when the pack has none of its own, so the
// skins follow the interface language. The holder keeps the file's bytes and
// the decoded picture for as long as it lives; controls draw its image().
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

class LanguagePack;

class CPngResource {
 public:
  CPngResource() = default;
  ~CPngResource() { Free(); }
  CPngResource(const CPngResource&) = delete;
  CPngResource& operator=(const CPngResource&) = delete;

  // Loads picture `id` of resource type `type` (always "PNG": the pack's
  // "png" folder) from `pack`, or from the pack the reader loaded when null.
  // Frees what the holder held first. False, with the holder empty, when the
  // picture is missing, empty or cannot be decoded.
  bool Load(int id, const char* type = "PNG", const LanguagePack* pack = nullptr);
  // Loads picture `id` of the pack's folder `kind` ("png", "icon"), with its
  // "@2x" drawing beside it when there is one; the rules of Load.
  bool LoadAsset(const LanguagePack& pack, const std::string& kind, int id);
  // Loads a picture file directly (the same rules).
  bool LoadFile(const std::string& path);
  void Free();

  bool IsLoaded() const { return !image_.isNull(); }
  const QImage& image() const { return image_; }
  // The picture for a screen of `ratio` device pixels per logical pixel:
  // its "@2x" drawing (twice the pixels, the same logical size) when the
  // ratio is above 1 and the pack has one, else image().
  const QImage& image(qreal ratio) const { return ratio > 1 && !sharp_.isNull() ? sharp_ : image_; }
  // The picture's encoded bytes and their count.
  const QByteArray& bytes() const { return bytes_; }
  int size() const { return static_cast<int>(bytes_.size()); }

 private:
  QByteArray bytes_;
  QImage image_;
  QImage sharp_;  // the "@2x" drawing, device pixel ratio 2
};
