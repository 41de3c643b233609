// The engines of the one voice numbering as this system provides them: its
// own voice libraries in the program's "voices" folder, then espeak-ng's
// voices in the place of SAPI 5, then Flite's in the place of SAPI 4.
#pragma once

#include <string>

#include "reader/speech/engines/voice_engine.h"

struct SpeechEnvironment;

// `voicesFolder`: the folder of the own voice libraries. `env` (may be null)
// gives the language strings of the engines' error boxes. `audioBackend`
// empty means the process's choice (LECTAVO_AUDIO).
VoiceEngineFactories MakeVoiceEngines(std::string voicesFolder, const SpeechEnvironment* env = nullptr,
                                      std::string audioBackend = {});
