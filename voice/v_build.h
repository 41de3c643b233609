/* What differs between the builds of the voice library.
 *
 * The engine is compiled once; each deliverable (voices/Voice_*.so) passes
 * the record of its build to the engine when it loads a voice. A build names
 * its voice data, its front end, the unit-selection costs its data was made
 * for, and its version strings. */
#pragma once

#include "voice/polish/pl_variant.h"

/* The front end of a build. */
enum v_language { V_LANG_POLISH, V_LANG_ENGLISH };

/* The unit-selection costs of a build (v_select*.cpp; the other builds' in
 * v_select_other*.cpp). */
enum v_costs {
  V_COSTS_LIRAE,     /* both Lirae builds */
  V_COSTS_TORVIN13,  /* Voice_Torvin13: one join function weighted per column */
  V_COSTS_TORVIN14,  /* Voice_Torvin: joins with a cutoff, early-stopping search */
  V_COSTS_SORELLE13, /* Voice_Sorelle13: English targets, joins with a cutoff */
};

/* How a build finds its voice. */
enum v_loading {
  V_LOAD_DATA_MODULE,  /* a data module exporting voice_lib (and utt_init) */
  V_LOAD_VOICE_MODULE, /* a voice module exporting register_voice / unregister_voice */
};

struct v_build {
  const char16_t* engine;
  const char16_t* voice;
  const char16_t* vendor;
  const char16_t* version;
  /* The module v_load_voice loads from the folder it is given. */
  const char* data_module;
  /* The voice audio database a voice module registers (V_LOAD_VOICE_MODULE). */
  const char* voice_db;
  v_loading loading;
  v_language language;
  pl_variant polish; /* the Polish front end's variant (Polish builds) */
  v_costs costs;
  /* The Torvin builds: no pitch change, their own parameter table and the
   * letter units ("super_spelling"). */
  bool torvin;
};

extern const v_build kVBuildLirae13;
extern const v_build kVBuildLirae;
extern const v_build kVBuildTorvin13;
extern const v_build kVBuildTorvin;
extern const v_build kVBuildSorelle13;
extern const v_build kVBuildSorelle;

/* The data module of the Lirae builds (tests and tools load it directly). */
#define V_BUILD_DATA_MODULE "voice_pl_lirae16s.so"
