// The speak2file command of lectavo-dev: one speak-to-file job without the
// reader, and the benchmark against the peer pipeline.
#pragma once

#include <string>

#include "reader/speech/tofile/tofile_settings.h"

struct SpeakToFileJobRequest {
  std::string voicesDir;   // the own voices ("stage/voices")
  std::string pluginsDir;  // the encoder modules ("stage/plugins")
  std::string inputFile;
  SpeakToFileSettings settings;
};

struct SpeakToFileBenchOptions {
  std::string voicesDir;
  std::string pluginsDir;
  std::string outDir;    // empty: a folder under the private temporary folder
  int words = 20000;     // a language
  int runs = 3;          // a pipeline, alternating with the peer
  std::string language;  // "en" or "pl"; empty: both
  std::string types;     // any of "wav,mp3,ogg"; empty: all three
};

// argv holds the arguments after "speak2file".
int SpeakToFileCommand(int argc, char** argv, const std::string& defaultVoicesDir);
int RunSpeakToFileJob(const SpeakToFileJobRequest& request);
int RunSpeakToFileBench(const SpeakToFileBenchOptions& options);
// The installation folder that holds a voices folder.
std::string StageDirOf(const std::string& voicesDir);
