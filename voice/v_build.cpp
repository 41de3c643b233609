// The six builds of the voice library: voice, version strings, voice data,
// front end and unit-selection costs of each.
#include "voice/v_build.h"

namespace {

constexpr const char16_t kEngine[] = u"Kalemo";
constexpr const char16_t kVendor[] = u"Tarn Software Sp. z o. o.";

}  // namespace

// The fields are filled by position, so a change to the order in v_build must be repeated in each
// entry. These const objects are visible to other sources only through an extern declaration seen
// first.
const v_build kVBuildLirae13 = {kEngine, u"Lirae",           kVendor,       u"1.2.0", "voice_pl_lirae16s.so",
                                nullptr, V_LOAD_DATA_MODULE, V_LANG_POLISH, PL_LIRAE, V_COSTS_LIRAE,
                                false};
// A separate object with equal contents: edits to the entry above change both builds.
const v_build kVBuildLirae = kVBuildLirae13;
const v_build kVBuildTorvin13 = {kEngine, u"Torvin",          kVendor,       u"1.2.0",  "voice_pl_tv16s.so",
                                 nullptr, V_LOAD_DATA_MODULE, V_LANG_POLISH, PL_TORVIN, V_COSTS_TORVIN13,
                                 true};
// Differs from kVBuildTorvin13 only in the version and the cost set; both name the same data file.
const v_build kVBuildTorvin = {kEngine, u"Torvin",          kVendor,       u"1.4.0",  "voice_pl_tv16s.so",
                               nullptr, V_LOAD_DATA_MODULE, V_LANG_POLISH, PL_TORVIN, V_COSTS_TORVIN14,
                               true};
const v_build kVBuildSorelle13 = {
    kEngine, u"Sorelle",         kVendor,        u"1.3.0", "voice_us_sorelle16s.so",
    nullptr, V_LOAD_DATA_MODULE, V_LANG_ENGLISH, PL_LIRAE, V_COSTS_SORELLE13,
    false};
// The one build that loads a voice module and fills the sixth field. It also takes the
// V_COSTS_LIRAE set, unlike kVBuildSorelle13.
const v_build kVBuildSorelle = {kEngine,
                                u"Sorelle",
                                kVendor,
                                u"1.4.2",
                                "voice_us_sorelle.so",
                                "vox_us_sorelle16s",
                                V_LOAD_VOICE_MODULE,
                                V_LANG_ENGLISH,
                                PL_LIRAE,
                                V_COSTS_LIRAE,
                                false};
