// The report sender's own texts: its string table and the texts of its
// dialog templates, in English, Polish and Japanese. Like every program of
// the suite that is not the reader, it carries its texts itself.
#pragma once

#include <cstdint>
#include <string>

namespace report {

// Interface languages (LANGID) and the templates of the main dialog.
constexpr uint16_t kLangEnglish = 1033;
constexpr uint16_t kLangPolish = 1045;
constexpr uint16_t kLangJapanese = 1041;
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

// String `id` in `language`, else in English; empty when neither has it (an
// empty entry counts as missing).
std::u16string LoadStringForLanguage(int id, uint16_t language);

// Texts of a main-dialog template.
struct DialogTexts {
  std::u16string title, intro, promise, howTo, reportLabel, save, load, commentLabel, privacy, send, cancel;
};
// The template's texts; the English ones for an unknown template.
DialogTexts TextsOfTemplate(int templateId);

// The about box (template 100).
struct AboutTexts {
  std::u16string title, version, copyright, ok;
};
AboutTexts TextsOfAbout();

}  // namespace report
