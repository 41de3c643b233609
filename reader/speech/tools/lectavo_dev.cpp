// lectavo-dev: runs stages of the speech pipeline from the command line.
//
//   lectavo-dev dict [--regex PATTERN TEMPLATE]... [--word WORD REPLACEMENT]... TEXT
//   lectavo-dev dict --user FILE [--lang CODE] [--mode -1|0|1] [--program-dir DIR] TEXT
//   lectavo-dev segments [--abbrev WORD.]... FILE
//
// "dict" prints the rewritten text and, for every position of it, the
// position of the given text it maps back to. "segments" prints the
// sentences, words and paragraphs of a text file (UTF-8, or UTF-16 with a
// byte-order mark).
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/dictionary.h"
#include "reader/speech/dictionary_builder.h"
#include "reader/speech/language_manager.h"
#include "reader/speech/language_table.h"
#include "reader/speech/text_segments.h"

namespace {

constexpr int kUsageError = 2;

int Usage() {
  std::fputs(
      "usage: lectavo-dev dict [--regex PATTERN TEMPLATE]... [--word WORD REPLACEMENT]... TEXT\n"
      "       lectavo-dev dict --user FILE [--lang CODE] [--mode -1|0|1] [--program-dir DIR] TEXT\n"
      "       lectavo-dev segments [--abbrev WORD.]... FILE\n",
      stderr);
  return kUsageError;
}

std::string Show(const std::u16string& text, int from, int length) {
  std::string s = plat::U16ToUtf8(text.substr(from, length));
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

void PrintMap(const DictionaryOutput& out, const std::u16string& text) {
  const std::u16string& result = out.final.text;
  std::printf("%s\n", plat::U16ToUtf8(result).c_str());
  std::printf("position map (result -> text):\n");
  for (int p = 0; p < int(result.size()); ++p) {
    const int q = out.MapOffset(p);
    const std::string source = q >= 0 && q < int(text.size()) ? Show(text, q, 1) : std::string();
    std::printf("%4d %s -> %d %s\n", p, Show(result, p, 1).c_str(), q, source.c_str());
  }
}

// The language code in a user dictionary's name ("...Dictionary_pl.xml").
std::u16string CodeFromFileName(const std::string& path) {
  static const std::regex pattern("Dictionary_([A-Za-z]+)\\.xml$");
  std::smatch m;
  const std::string base = plat::BaseName(path);
  return std::regex_search(base, m, pattern) ? plat::Utf8ToU16(m[1].str()) : std::u16string();
}

int Dict(int argc, char** argv) {
  CDictionarySet set;
  std::string user, lang, programDir;
  int mode = kModeByDocument;
  bool rules = false;
  std::u16string text;
  bool haveText = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--regex" || a == "--word") && i + 2 < argc) {
      const DictRule rule{plat::Utf8ToU16(argv[i + 1]), plat::Utf8ToU16(argv[i + 2])};
      if (a == "--regex")
        set.AddRegexRule(rule);
      else
        set.AddReplacement(rule);
      rules = true;
      i += 2;
    } else if (a == "--user" && i + 1 < argc) {
      user = argv[++i];
    } else if (a == "--lang" && i + 1 < argc) {
      lang = argv[++i];
    } else if (a == "--program-dir" && i + 1 < argc) {
      programDir = argv[++i];
    } else if (a == "--mode" && i + 1 < argc) {
      mode = std::atoi(argv[++i]);
    } else if (!haveText && (a.empty() || a[0] != '-')) {
      text = plat::Utf8ToU16(a);
      haveText = true;
    } else {
      std::fprintf(stderr, "lectavo-dev dict: unexpected argument \"%s\"\n", a.c_str());
      return Usage();
    }
  }
  if (!haveText || (rules && !user.empty())) return Usage();

  if (!user.empty()) {
    SpeechEnvironment env;
    env.programDir = programDir.empty() ? plat::DirName(user) : programDir;
    CLanguageManager manager(env);
    const std::u16string code = lang.empty() ? CodeFromFileName(user) : plat::Utf8ToU16(lang);
    if (!code.empty() && !FindLanguageByCode(code, nullptr)) {
      std::fprintf(stderr, "lectavo-dev dict: \"%s\" is not a language code of the table\n",
                   plat::U16ToUtf8(code).c_str());
      return 1;
    }
    manager.SetLanguageByCode(code, false);
    XmlConfig& doc = manager.DictionaryDocument();
    if (!doc.Load(plat::FromNativePath(user))) {
      std::fprintf(stderr, "lectavo-dev dict: cannot read the dictionary %s: %s\n", user.c_str(),
                   doc.HasError() && !doc.ErrorText().empty() ? plat::U16ToUtf8(doc.ErrorText()).c_str()
                                                              : "no such file or not readable");
      return 1;
    }
    std::vector<std::u16string> abbreviations;
    std::vector<DictRule> words;
    CDictionaryBuilder builder(&manager, &set, &abbreviations, &words);
    if (!builder.Build(mode, nullptr)) {
      std::fprintf(stderr, "lectavo-dev dict: %s has no root element\n", user.c_str());
      return 1;
    }
    // The builder adds an empty "customRules" to the document in memory;
    // the file itself is left as it was.
  } else {
    if (!set.PendingRegexRules().empty()) set.RebuildRegexRules();
    if (!set.PendingReplacements().empty()) set.RebuildReplacements();
  }
  PrintMap(*ApplyDictionary(set, text), text);
  return 0;
}

int Segments(int argc, char** argv) {
  std::vector<std::u16string> abbreviations;
  std::string file;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--abbrev" && i + 1 < argc)
      abbreviations.push_back(plat::Utf8ToU16(argv[++i]));
    else if (file.empty() && (a.empty() || a[0] != '-'))
      file = a;
    else
      return Usage();
  }
  if (file.empty()) return Usage();
  std::string bytes, error;
  if (!plat::ReadWholeFile(file, bytes, size_t(256) << 20, &error)) {
    std::fprintf(stderr, "lectavo-dev segments: cannot read %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  std::u16string text = plat::DecodeBytes(bytes);
  CTextSegments seg;
  seg.SetAbbreviations(&abbreviations);
  seg.Segment(text);
  std::printf("sentences: %d\n", seg.GetSentenceCount());
  for (int i = 0; i < seg.GetSentenceCount(); ++i)
    std::printf("  %d [%d+%d] %s\n", i, seg.GetSentenceStart(i), seg.GetSentenceLength(i),
                Show(text, seg.GetSentenceStart(i), seg.GetSentenceLength(i)).c_str());
  std::printf("words: %d\n", seg.GetLastWordIndex() + 1);
  for (int i = 0; i <= seg.GetLastWordIndex(); ++i)
    std::printf("  %d [%d+%d] %s\n", i, seg.GetWordStart(i), seg.GetWordLength(i),
                Show(text, seg.GetWordStart(i), seg.GetWordLength(i)).c_str());
  std::printf("paragraphs: %d\n", seg.GetParagraphCount());
  for (int i = 0; i < seg.GetParagraphCount(); ++i) std::printf("  %d [%d]\n", i, seg.GetParagraphStart(i));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "dict") return Dict(argc - 2, argv + 2);
  if (command == "segments") return Segments(argc - 2, argv + 2);
  std::fprintf(stderr, "lectavo-dev: unknown command \"%s\"\n", command.c_str());
  return Usage();
}
