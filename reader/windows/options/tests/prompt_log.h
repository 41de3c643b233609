// Records every prompt the options' logic shows (its string id and its own
// text) and answers it (OK unless told), in place of the boxes a user would see.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/core/prompter.h"

class PromptLog : public CPrompter {
 public:
  PromptLog() { old_ = SetPrompter(this); }
  ~PromptLog() override { SetPrompter(old_); }
  int Show(const CPrompt& p) override {
    ids.push_back(p.textId);
    texts.push_back(plat::U16ToUtf8(p.text));
    return answer;
  }
  int answer = plat::IDOK;
  std::vector<int> ids;
  std::vector<std::string> texts;

 private:
  CPrompter* old_;
};
