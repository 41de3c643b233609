/*
 * Finds a numbered picture in a language pack and keeps both its encoded bytes and its decoded
 * form. Load picks the pack and hands over to LoadAsset, which asks the pack for the path, has
 * LoadFile read and decode it, and then looks for a double-size drawing. Each loader calls Free
 * first, so a failed load leaves the holder empty.
 */
#include "reader/controls/png_resource.h"

#include <QFile>
#include <cstring>

#include "platform/log.h"
#include "reader/core/language.h"

bool CPngResource::Load(int id, const char* type, const LanguagePack* pack) {
  Free();
  if (!type || std::strcmp(type, "PNG") != 0) return false;
  if (!pack) pack = CurrentLanguagePack();
  if (!pack) return false;
  return LoadAsset(*pack, "png", id);
}

bool CPngResource::LoadAsset(const LanguagePack& pack, const std::string& kind, int id) {
  Free();
  const std::string path = pack.AssetPath(kind, id, ".png");
  if (path.empty()) {
    plat::LogDebug("controls", "%s %d: not in the language pack", kind.c_str(), id);
    return false;
  }
  if (!LoadFile(path)) return false;
  // The drawing for high-density screens, when there is one of exactly
  // twice the size.
  const std::string sharpPath = pack.AssetPath(kind, id, "@2x.png");
  QImage sharp;
  // The size test compares with image_, so it has to follow LoadFile: a 16 x 16 picture accepts
  // only a 32 x 32 drawing. A drawing that is absent or of another size is no failure.
  if (!sharpPath.empty() && sharp.load(QString::fromStdString(sharpPath), "PNG") &&
      sharp.size() == image_.size() * 2) {
    sharp_ = sharp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    sharp_.setDevicePixelRatio(2);
  }
  return true;
}

bool CPngResource::LoadFile(const std::string& path) {
  Free();
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return false;
  QImage image;
  if (!image.loadFromData(bytes, "PNG")) {
    plat::LogWarning("controls", "%s: not a readable PNG picture", path.c_str());
    return false;
  }
  bytes_ = std::move(bytes);
  image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return true;
}

void CPngResource::Free() {
  image_ = QImage();
  sharp_ = QImage();
  bytes_.clear();
}
