// convbench [megabytes]: converts generated large documents (.doc, .rtf and
// .odt, about 8 MB of text each by default) with our modules (through
// convtool, one process per conversion, as the host would load them) and with
// catdoc, antiword and odt2txt, and prints throughput and peak memory side by
// side. A benchmark, not a test: it checks nothing and always reports.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converters/testgen/compound_builder.h"
#include "platform/text.h"
#include "platform/usage.h"

namespace {

namespace fs = std::filesystem;

// Paragraphs of Polish-looking prose, deterministic.
std::u16string Prose(size_t chars) {
  // These letters all exist in code page 1250, so MakeRtf can write them without loss.
  static const char16_t* words[] = {u"zażółć",   u"gęślą",  u"jaźń",  u"tekst",  u"czytnik", u"mowa",
                                    u"dokument", u"akapit", u"słowo", u"zdanie", u"Łódź",    u"kraków"};
  std::u16string s;
  // The loop overshoots by at most one word and its ending, under the 64 spare units, so the
  // string never reallocates.
  s.reserve(chars + 64);
  // The fixed seed gives the same text in every run, so results can be compared between runs.
  uint32_t seed = 12345;
  size_t sentence = 0;
  while (s.size() < chars) {
    // Unsigned overflow wraps, which makes this a generator modulo 2^32. The index is taken from
    // the upper half because the low bits of such a generator repeat after very few steps.
    seed = seed * 1103515245u + 12345u;
    s += words[(seed >> 16) % 12];
    // The counter counts words: each 60th ends a paragraph with a full stop and CR, the others are
    // followed by a blank.
    if (++sentence % 60 == 0)
      s += u".\r";
    else
      s += u' ';
  }
  s += u"\r";
  return s;
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MakeRtf(const std::u16string& text) {
  std::string s = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fcharset238 Arial;}}\\f0 ";
  // Converting first gives one byte per letter, so each byte of 0x80 or more becomes one escape: ż
  // is 0xBF and is written as \'bf.
  std::string cp = plat::WideToNarrow(text, 1250);
  char hex[8];
  for (unsigned char c : cp) {
    // The line feed ends the keyword and is not text itself. Without it the next word would run
    // into the name, as in \partekst.
    if (c == '\r')
      s += "\\par\n";
    else if (c >= 0x80) {
      std::snprintf(hex, sizeof hex, "\\'%02x", c);
      s += hex;
    } else if (c == '\\' || c == '{' || c == '}') {
      s += '\\';
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "}";
}

bool MakeOdt(const std::u16string& text, const fs::path& path) {
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body>"
      "<office:text><text:p>";
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      // Each CR closes one paragraph and opens the next, so the last one opened stays empty and is
      // closed after the loop. The text goes in unescaped, which works because Prose produces no
      // markup characters.
      content += plat::U16ToUtf8(text.substr(start, i - start)) + "</text:p>\n<text:p>";
      start = i + 1;
    }
  }
  content += "</text:p></office:text></office:body></office:document-content>";
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  zip_fileinfo info{};
  const std::string mime = "application/vnd.oasis.opendocument.text";
  // The mimetype goes in first and with method 0, stored without compression, as OpenDocument
  // packages require; the content below is deflated at level 6.
  zipOpenNewFileInZip64(z, "mimetype", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
  zipWriteInFileInZip(z, mime.data(), static_cast<unsigned>(mime.size()));
  zipCloseFileInZip(z);
  zipOpenNewFileInZip64(z, "content.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
  zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size()));
  zipCloseFileInZip(z);
  return zipClose(z, nullptr) == ZIP_OK;
}

// The defaults describe a failed run, so Run can return the object untouched when the fork or the
// wait fails.
struct Measurement {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;
};

// Runs argv with stdout to /dev/null; wall time and the child's peak RSS.
Measurement Run(const std::vector<std::string>& argv) {
  // The pointers refer to the strings in argv, which outlive the call. The list is built before
  // the fork, so the child allocates nothing before it executes the tool.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    // Reached only when the tool cannot be started, for instance because it is not installed; its
    // row then reads "failed". _exit skips the flush of stdio buffers copied from the parent,
    // which would print their contents twice.
    _exit(127);
  }
  Measurement m;
  int status = 0;
  struct rusage ru {};
  // wait4 reports the usage of this one child, whereas getrusage would give the largest peak among
  // all children so far.
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Linux gives this value in kilobytes.
  m.peakKb = ru.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

