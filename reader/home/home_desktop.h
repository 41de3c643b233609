// What the reader hands to the desktop: the document of a tab to the
// program the desktop opens it with, the help pages, the maker's web pages
// (for the interface language), the folders of the reader's documents and
// sound files, and the problem-report sender beside the program.
#pragma once

#include <string>

class CHomeFaces;
struct HomeDependencies;

class CHomeDesktop {
 public:
  CHomeDesktop(const HomeDependencies& deps, CHomeFaces& faces);

  // Hands a file, folder or web address to the desktop's program for it.
  void Open(const std::string& target);
  // The tab's document (a new panel and the start page have none).
  void OpenTabFile(int tab);
  // The language pack's help at its start page.
  void OpenHelp();
  // The add-ons, e-books, forum and support pages, the last with the
  // system's details.
  void OpenWebPage(unsigned command);
  void OpenDocumentsFolder();
  // The folder the speak-to-file settings save into, made when missing.
  void OpenSoundFilesFolder();
  void StartReportSender();

 private:
  const HomeDependencies& deps_;
  CHomeFaces& faces_;
};
