/*
 * Binds each of the three voice kinds to the engine class that speaks it; the lambdas capture
 * folder and backend by value, so the factories stay usable after the call returns.
 */
#include "reader/speech/voices/voice_engines.h"

#include "reader/speech/engines/espeak_engine.h"
#include "reader/speech/engines/flite_engine.h"
#include "reader/speech/engines/own_voice_engine.h"

VoiceEngineFactories MakeVoiceEngines(std::string voicesFolder, std::string audioBackend) {
  VoiceEngineFactories f;
  f.own = [=](CTTSCallback* sink) {
    return std::make_unique<CEmbedKalemo>(sink, voicesFolder, audioBackend);
  };
  f.sapi5 = [=](CTTSCallback* sink) { return std::make_unique<CSapi5Voice>(sink, audioBackend); };
  f.sapi4 = [=](CTTSCallback* sink) { return std::make_unique<CSapi4Voice>(sink, audioBackend); };
  return f;
}
