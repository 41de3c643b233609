// The document loader: a thread that converts or reads a document and fills
// its panel. It never touches a panel itself: every edit, and every look at
// the tabs, runs on the dialog's thread (RunOnDialogThread), where it first
// checks that the tab still shows the panel the load is for. When the
// dialog's window is gone those calls answer 0 and the loader stops.
#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/line_ends.h"
#include "reader/core/mail_text.h"
#include "reader/core/prompter.h"
#include "reader/core/reader_log.h"
#include "reader/core/text_file.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_jobs.h"
#include "reader/home/home_loader.h"
#include "reader/home/home_marks.h"
#include "reader/sources/converter_manager.h"

using namespace home;

namespace {

// Language strings of the converter results -1 to -8, in that order.
constexpr int kStrConverterResultFirst = 901;
constexpr int kStrConverterResultCount = 8;
constexpr size_t kMaxDocumentBytes = size_t(1) << 30;
// The blank line in front of pasted text, as the reader has always put it.
constexpr char16_t kPasteSeparator[] = u"\n\r";

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s) c = plat::AsciiLower(c);
  return s;
}

void SplitName(const std::u16string& path, std::u16string* name, std::u16string* extension) {
  const std::string native = plat::BaseName(plat::ToNativePath(path));
  const std::string ext = plat::Extension(native);
  *name = plat::Utf8ToU16(native.substr(0, native.size() - ext.size()));
  *extension = plat::Utf8ToU16(ext);
}

// A Yes/No question of the loader about opening the file as text.
CPrompt OpenAsTextQuestion() {
  CPrompt p = CPrompt::String(kStrOpenAsText, plat::MB_YESNO | plat::MB_ICONQUESTION);
  p.captionId = kStrOpenAsTextCaption;
  return p;
}

// The formats the reader opens, for the user: ".doc, .odt, ..., .txt".
std::u16string OpenableFormats(CConverterManager& converters) {
  std::u16string list, formats;
  converters.GetExtensionList(list);
  list += (list.empty() ? u"" : u";") + std::u16string(kTextFileExtension);
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = std::min(list.find(u';', at), list.size());
    if (end > at) formats += (formats.empty() ? u"." : u", .") + list.substr(at, end - at);
    at = end + 1;
  }
  return formats;
}