void Row(const char* format, const char* tool, double megabytes, const Measurement& m) {
  if (!m.ok) {
    std::printf("%-5s %-22s %10s %10s %12s\n", format, tool, "failed", "-", "-");
    return;
  }
  // Throughput is measured against the UTF-8 size of the text, not the file size, so formats
  // compare directly: 8 MB in 0.5 seconds is 16.0 MB/s.
  std::printf("%-5s %-22s %10.3f %10.1f %12.1f\n", format, tool, m.seconds, megabytes / m.seconds,
              m.peakKb / 1024.0);
}

// Second stage, in a fresh image: a forked child's peak memory includes what
// its parent had mapped, so the conversions are measured from a process that
// holds none of the generated documents.
int MeasureAll(const fs::path& dir, double textMb) {
  // Paths are derived from the running binary, not the working directory: convtool lies beside it
  // and the modules in stage/conv one level up.
  fs::path self = fs::canonical("/proc/self/exe").parent_path();
  fs::path convtool = self / "convtool";
  fs::path stage = self.parent_path() / "stage" / "conv";
  std::printf("%-5s %-22s %10s %10s %12s\n", "input", "converter", "seconds", "MB/s", "peak MB");
  const std::string out = (dir / "out.txt").string();
  auto ours = [&](const char* module, const char* file) {
    return Run({convtool.string(), (stage / module).string(), (dir / file).string(), out});
  };
  Row(".doc", "docverto (convtool)", textMb, ours("docverto.so", "big.doc"));
  // The width options of the other tools turn line wrapping off, so they too keep each paragraph
  // on one line.
  Row(".doc", "catdoc -w", textMb, Run({"catdoc", "-w", (dir / "big.doc").string()}));
  Row(".doc", "antiword -w 0", textMb, Run({"antiword", "-w", "0", (dir / "big.doc").string()}));
  Row(".rtf", "rtfverto (convtool)", textMb, ours("rtfverto.so", "big.rtf"));
  Row(".rtf", "catdoc -w", textMb, Run({"catdoc", "-w", (dir / "big.rtf").string()}));
  Row(".odt", "odtverto (convtool)", textMb, ours("odtverto.so", "big.odt"));
  Row(".odt", "odt2txt --width=-1", textMb, Run({"odt2txt", "--width=-1", (dir / "big.odt").string()}));
  // An empty input measures the fixed cost of starting convtool and loading a module, which is
  // part of the other convtool rows. It is printed without Row because the RTF reader refuses
  // empty input, and a failed run would lose its figures there.
  Write(dir / "empty", "");
  Measurement empty = ours("rtfverto.so", "empty");
  std::printf("%-5s %-22s %10.3f %10s %12.1f\n", "-", "convtool, empty input", empty.seconds, "-",
              empty.peakKb / 1024.0);
  // The first stage has been replaced by this process, so the scratch folder it made is removed
  // here.
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: convbench [megabytes of text]\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  // This form is used by the exec at the end of main. It is tested before the size is parsed,
  // since atof would read "--measure" as 0 and lead to the usage message.
  if (argc == 4 && std::string(argv[1]) == "--measure") return MeasureAll(argv[2], std::atof(argv[3]));
  double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  // atof gives 0 for text that is no number, so such an argument ends here as well.
  if (megabytes <= 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // mkdtemp writes the final name over the X characters, so this must be a modifiable array.
  char templ[] = "/tmp/convbench.XXXXXX";
  if (!mkdtemp(templ)) return 1;
  fs::path dir = templ;
  double textMb;
  {
    std::u16string text = Prose(static_cast<size_t>(megabytes * 1024 * 1024));
    // The requested size counts UTF-16 units, and Polish letters take two bytes in UTF-8, so the
    // real size is measured and used for the throughput.
    textMb = plat::U16ToUtf8(text).size() / (1024.0 * 1024.0);
    Write(dir / "big.doc", convgen::SimpleWordDocument(text));
    Write(dir / "big.rtf", MakeRtf(text));
    if (!MakeOdt(text, dir / "big.odt")) std::fprintf(stderr, "convbench: cannot write the .odt\n");
    std::printf("text: %.2f MB (UTF-8), %zu characters; .doc %.1f MB, .rtf %.1f MB, .odt %.1f MB\n", textMb,
                text.size(), fs::file_size(dir / "big.doc") / 1048576.0,
                fs::file_size(dir / "big.rtf") / 1048576.0, fs::file_size(dir / "big.odt") / 1048576.0);
  }
  // exec discards unflushed stdio buffers, so the size line would be lost whenever stdout is a
  // pipe or a file.
  std::fflush(stdout);
  std::string mb = std::to_string(textMb);
  // With the name in front this makes the four arguments the --measure form expects. The call
  // returns only on failure.
  execl("/proc/self/exe", "convbench", "--measure", dir.c_str(), mb.c_str(), static_cast<char*>(nullptr));
  std::perror("convbench: exec");
  return 1;
}
