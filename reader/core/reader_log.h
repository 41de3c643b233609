// The lines of the reader's log that others follow: the main job of
// scripts/run (tools/run) and the tests read the reading's start and end, the
// voice that reads and each word from the "words" channel, and know the
// boxes the reader shows by the ids of their texts. The numbers are the
// reader's own (reader_ids.h, the language packs' string ids).
#pragma once

#include <string>

#include "reader/core/reader_ids.h"

namespace reader_log {

// The debug channel of the reading's course (LECTAVO_LOG=words shows it).
inline constexpr char kWordsChannel[] = "words";

// "message 1073: reading started (request R, tab T)" and "message 1074:
// reading finished (request R)": the main dialog's notifications of a
// reading's start and end, by their numbers. A reading that a stop ended
// before its end (the user's, or the reader's own as it is ended) is
// "message 1074: reading stopped (request R)".
inline constexpr char kStartedFormat[] = "message %u: reading started (request %d, tab %d)";
inline constexpr char kFinishedFormat[] = "message %u: reading finished (request %d)";
inline constexpr char kStoppedFormat[] = "message %u: reading stopped (request %d)";
// What follows the tag in a reading's end read whole.
inline constexpr char kFinishedWords[] = "reading finished ";
// What begins each of those lines.
inline std::string MessageTag(unsigned number) { return "message " + std::to_string(number) + ": "; }

// "voice: NAME (DESCRIPTION)" as the reading starts, and "word at OFFSET
// (request R): "WORD"" for each word read.
inline constexpr char kVoicePrefix[] = "voice: ";
inline constexpr char kWordPrefix[] = "word at ";

// "reading: message 1070: the speech cannot be heard (request R)", at a
// level always shown, as the reader shows its box that says so (a box in a
// window logs its line only once it is answered): the speech of a reading
// cannot be heard, or written to the file it goes to.
inline constexpr char kReadingComponent[] = "reading";
inline constexpr char kCannotBeHeardFormat[] = "message %u: the speech cannot be heard (request %d)";
// The lines before it that say why: the voice's when its sound output cannot
// be opened, the sound output's when it fails while it plays (a full disk
// under the file it writes); each followed by the reason.
inline constexpr const char* kWhyNotHeardPrefixes[] = {"voice: no sound output: ",
                                                       "audio: the device failed: "};

// "loader: PATH was not loaded[: REASON]", a warning, when a document cannot
// be opened (the reader shows its box too).
inline constexpr char kLoaderComponent[] = "loader";
inline constexpr char kNotLoaded[] = " was not loaded";
// "reading: tab T: no text to read", at a level always shown, when the
// document to read holds nothing but blanks.
inline constexpr char kNoTextToRead[] = "no text to read";

// "main dialog: ended by signal N (SIGNAME)", at a level always shown, when a
// signal (SIGTERM, SIGINT, SIGHUP) ends the reader, as the end of the session.
inline constexpr char kMainDialogComponent[] = "main dialog";
inline constexpr char kEndedBySignal[] = "ended by signal ";

// The box shown when no sound output can be opened for a reading: its
// caption's and text's string ids (the text's is the box's id in the log's
// "message box ID ..." line).
inline constexpr int kNoSoundCaption = 440;
inline constexpr int kNoSoundText = 441;

}  // namespace reader_log
