// The engines of the one voice numbering as this system provides them: its
// own voice libraries in the program's "voices" folder, then espeak-ng's
// voices in the place of SAPI 5, then Flite's in the place of SAPI 4.
#pragma once

#include <string>

#include "reader/speech/engines/voice_engine.h"

// `voicesFolder`: the folder of the own voice libraries. `audioBackend`
// empty means the process's choice (LECTAVO_AUDIO).
VoiceEngineFactories MakeVoiceEngines(std::string voicesFolder, std::string audioBackend = {});
