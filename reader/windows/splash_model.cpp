/*
 * Holds the logic by which the splash window fades out and picks its result, and supplies the
 * library credits. A click fixes the result and starts the fade; after that, ticks lower the level
 * until it reaches 0. The credits are separate, fixed data, from which the path of a licence text
 * is formed.
 */
#include "reader/windows/splash_model.h"

#include <algorithm>

// The step doubles before it is subtracted, so the level goes 100, 98, 94, 86, 70, 38 and, on the
// sixth tick, 0; the clamp stops it from going to -26.
bool CFadeModel::Tick() {
  ++ticks_;
  step_ *= 2;
  level_ = std::max(level_ - step_, 0);
  if (level_ == 0) running_ = false;
  return level_ == 0;
}

void CSplashModel::OnClick(int x, int y, bool shiftOrCtrl) {
  // A click during the fade cannot change the result already chosen.
  if (fade_.Running()) return;
  const int dx = x - kSplashSecretX, dy = y - kSplashSecretY;
  // Squared distances avoid a root: 14 pixels to one side gives 196 and counts, 10 across and 10
  // down gives 200 and does not.
  result_ = shiftOrCtrl && dx * dx + dy * dy < kSplashSecretDistance2 ? kSplashShowCredits : 0;
  fade_.Start();
}

const std::vector<LibraryCredit>& LibraryCredits() {
  // Built on the first call and then shared, so the returned reference stays valid.
  static const std::vector<LibraryCredit> credits = {
      {"eSpeak NG", "Jonathan Duddington", true, "GNU GPL, version 3 or later", "libespeak-ng1"},
      {"CMU Flite", "Carnegie Mellon University", true, "Flite licence (BSD-style)", "libflite1"},
      {"Speex", "Jean-Marc Valin", true, "BSD 3-clause licence", "libspeex1"},
      {"LAME", "The LAME Project", true, "GNU LGPL, version 2 or later", "libmp3lame0"},
      {"Vorbis", "Xiph.Org Foundation", false, "BSD 3-clause licence", "libvorbis0a"},
      {"Ogg", "Xiph.Org Foundation", false, "BSD 3-clause licence", "libogg0"},
      {"TagLib", "Scott Wheeler", true, "GNU LGPL, version 2.1, or Mozilla Public License 1.1", "libtag1v5"},
      {"Qt 6", "The Qt Company Ltd.", false, "GNU LGPL, version 3", "libqt6core6"},
      {"TinyXML", "Lee Thomason", false, "zlib licence", "libtinyxml2.6.2v5"},
      {"PCRE2", "University of Cambridge", false, "BSD 3-clause licence with the binary library exception",
       "libpcre2-8-0"},
      {"libcurl", "Daniel Stenberg", true, "curl licence (MIT-style)", "libcurl4"},
      {"OpenSSL", "The OpenSSL Project Authors", false, "Apache License 2.0", "libssl3"},
      {"zlib", "Jean-loup Gailly and Mark Adler", false, "zlib licence", "zlib1g"},
      {"Minizip", "Gilles Vollant", true, "zlib licence", "libminizip1"},
      {"GMP", "Free Software Foundation, Inc.", false,
       "GNU LGPL, version 3 or later, or GNU GPL, version 2 or later", "libgmp10"},
      {"libunwind", "Hewlett-Packard Co.", true, "MIT (Expat) licence", "libunwind8"},
      {"elfutils libelf", "Red Hat, Inc.", true,
       "GNU LGPL, version 3 or later, or GNU GPL, version 2 or later", "libelf1"},
      {"PulseAudio client library", "Lennart Poettering", true, "GNU LGPL, version 2.1 or later",
       "libpulse0"},
      {"Xlib", "The Open Group", true, "MIT/X11 licence", "libx11-6"},
      {"XTest extension library", "The Open Group", true, "MIT/X11 licence", "libxtst6"},
  };
  return credits;
}

std::string LicenceTextPath(const LibraryCredit& credit) {
  return std::string("/usr/share/doc/") + credit.package + "/copyright";
}
