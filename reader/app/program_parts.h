// The reader's parts as the program binds them for start-up and shutdown.
#pragma once

#include <memory>

#include "platform/ui/toolkit_start.h"
#include "reader/core/app.h"
#include "reader/speech/thread/speech_env.h"
#include "reader/speech/voices/language_manager.h"

class CProgramParts : public CReaderParts {
 public:
  // `display`: what Qt's platform finds where the program has started no
  // toolkit (what is missing for a window).
  CProgramParts(std::string programDir, plat::ui::DisplayCheck display);
  ~CProgramParts() override;

  void SelectMenuTheme(int theme) override;
  void UseInterfaceLanguage(const std::u16string& code) override;
  std::u16string GetConverterExtensionList() override;
  bool ApplyIntegration(const IntegrationRequest& request, std::u16string& caption,
                        std::u16string& text) override;
  bool SetAutostart(bool enabled) override;
  void SetLanguageByCode(const std::u16string& code) override;
  void LoadDictionary() override;
  void SaveDictionary() override;
  void RunMainDialog(CKalemoHomeApp& app) override;
  bool HasDisplay() const override;
  int TellNoDisplay() override;

 private:
  std::string programDir_;
  plat::ui::DisplayCheck display_;
  SpeechEnvironment env_;
  std::unique_ptr<CLanguageManager> languageManager_;
};
