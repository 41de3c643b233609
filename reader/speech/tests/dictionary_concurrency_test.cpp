// A dictionary set rebuilt on one thread while others apply it: every apply
// must see one whole snapshot (never a freed or half-built dictionary).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/thread/speech_env.h"

namespace {

TEST(CDictionarySet, RebuildWhileApplyingGivesWholeSnapshots) {
  CDictionarySet set;
  auto rebuild = [&set](int generation) {
    // Both dictionaries depend on the generation, so a mixed or torn set
    // would show as a text that no single generation produces.
    const std::u16string tag = generation % 2 ? u"odd" : u"even";
    set.AddRegexRule({u"(\\d+)%", u"\\1 " + tag});
    set.RebuildRegexRules();
    set.AddReplacement({u"now", tag + u"-now"});
    set.RebuildReplacements();
  };
  rebuild(0);

  std::atomic<bool> stop{false};
  std::atomic<int> applies{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> speakers;
  for (int t = 0; t < 3; ++t) {
    speakers.emplace_back([&] {
      while (!stop.load()) {
        auto out = ApplyDictionary(set, u"up 5% now");
        const std::u16string& text = out->final.text;
        // Between the two rebuilds of one generation the regex part may be
        // one generation ahead of the word part; each part must be whole.
        const bool ok = text == u"up 5 even even-now" || text == u"up 5 odd odd-now" ||
                        text == u"up 5 odd even-now" || text == u"up 5 even odd-now";
        if (!ok || out->MapOffset(int(text.size()) - 1) != 8) wrong.fetch_add(1);
        applies.fetch_add(1);
      }
    });
  }
  for (int generation = 1; generation <= 300; ++generation) rebuild(generation);
  while (applies.load() < 200) std::this_thread::yield();
  stop.store(true);
  for (std::thread& t : speakers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(ApplyDictionary(set, u"up 5% now")->final.text, u"up 5 even even-now");
}

TEST(SpecialCharTable, EachLanguageGetsItsOwnTextsOnAnyThread) {
  // Threads of several interface languages ask at once; each must read whole
  // texts of its own language, never another's or one being written.
  const std::u16string codes[] = {u"en", u"pl", u"ro", u"de"};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::u16string code = codes[t % 4];
      SpeechEnvironment env;
      env.uiLanguageCode = [code] { return code; };
      env.languageString = [code](int id) { return code + u":" + plat::Utf8ToU16(std::to_string(id)); };
      for (int round = 0; round < 200; ++round) {
        const std::vector<SkipCharRow>& table = GetSpecialCharTable(&env);
        for (const SkipCharRow& row : table)
          if (row.display != code + u":" + plat::Utf8ToU16(std::to_string(row.stringId))) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
