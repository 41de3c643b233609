// A request that brings a document or a text into the reader: opening a
// file in a tab, loading a file or the clipboard into the temporary panel,
// or showing the start page. The main dialog queues them and works them off
// one at a time.
#pragma once

#include <cstdint>
#include <string>

enum ReaderJobKind : int32_t {
  kJobNone = 0,
  kJobOpenInTab = 1,       // mode: an open mode below
  kJobTemporaryPanel = 2,  // mode: kLoad* flag bits
  kJobStartPage = 3,
};

// Open modes of kJobOpenInTab.
enum OpenMode : int32_t {
  kOpenPlain = 0,
  kOpenSpeakToFile = 1,   // then speak the document into sound files
  kOpenActivate = 2,      // a document already in a tab is only activated
  kOpenRead = 3,          // then read aloud from the caret
  kOpenTextOnly = 4,      // plain text only; another extension needs the user's consent
  kOpenSilent = 5,        // no messages (the restored session)
  kOpenActivateRead = 6,  // as 3; a document already in a tab is read from its reading position
};

// Flag bits of kJobTemporaryPanel (and of AddTextToPanel where they agree).
enum LoadFlags : int32_t {
  kLoadUtf16File = 1,  // the file is plain UTF-16 text, appended (the add-ins' hand-over files)
  kLoadClipboard = 2,  // the text comes from the clipboard
  kLoadSpeakToFile = 4,
  kLoadRead = 8,
};

struct ReaderJob {
  int32_t kind = kJobNone;
  std::u16string path;
  int32_t mode = -1;
  bool restoreSelection = false;
  int32_t selectionStart = 0;
  int32_t selectionEnd = 0;
  bool activateAtEnd = false;
  bool readTrack = false;

  // Jobs are ordered by their paths, by UTF-16 code unit.
  bool operator<(const ReaderJob& other) const { return path < other.path; }
};
