// The report sender's own texts: its string table and the texts of its
// dialogs, in English, Polish, Romanian and Japanese, looked up by the suite's
// rule (plat::StringTable). Like every program of the suite that is not the
// reader, it carries its texts itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/string_table.h"

namespace report {

// Interface languages (LANGID) and the templates of the main dialog (a
// Romanian window has the English layout).
constexpr uint16_t kLangEnglish = plat::kLangEnglishUs;
constexpr uint16_t kLangPolish = plat::kLangPolish;
constexpr uint16_t kLangRomanian = plat::kLangRomanian;
constexpr uint16_t kLangJapanese = plat::kLangJapanese;
constexpr int kTemplateEnglish = 102;
constexpr int kTemplatePolish = 103;
constexpr int kTemplateJapanese = 132;
constexpr int kTemplateAbout = 100;

// String ids.
constexpr int kStrAboutItem = 101;       // system-menu item
constexpr int kStrPrivacyCaption = 102;  // caption of the privacy box
constexpr int kStrPrivacyText = 103;
constexpr int kStrFileFilter = 104;  // "Report file (*.rpt)|*.rpt||"
constexpr int kStrSent = 105;        // the upload was taken
constexpr int kStrNotSent = 106;     // the upload failed; %s: why
constexpr int kStrNotSaved = 107;    // the save file failed; %s: why
constexpr int kStrNotLoaded = 108;   // the chosen report cannot be read; %s: why
constexpr int kStrSending = 109;     // shown while the upload runs
// Why an upload failed (the %s of kStrNotSent).
constexpr int kStrServerAnswered = 110;  // %d: the HTTP status
constexpr int kStrNoConnection = 111;
constexpr int kStrNoSecureChannel = 112;
constexpr int kStrUnknownServer = 113;
constexpr int kStrBadAddress = 114;
constexpr int kStrTransferFailed = 115;
// The window's first lines when the folder holds no report.
constexpr int kStrNoReports = 116;
constexpr int kStrNoReportsHowTo = 117;

// The program's table.
const plat::StringTable& Strings();

// String `id` in `language`, else in English; empty when neither has it (an
// empty entry counts as missing).
std::u16string LoadStringForLanguage(int id, uint16_t language);

// Texts of the main dialog.
struct DialogTexts {
  std::u16string title, intro, promise, howTo, reportLabel, save, load, commentLabel, privacy, send, cancel;
};
// The main dialog's texts in a language.
DialogTexts TextsOfLanguage(uint16_t language);

// The about box (template 100).
struct AboutTexts {
  std::u16string title, version, copyright, ok;
};
AboutTexts TextsOfAbout(uint16_t language);

}  // namespace report
