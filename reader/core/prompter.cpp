/*
 * Turns a CPrompt into text and caption and shows it through whichever prompter is installed, with
 * a message box as the fallback.
 */
#include "reader/core/prompter.h"

#include <atomic>

#include "reader/core/language.h"

namespace {

class CMessageBoxPrompter : public CPrompter {
 public:
  int Show(const CPrompt& prompt) override {
    return plat::MessageBox(PromptText(prompt), PromptCaption(prompt), prompt.type, prompt.textId);
  }
};

CMessageBoxPrompter g_defaultPrompter;
std::atomic<CPrompter*> g_prompter{nullptr};

}  // namespace

CPrompter& Prompter() {
  // Loaded once, so a SetPrompter on another thread cannot slip a null in between test and use.
  CPrompter* p = g_prompter.load();
  return p ? *p : g_defaultPrompter;
}

CPrompter* SetPrompter(CPrompter* prompter) {
  CPrompter* old = g_prompter.exchange(prompter);
  // Never null, so a caller can hand the result back later to restore it.
  return old ? old : &g_defaultPrompter;
}

std::u16string FillIn(std::u16string text, const std::u16string& value) {
  // The inserted value is not searched again, so a "%s" inside it stays; without a "%s" in text
  // the value is dropped.
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

namespace {

std::u16string StringOf(const CPrompt& prompt, int id) {
  return prompt.builtIn ? BuiltInString(id) : LoadLanguageString(id);
}

}  // namespace

std::u16string PromptText(const CPrompt& prompt) {
  return prompt.textId ? FillIn(StringOf(prompt, prompt.textId), prompt.text) : prompt.text;
}

std::u16string PromptCaption(const CPrompt& prompt) {
  return prompt.captionId ? StringOf(prompt, prompt.captionId) : prompt.caption;
}
