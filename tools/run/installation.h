// What the installers of the staged products record, and the voice chosen for
// the run, in the run's home: its registry and the reader's settings.
#pragma once

#include <string>

#include "platform/registry.h"
#include "reader/speech/tools/voice_list.h"

namespace run {

// The language of the locale's messages, as the installers record it
// ("polish", "romanian", "english").
std::string InterfaceLanguage();

// The installers' part, for the staged products of `stage`: the interface
// language of the reader and of the family (where none is recorded yet, so
// that one chosen in a program stays), and a key with its version for the
// reader and each voice, which the control center lists as installed.
void RecordInstallation(plat::Registry& registry, const std::string& stage, const std::string& language);

// The voice asked for, named in the reader's settings of `home`
// (config/Lectavo/LectavoCfg.xml, replaced whole) as its options page records
// a chosen voice (vendor, voice, description, as the voice libraries describe
// themselves): the current voice, and the default voice of its language,
// which the reader reads that language with. False with the reason in
// `error` when it cannot be written.
bool WriteChosenVoice(const std::string& home, const ListedVoice& voice, std::string* error);

}  // namespace run
