// Tips of the day for the start page, in the interface language. They come
// from "Lectavo/LectavoTips.xml" in the user's application-data folder,
// which is fetched from the maker's server when it is missing and refreshed
// about one start in thirty. The file holds, below its root, one group per
// language (attribute "lang") with one element per tip.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/messages.h"
#include "platform/thread.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"
#include "reader/sources/http.h"

// The notify window (the start page) hears of downloaded tips through
// kMsgTipsDownloaded.

// Where the tips come from when the settings name no other: the start page
// hands the provider the attribute "tipsUrl" of the configuration's "home"
// element when it is set. The maker's host is not part of this build.
inline constexpr char kDefaultTipsUrl[] = "http://www.lectavo.example/tips.php";
inline constexpr char16_t kTipsUrlSetting[] = u"tipsUrl";
// One refresh in this many loads of an existing file.
constexpr int kTipsRefreshOdds = 30;
constexpr int kTipsRefreshDraw = 7;
// How long the end waits for a download it aborted.
constexpr unsigned kTipsEndWaitMs = 400;

class CTipsProvider {
 public:
  CTipsProvider();
  ~CTipsProvider();
  CTipsProvider(const CTipsProvider&) = delete;
  CTipsProvider& operator=(const CTipsProvider&) = delete;

  // Where the file lives (the application-data folder) and where the tips
  // come from. Before Load.
  void Configure(const std::string& appDataDir, const std::string& url);
  // Another address for the next downloads (empty: the default).
  void SetUrl(const std::string& url);
  // A number source for the refresh draw (tests); by default a generator
  // seeded with the time.
  void SetRandom(std::function<int()> random) { random_ = std::move(random); }
  void SetNotifyWindow(plat::HWND window);

  // Loads the file (once); starts a download when there is none, and now
  // and then to refresh it.
  void Load();
  // Starts a download unless one runs.
  void StartDownload();
  // The start page's answer to 6262: the reply replaces the tips and the
  // file when it is XML; false otherwise (the old file stays).
  bool OnDownloaded();
  // The first tip of the first group whose "lang" begins with `language`
  // (letters compared without case) or that has no "lang".
  bool FirstTip(std::u16string& text, const std::u16string& language);
  bool NextTip(std::u16string& text);

  // The last download's status (200, another status, or an HttpError).
  int LastStatus();
  bool Downloading();
  const std::string& FilePath() const { return path_; }

  // Ends a download still running: aborted and given 400 ms; false when it
  // is still running then (it is left to finish).
  bool End(unsigned waitMs = kTipsEndWaitMs);

 private:
  int DownloadMain();

  std::string path_;
  std::string url_ = kDefaultTipsUrl;
  std::function<int()> random_;
  std::mutex lock_;
  plat::HWND notify_ = nullptr;
  HttpAbort abort_;
  std::unique_ptr<plat::Thread> thread_;
  XmlConfig tips_;
  XmlConfigElement current_;
  int status_ = 0;
  std::string reply_;
};

// The process's tips provider, made on first use; with `end` it is ended
// and deleted, and the answer is null.
CTipsProvider* GetTipsProvider(bool end = false);

// Text converters shared by the reader: UTF-16 from the ANSI code page, and
// narrow text in a code page (new[] arrays the caller deletes; an empty
// text gives a one-byte empty string). WideToAnsi fills `count` bytes of the
// caller's buffer, a blank for a character without an ANSI form.
char16_t* AnsiToWide(const char* text);
char* WideToCodePage(const char16_t* text, int codePage);
void WideToAnsi(const char16_t* text, char* buffer, int count);
