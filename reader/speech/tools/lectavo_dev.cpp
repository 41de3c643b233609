// lectavo-dev: runs stages of the speech pipeline from the command line.
//
//   lectavo-dev dict [--regex PATTERN TEMPLATE]... [--word WORD REPLACEMENT]... TEXT
//   lectavo-dev dict --user FILE [--lang CODE] [--mode -1|0|1] [--program-dir DIR]
//                    [--edit WORD REPLACEMENT] TEXT
//   lectavo-dev dict --bench [--words N] [--runs N] [--out DIR] [--voices DIR]
//   lectavo-dev segments [--abbrev WORD.]... FILE
//   lectavo-dev voices [--voices DIR]
//   lectavo-dev say [--voices DIR] [--voice N] [--volume 0..100] [--speed -10..10] [--pause MS]
//                   TEXT | --text-file FILE
//   lectavo-dev crash [options] segv|bus|fpe|ill|abort|throw|thread|overflow|...
//
// "dict" prints the rewritten text and, for every position of it, the
// position of the given text it maps back to. With --edit it first changes
// one word of the user's dictionary as the reader's word command does (the
// word list read from the document, the pair put in, the list written back,
// the dictionaries rebuilt, the file saved) and prints the processor time
// of that edit ("edit: SECONDS"). --bench measures what a large user
// dictionary costs the reader's roads (dict_bench.h). "segments" prints the
// sentences, words and paragraphs of a text file (UTF-8, or UTF-16 with a
// byte-order mark). "voices" lists the one voice numbering: the own voice
// libraries (DIR, by default the staged build/stage/voices), then the
// espeak-ng voices, then the Flite voices. "say" speaks TEXT (or the text of
// FILE: UTF-8, or UTF-16 with a byte-order mark) through the speaking thread
// with voice N and prints the events its client hears; the audio goes where
// LECTAVO_AUDIO says (file:PATH writes a WAV file). It fails (exit status 1)
// when the speech cannot be heard, e.g. an audio output that cannot be opened.
// "crash" fails on purpose with the reader's crash handler installed and
// writes a problem report (reader/core/crash_command.h).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "reader/core/crash_command.h"
#include "reader/core/report_sign.h"
#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/engines/voice_binding.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/thread/text_segments.h"
#include "reader/speech/tofile/tools/speak2file_command.h"
#include "reader/speech/tools/dict_bench.h"
#include "reader/speech/tools/voice_list.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/voice_engines.h"

