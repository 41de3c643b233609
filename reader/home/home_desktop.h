// What the reader hands to the desktop: the document of a tab to the
// program the desktop opens it with, the help pages, the maker's web pages
// (for the interface language), the folders of the reader's documents and
// sound files, and the problem-report sender beside the program.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

class CHomeFaces;
class IHomeWindow;
struct HomeDependencies;

class CHomeDesktop {
 public:
  CHomeDesktop(const HomeDependencies& deps, IHomeWindow& home, CHomeFaces& faces);

  // Hands a file, folder or web address to the desktop's program for it.
  void Open(const std::string& target);
  // The tab's document (a new panel and the start page have none).
  void OpenTabFile(int tab);
  // The language pack's help at its start page.
  void OpenHelp();
  // The add-ons, e-books, forum and support pages, the last with the
  // system's details.
  void OpenWebPage(unsigned command);
  // The folder the reader keeps documents in ("Lectavo Documents" in the
  // user's documents), and the one the speak-to-file settings save into:
  // made when missing and opened in the desktop's file manager. The user is
  // told when the folder cannot be made, or the desktop cannot open it.
  void OpenDocumentsFolder();
  void OpenSoundFilesFolder();
  void StartReportSender();
  // Timer kTimerOpenerWatch: looks whether the folders' openers have ended,
  // and tells of each that failed.
  void WatchOpeners();

 private:
  void OpenFolder(const std::string& folder);

  // An opener of a folder, looked at kOpenerWatchTimes times at most.
  struct OpenerWatch {
    plat::Process opener;
    std::string folder;
    int looksLeft;
  };
  const HomeDependencies& deps_;
  IHomeWindow& home_;
  CHomeFaces& faces_;
  std::vector<OpenerWatch> openers_;
};