// Whether an enabled converter reads files of this extension (".odt").
bool ConverterReads(CConverterManager& converters, const std::u16string& extension) {
  if (extension.size() < 2) return false;
  std::u16string list;
  converters.GetExtensionList(list);
  const std::u16string wanted = LowerAscii(extension.substr(1));
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = std::min(list.find(u';', at), list.size());
    if (LowerAscii(list.substr(at, end - at)) == wanted) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::u16string DescribeConverterResult(ConverterResult result) {
  const int index = -result - 1;
  if (result == CONV_READ_ONLY || index < 0 || index >= kStrConverterResultCount) return {};
  return LoadLanguageString(kStrConverterResultFirst + index);
}

int LoadDocumentThread(TextLoadRequest* request) {
  // The record lives on the starter's stack: copy it, then release the starter.
  const TextLoadRequest r = *request;
  request->started->Set();
  CDocumentJobs& jobs = *r.owner;
  const plat::HWND hwnd = jobs.home_.Window();
  CReadingTabsModel& tabs = jobs.faces_.Tabs();
  CConverterManager& converters = *jobs.deps_.converters;
  // What the loader tells or asks the user is shown by the dialog's thread,
  // which answers back (0 when the window is gone): this thread shows no box.
  auto show = [&jobs](const CPrompt& prompt) {
    return int(jobs.RunOnDialogThread([&]() -> plat::LRESULT { return Prompter().Show(prompt); }));
  };
  auto askOpenAsText = [&show] { return show(OpenAsTextQuestion()) == plat::IDYES; };
  bool silent = r.silent;

  // True while the tab shows the request's panel; `fn` then runs on the
  // dialog's thread with that panel.
  auto withPanel = [&](const std::function<void(CReadingPanelModel&)>& fn) {
    return jobs.RunOnDialogThread([&]() -> plat::LRESULT {
      CReadingPanelModel* panel = tabs.GetTabPanel(r.tab);
      if (!panel || panel->Id() != r.panelId) return 0;
      fn(*panel);
      return 1;
    }) != 0;
  };

  // The document's path, then its text file (converted unless it is text
  // already).
  std::u16string path;
  if (!withPanel([&](CReadingPanelModel&) { path = tabs.GetTabFilePath(r.tab); })) return -1;

  std::u16string source = path, converted, reason;
  bool readOnly = false, failed = false, boxed = true;
  std::u16string name, ext;
  SplitName(path, &name, &ext);
  // A ".txt" file is text already: it needs no converter, so it is never
  // refused as a document nobody knows. A hand-over file of the add-ins is
  // UTF-16 text: it is appended as it is, never sent through a converter
  // (which would take a file without a byte-order mark for 8-bit text).
  const bool textFile = LowerAscii(ext) == std::u16string(u".") + kTextFileExtension;
  // A mail file (the mail add-ins hand messages over so) is read as the
  // text of its messages: decoded headers and bodies, never its raw source.
  const bool mailFile = LowerAscii(ext) == std::u16string(u".") + kMailExtension;
  // A zip archive (a .docx and the like) read as text would fill the tab
  // with compressed bytes: when no converter takes it, it is refused with
  // the formats the reader does open, and nobody is asked to read it as text.
  const bool archive =
      !r.pasteClipboard && !r.appendUtf16File && !mailFile && IsZipArchiveFile(plat::ToNativePath(path));
  bool archiveRefused = false;
  // A file is offered to be opened as text only when its first bytes could
  // be text: bytes that cannot (an encrypted or damaged document, a picture,
  // a program) would be read aloud as they are wherever the question is
  // answered yes, as a headless reader answers it by default. Such a file is
  // refused with the reason its format gives.
  const auto mayBeText = [&] { return MayBeTextFile(plat::ToNativePath(path)); };
  if (archive && (textFile || r.asPlainText)) {
    failed = archiveRefused = true;
  } else if (!r.pasteClipboard && !r.appendUtf16File && !textFile && !mailFile) {
    if (r.asPlainText) {
      if (!mayBeText()) {
        failed = true;
        reason = DescribeConverterResult(CONV_ERR_UNSUPPORTED);
      } else if (!silent && !askOpenAsText()) {
        failed = true;
      }
    } else {
      ConverterResult result = converters.ConvertFile(path, &converted, false);
      if (result == CONV_READ_ONLY) {
        readOnly = true;
        result = 0;
      } else if (result == CONV_ERR_UNSUPPORTED && archive) {
        // An archive that no converter reads (a .docx) is refused as one;
        // one its own converter refused (an encrypted or damaged .odt) is
        // reported with that converter's reason below. Neither is read as
        // text.
        archiveRefused = !ConverterReads(converters, ext);
      } else if (result == CONV_ERR_UNSUPPORTED && !silent && mayBeText()) {
        if (!askOpenAsText()) {
          silent = true;
        } else {
          converted.clear();
          result = converters.ConvertFile(path, &converted, true);
          if (result < 0) {
            // The file itself is read as text.
            converted.clear();
            result = 1;
          }
        }
      }
      if (archiveRefused) {
        failed = true;
      } else if (result < 0) {
        failed = true;
        boxed = !silent && result != CONV_ERR_NO_CONVERTER;
        reason = DescribeConverterResult(result);
      } else if (!converted.empty()) {
        source = converted;
      }
    }
  }

  // The panel is emptied (unless appended to) and filled from the clipboard,
  // the UTF-16 hand-over file or the text file.
  if (!failed) {
    if (!withPanel([&](CReadingPanelModel& panel) {
          if (!r.appendUtf16File) panel.ClearText();
          panel.SetRedraw(false);
        }))
      return -1;
    if (r.pasteClipboard) {
      if (!withPanel([&](CReadingPanelModel& panel) {
            const std::u16string text =
                jobs.deps_.clipboardText ? jobs.deps_.clipboardText() : std::u16string();
            panel.SetReadOnly(false);
            panel.InsertText(kPasteSeparator, -1, false);
            panel.InsertText(text, -1, false);
            panel.SetReadOnly(true);
          }))
        return -1;
    } else if (r.appendUtf16File && !mailFile) {
      FILE* file = plat::OpenRegularFileStream(plat::ToNativePath(source));
      if (!file) {
        failed = true;
        boxed = false;
      } else {
        char16_t bom = 0;
        if (std::fread(&bom, 2, 1, file) != 1 || bom != 0xFEFF) std::fseek(file, 0, SEEK_SET);
        std::u16string block(kLoadBlockUnits, u'\0');
        CLineEndNormalizer normalizer;
        bool gone = false;
        for (;;) {
          const size_t n = std::fread(block.data(), 2, kLoadBlockUnits, file);
          std::u16string piece = normalizer.Feed(std::u16string_view(block.data(), n));
          BlankNuls(piece);
          if (!withPanel([&](CReadingPanelModel& panel) { panel.InsertText(piece, -1, false); })) {
            gone = true;
            break;
          }
          if (n != size_t(kLoadBlockUnits)) break;
        }
        std::fclose(file);
        if (gone) return -1;
      }
    } else {
      std::string bytes, error;
      if (!plat::ReadWholeFile(plat::ToNativePath(source), bytes, kMaxDocumentBytes, &error)) {
        // Told as a document its converter cannot read is told (a missing
        // file, a folder, one too large), unless the opening is silent.
        plat::LogWarning("loader", "%s", error.c_str());
        failed = true;
        boxed = !silent;
        reason = DescribeConverterResult(CONV_ERR_INPUT);
      } else {
        const std::u16string text = NormalizeLineEnds(mailFile ? MailFileText(bytes) : DecodeTextFile(bytes));
        if (!withPanel([&](CReadingPanelModel& panel) {
              panel.InsertText(text, -1, false);
              if (!r.appendUtf16File) panel.SetModified(false);
            }))
          return -1;
      }
    }
    if (!converted.empty()) std::remove(plat::ToNativePath(converted).c_str());
  }

  if (!failed) {
    // The reading mark of the document's bookmark, then the follow-ups.
    if (!withPanel([&](CReadingPanelModel& panel) {
          panel.SetRedraw(true);
          if (!r.pasteClipboard) jobs.marks_.OnDocumentLoaded(panel, path);
        }))
      return -1;
    if (readOnly) plat::SendMessage(hwnd, kMsgLockPanel, plat::WPARAM(r.tab), 0);
    plat::SendMessage(hwnd, kMsgPanelReadOnly, 0, plat::LPARAM(r.tab));
    plat::SendMessage(hwnd, kMsgFocusPanel, plat::WPARAM(r.tab), 0);
    if (r.speakToFileWhenLoaded) {
      plat::SendMessage(hwnd, kMsgStopSpeech, 0, 0);
      plat::SendMessage(hwnd, kMsgSpeakTab, 1, plat::LPARAM(r.tab));
    }
    plat::SendMessage(hwnd, kMsgLockTabs, 0, 0);
    plat::SendMessage(hwnd, kMsgDocumentLoaded, 1, plat::LPARAM(r.tab));
    if (r.readAloudWhenLoaded) plat::SendMessage(hwnd, kMsgReadFromCaret, 0, 0);
    return 0;
  }

  // The failed document's tab goes before the user is told, with the
  // converter's own reason when there is one: it never stays behind as an
  // empty tab, nor as one still loading behind the box. The other tabs stay
  // locked until the box is answered.
  plat::SendMessage(hwnd, kMsgRemoveTab, plat::WPARAM(r.tab), 0);
  if (archiveRefused) {
    reason = u"a zip archive";
    if (!silent) {
      CPrompt p = CPrompt::Text(FormatString(kStrArchiveNotText, name + ext, OpenableFormats(converters)),
                                plat::MB_OK | plat::MB_ICONERROR);
      p.captionId = kStrErrorCaption;
      show(p);
    }
  } else if (boxed) {
    std::u16string text = FormatString(kStrCannotOpen, name, ext);
    if (!reason.empty()) text += u"\n\n" + FormatString(kStrConvertReason, reason);
    CPrompt p = CPrompt::Text(text, plat::MB_OK | plat::MB_ICONERROR);
    p.captionId = kStrErrorCaption;
    show(p);
  }
  plat::LogWarning(reader_log::kLoaderComponent, "%s%s%s%s", plat::LogExcerpt(path).c_str(),
                   reader_log::kNotLoaded, reason.empty() ? "" : ": ", plat::LogExcerpt(reason).c_str());
  plat::SendMessage(hwnd, kMsgLockTabs, 0, 0);
  plat::SendMessage(hwnd, kMsgDocumentLoaded, 0, 0);
  return -1;
}