namespace {

constexpr size_t kMaxTextFileBytes = size_t(256) << 20;

// The usage on `out`: standard error for a wrong command line (status 2),
// standard output for --help (status 0).
int DevUsage(std::FILE* out = stderr) {
  std::fputs(
      "usage: lectavo-dev dict [--regex PATTERN TEMPLATE]... [--word WORD REPLACEMENT]... TEXT\n"
      "       lectavo-dev dict --user FILE [--lang CODE] [--mode -1|0|1] [--program-dir DIR]\n"
      "                        [--edit WORD REPLACEMENT] TEXT\n"
      "       lectavo-dev dict --bench [--words N] [--runs N] [--out DIR] [--voices DIR]\n"
      "       lectavo-dev segments [--abbrev WORD.]... FILE\n"
      "       lectavo-dev voices [--voices DIR]\n"
      "       lectavo-dev say [--voices DIR] [--voice N] [--volume 0..100] [--speed -10..10] [--pause MS]\n"
      "                       TEXT | --text-file FILE\n"
      "       lectavo-dev speak2file [options] FILE   (lectavo-dev speak2file --help)\n",
      out);
  PrintCrashUsage(out);
  return out == stdout ? 0 : plat::kUsageError;
}

// The text of a file: UTF-8, or UTF-16 with a byte-order mark.
bool ReadTextFile(const std::string& path, std::u16string* text) {
  std::string bytes, error;
  if (!plat::ReadWholeFile(path, bytes, kMaxTextFileBytes, &error)) {
    std::fprintf(stderr, "lectavo-dev: cannot read %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  *text = plat::DecodeBytes(bytes);
  return true;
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

// The own voice libraries: the harness lives in build/bin, the staged
// installation beside it in build/stage.
std::string DefaultVoicesFolder() {
  return plat::JoinPath(plat::DirName(plat::ProgramDir()), "stage/voices");
}

// The processor time of this process so far, in seconds.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One word of the user's dictionary changed as the reader's word command
// changes it; prints the processor time it took.
bool EditWord(CLanguageManager& manager, CDictionaryBuilder& builder, int mode, const DictRule& pair) {
  const double start = ProcessCpuSeconds();
  XmlConfig& doc = manager.DictionaryDocument();
  {
    const XmlConfigElement words = doc.GetRoot().GetElement(u"words", true);
    std::vector<DictRule> list;
    LoadWordList(list, words);
    DictRule probe = pair;
    AddWordPair(list, pair, FindWordPair(list, probe, nullptr));
    SaveWordList(list, words);
  }
  builder.Build(mode, nullptr);
  const bool saved = doc.Save();
  std::printf("edit: %.3f\n", ProcessCpuSeconds() - start);
  return saved;
}

int Dict(int argc, char** argv) {
  CDictionarySet set;
  std::string user, lang, programDir;
  int mode = kModeByDocument;
  bool rules = false;
  std::u16string text;
  bool haveText = false;
  DictRule edit;
  bool bench = false;
  DictBenchOptions benchOptions;
  benchOptions.voicesDir = DefaultVoicesFolder();
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bench") {
      bench = true;
    } else if ((a == "--words" || a == "--runs") && i + 1 < argc) {
      (a == "--words" ? benchOptions.words : benchOptions.runs) = std::atoi(argv[++i]);
    } else if (a == "--out" && i + 1 < argc) {
      benchOptions.outDir = argv[++i];
    } else if (a == "--voices" && i + 1 < argc) {
      benchOptions.voicesDir = argv[++i];
    } else if (a == "--edit" && i + 2 < argc) {
      edit = {plat::Utf8ToU16(argv[i + 1]), plat::Utf8ToU16(argv[i + 2])};
      i += 2;
    } else if ((a == "--regex" || a == "--word") && i + 2 < argc) {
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
      return DevUsage();
    }
  }
  if (bench) return RunDictBench(benchOptions);
  if (!haveText || (rules && !user.empty()) || (!edit.from.empty() && user.empty())) return DevUsage();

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
    if (!edit.from.empty() && !EditWord(manager, builder, mode, edit)) {
      std::fprintf(stderr, "lectavo-dev dict: cannot save the dictionary %s\n", user.c_str());
      return 1;
    }
    // The builder adds an empty "customRules" to the document in memory;
    // without --edit the file itself is left as it was.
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
      return DevUsage();
  }
  if (file.empty()) return DevUsage();
  std::u16string text;
  if (!ReadTextFile(file, &text)) return 1;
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

int Voices(int argc, char** argv) {
  std::string folder = DefaultVoicesFolder();
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--voices" && i + 1 < argc)
      folder = argv[++i];
    else
      return DevUsage();
  }
  bool ownFound = false;
  const std::vector<ListedVoice> voices = ListVoices(folder, &ownFound);
  for (const ListedVoice& v : voices)
    std::printf("%d\t%s\t%s\t%s\t%s\tlanguage %s%s\n", v.index, v.engine.c_str(), v.description.c_str(),
                v.name.c_str(), v.vendor.c_str(), v.language.c_str(), v.build.c_str());
  if (!ownFound) std::fprintf(stderr, "lectavo-dev voices: no own voice library in %s\n", folder.c_str());
  return voices.empty() ? 1 : 0;
}

// Prints what a speech client hears and lets the harness wait for the end.
class PrintingClient : public CSpCl {
 public:
  explicit PrintingClient(const std::u16string& text) : text_(text) {}
  ~PrintingClient() { Unregister(); }
  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (message == kNotifyStarted) {
      std::printf("started #%d\n", requestId);
    } else if (message == kNotifyFailed) {
      // What the reader would show in a box; the harness has no language pack.
      std::printf("failed #%d: the speech cannot be heard (failure %d, the reason is logged)\n", requestId,
                  offset);
      failed_ = true;
    } else if (message == kNotifyWord) {
      const int shown = length >= 0 ? length : WordLength(offset);
      std::printf("word #%d offset %d length %d \"%s\"\n", requestId, offset, length,
                  offset >= 0 && offset < int(text_.size()) ? Show(text_, offset, shown).c_str() : "");
    } else if (message == kNotifyFinished) {
      std::printf("finished #%d\n", requestId);
      finished_ = true;
      changed_.notify_all();
    }
    std::fflush(stdout);
  }
  bool WaitFinished(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [this] { return finished_; });
  }
  bool Failed() {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
  }

 private:
  // Engines that do not know a word's length: up to the next blank.
  int WordLength(int offset) const {
    int end = offset;
    while (end < int(text_.size()) && !speech::IsSpaceChar(text_[end])) ++end;
    return end - offset;
  }
  std::u16string text_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool finished_ = false;
  bool failed_ = false;
};

