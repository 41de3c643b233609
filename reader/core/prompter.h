// What the reader's logic has to tell or ask the user, and the one prompter
// that shows it. Logic never opens a window itself: it describes the box as a
// CPrompt (a string of the language pack by number, or a text already made,
// with its caption and buttons) and either hands it to Prompter() or returns
// it inside a COutcome for its caller to hand on. The prompter shows every box
// on the UI thread (a worker that asks waits for the answer) and headless runs
// answer it through LECTAVO_ANSWERS, as every message box of the suite.
#pragma once

#include <string>

#include "platform/message_box.h"

// The program's name, the caption of boxes that name no other.
inline constexpr int kStrProgramCaption = 606;

struct CPrompt {
  int textId = 0;       // string of the language pack; 0: `text` is the whole text
  std::u16string text;  // with a textId: the value put in place of the string's "%s"
  int captionId = kStrProgramCaption;
  std::u16string caption;  // used when captionId is 0
  unsigned type = plat::MB_OK | plat::MB_ICONERROR;
  // textId and captionId name the program's own texts (BuiltInString), for
  // the boxes shown when no language pack could be loaded.
  bool builtIn = false;

  static CPrompt String(int textId, unsigned type, std::u16string value = {}) {
    CPrompt p;
    p.textId = textId;
    p.text = std::move(value);
    p.type = type;
    return p;
  }
  static CPrompt BuiltIn(int textId, int captionId, unsigned type) {
    CPrompt p;
    p.textId = textId;
    p.captionId = captionId;
    p.type = type;
    p.builtIn = true;
    return p;
  }
  static CPrompt Text(std::u16string text, unsigned type) {
    CPrompt p;
    p.text = std::move(text);
    p.type = type;
    return p;
  }
};

// The result of an operation whose failure the user must hear about.
struct COutcome {
  int code = 0;    // 0: success; otherwise the failing operation's own code
  CPrompt prompt;  // what to tell the user when it failed

  bool ok() const { return code == 0; }
  static COutcome Success() { return {}; }
  static COutcome Failure(int code, CPrompt prompt) { return {code, std::move(prompt)}; }
};

class CPrompter {
 public:
  virtual ~CPrompter() = default;
  // Shows the prompt and returns the button chosen (plat::IDOK ...). Any
  // thread may call it; the box appears on the UI thread.
  virtual int Show(const CPrompt& prompt) = 0;
};

// The prompter in use: by default the language pack's strings shown through
// plat::MessageBox.
CPrompter& Prompter();
// Installs another prompter (tests record prompts with one); null restores
// the default. Returns the one installed before.
CPrompter* SetPrompter(CPrompter* prompter);

// The text and caption a prompt shows, resolved through the language pack.
std::u16string PromptText(const CPrompt& prompt);
std::u16string PromptCaption(const CPrompt& prompt);

// Replaces the first "%s" of a translated text. A translation is never used as
// a printf format: one with other specifiers must not read garbage.
std::u16string FillIn(std::u16string text, const std::u16string& value);
