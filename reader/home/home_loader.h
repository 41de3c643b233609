// The record a job hands to the document-loader thread.
#pragma once

#include <string>

#include "converter.h"
#include "platform/sync.h"

class CDocumentJobs;

struct TextLoadRequest {
  int panelId = 0;  // the panel the load is for; the thread works only while the tab still shows it
  int tab = -1;
  CDocumentJobs* owner = nullptr;
  plat::Event* started = nullptr;  // set once the thread has copied this record
  bool appendUtf16File = false;    // a UTF-16 text file appended to the panel (not cleared)
  bool pasteClipboard = false;     // the text comes from the clipboard
  bool speakToFileWhenLoaded = false;
  bool readAloudWhenLoaded = false;
  bool asPlainText = false;  // opened as text without a converter; another extension than "txt" asks first
  bool silent = false;       // no question and no error box
};

// Text files are appended in blocks of this many UTF-16 units.
inline constexpr int kLoadBlockUnits = 19999;

// What went wrong, for the user, of a converter result below 0 (empty for
// CONV_READ_ONLY and results the converters do not give).
std::u16string DescribeConverterResult(ConverterResult result);

// The document-loader thread's entry: 0 when the text was loaded and the
// follow-up messages sent, -1 otherwise.
int LoadDocumentThread(TextLoadRequest* request);