int Say(int argc, char** argv) {
  std::string folder = DefaultVoicesFolder();
  int voice = 0, volume = 100, speed = 0, pause = 0;
  std::u16string text;
  bool haveText = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--voices" && i + 1 < argc) {
      folder = argv[++i];
    } else if (a == "--text-file" && i + 1 < argc && !haveText) {
      if (!ReadTextFile(argv[++i], &text)) return 1;
      haveText = true;
    } else if ((a == "--voice" || a == "--volume" || a == "--speed" || a == "--pause") && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (!end || *end) {
        std::fprintf(stderr, "lectavo-dev say: %s needs a number, not \"%s\"\n", a.c_str(), argv[i]);
        return DevUsage();
      }
      (a == "--voice" ? voice : a == "--volume" ? volume : a == "--speed" ? speed : pause) = int(value);
    } else if (!haveText && (a.empty() || a[0] != '-')) {
      text = plat::Utf8ToU16(a);
      haveText = true;
    } else {
      std::fprintf(stderr, "lectavo-dev say: unexpected argument \"%s\"\n", a.c_str());
      return DevUsage();
    }
  }
  if (!haveText) return DevUsage();
  VoiceRegistry::Process().SetEngines(MakeVoiceEngines(folder));
  CVTTSThread thread;
  thread.SetStartParameters(nullptr, voice, volume, speed);
  if (!thread.Start()) {
    std::fprintf(stderr, "lectavo-dev say: voice %d cannot be selected (see lectavo-dev voices)\n", voice);
    return 1;
  }
  PrintingClient client(text);
  int status = -1;
  thread.Speak(text, &client, nullptr, nullptr, pause, -1, &status);
  if (status != 0) {
    std::fprintf(stderr, "lectavo-dev say: the request was refused\n");
    return 1;
  }
  // Generous: real-time output of a long text takes as long as the text.
  const bool finished = client.WaitFinished(std::chrono::seconds(30 + int(text.size()) / 5));
  if (!finished) std::fprintf(stderr, "lectavo-dev say: no \"finished\" within the time allowed\n");
  if (client.Failed()) std::fprintf(stderr, "lectavo-dev say: the speech could not be heard\n");
  return finished && !client.Failed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The crash handler of "crash" signs its report in a new process of this
  // program.
  if (const int code = RunReportSignerIfAsked(argc, argv); code >= 0) return code;
  if (argc < 2) return DevUsage();
  if (plat::AsksForHelp(argc, argv)) return DevUsage(stdout);
  // Speech makes and frees the same buffers for every sentence.
  plat::KeepFreedMemory();
  const std::string command = argv[1];
  // "lectavo-dev COMMAND --help": speak2file and crash have usages of their
  // own; the others are all in the tool's.
  if (command != "speak2file" && command != "crash" && plat::AsksForHelp(argc - 1, argv + 1))
    return DevUsage(stdout);
  if (command == "dict") return Dict(argc - 2, argv + 2);
  if (command == "segments") return Segments(argc - 2, argv + 2);
  if (command == "voices") return Voices(argc - 2, argv + 2);
  if (command == "say") return Say(argc - 2, argv + 2);
  if (command == "crash") return RunCrashCommand(argc - 2, argv + 2, LECTAVO_STAGE_DIR "/report");
  if (command == "speak2file") return SpeakToFileCommand(argc - 2, argv + 2, DefaultVoicesFolder());
  std::fprintf(stderr, "lectavo-dev: unknown command \"%s\"\n", command.c_str());
  return DevUsage();
}
