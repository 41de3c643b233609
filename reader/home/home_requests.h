// What asks the reader for documents, turned into document jobs: the command
// line (of this start, or handed over by a second start), the open dialogs,
// files dropped on a window, and a finished speak-to-file task whose
// document is to be shown again.
#pragma once

#include <string>
#include <vector>

#include "platform/instance.h"
#include "reader/core/cmd_line.h"
#include "reader/home/reader_job.h"

class CDocumentJobs;
class CDocumentTabs;
class CHomeFaces;
struct HomeDependencies;

// A finished speak-to-file task's document, to be shown again.
struct ShownTaskInfo {
  bool fromFile = false;
  std::u16string path;
  std::u16string fileDigest;  // the file's MD5 when the task was made
  std::u16string textDigest;  // the text's MD5
  std::u16string title;
  std::u16string text;
  std::u16string changedTitle;  // the title to use when the file has changed
};

// The jobs a command line asks for, in order (none for a faulty one): its
// files in tabs ("l"), or into the temporary panel, or the clipboard ("c").
std::vector<ReaderJob> CommandLineJobs(const CCmdLine& commandLine);
// A second start's hand-over: only a whole command-line record is taken
// (the data come from another process), its file count clamped to the slots
// and every slot terminated. False for anything else.
bool ReadHandOver(const plat::COPYDATASTRUCT* data, CCmdLine* commandLine);
// The command line in the log, its switches and files.
void LogCommandLine(const char* what, const CCmdLine& commandLine);

class CDocumentRequests {
 public:
  CDocumentRequests(const HomeDependencies& deps, CHomeFaces& faces, CDocumentTabs& tabs,
                    CDocumentJobs& jobs);

  // Queues the command line's jobs and starts them (files for tabs wait
  // until the tabs are ready); -1 for a faulty command line.
  int ExecuteCommandLineRequest(const CCmdLine& commandLine);
  // The open dialogs: many files (in the order of their paths), or one to read.
  void OnOpenDocuments();
  void OnOpenDocument();
  // Files and folders dropped on a window: folders are refused, and more
  // than ten files are opened only when the user agrees.
  void OnDropFiles(const std::vector<std::u16string>& items);
  // A finished task's document: its tab comes to the front, or its file
  // opens, or (changed or gone) its text is shown under the changed title.
  // 1 when a new tab shows the text (its title in `outTitle`), else 0.
  int ShowDocument(const ShownTaskInfo& info, std::u16string* outTitle);

 private:
  const HomeDependencies& deps_;
  CHomeFaces& faces_;
  CDocumentTabs& tabs_;
  CDocumentJobs& jobs_;
};
