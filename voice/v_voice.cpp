#include "voice/v_voice.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/module.h"
#include "voice/english/en_stages.h"
#include "voice/polish/pl_stages.h"
#include "voice/v_build.h"
#include "voice/v_flite_guard.h"
#include "voice/v_param.h"
#include "voice/v_stages.h"

static_assert(offsetof(VoiceHandle, descriptor) == offsetof(VoiceHandleHead, descriptor), "word 0");
static_assert(offsetof(VoiceHandle, sample_rate) == offsetof(VoiceHandleHead, sample_rate), "word 1");

// The audio database a voice's utterances share: the file of `path` as it
// was when opened (device, inode, size and time: a file put in its place is
// opened anew), checked against the unit database `units`. A database
// given up for another stays open until the voice goes, as utterances may
// still read it.
struct vv_shared_audio {
  std::mutex lock;
  std::string path;
  const v_unit_db* units = nullptr;
  struct stat identity {};
  vx_db* db = nullptr;
  std::vector<vx_db*> given_up;

  ~vv_shared_audio() {
    vx_close(db);
    for (vx_db* old : given_up) vx_close(old);
  }
};

namespace {

typedef cst_utterance* (*vv_utt_init_fn)(cst_utterance*, cst_voice*);
typedef cst_voice* (*vv_register_fn)(const char* voice_db);
typedef void (*vv_unregister_fn)(cst_voice*);

bool vv_rate_supported(intptr_t rate) { return rate == 8000 || rate == 16000 || rate == 32000; }

const char* vv_check_range(const float* r) {
  if (!isfinite(r[0]) || !isfinite(r[1]) || !isfinite(r[2])) return "a parameter range is not a number";
  if (!(r[1] > r[0])) return "a parameter range has max <= min";
  if (r[2] < r[0] || r[2] > r[1]) return "a parameter default lies outside its range";
  return nullptr;
}

// The full path of a file as the process would open it: relative paths are
// taken from the current folder.
bool vv_full_path(const char* path, std::string& out) {
  if (path[0] == '/') {
    out = path;
    return true;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return false;
  out = std::string(cwd) + "/" + path;
  return true;
}

// The voice's own features; a voice module has set "name", "unitdb" and
// "sample_rate" itself (`db` NULL).
void vv_set_features(cst_voice* voice, const v_unit_db* db, const v_build* build) {
  cst_features* f = voice->features;
  if (db) {
    feat_set_string(f, "name", db->name);
    // The unit database is constant data of the module: the value never owns it.
    feat_set(f, "unitdb", userdata_val(const_cast<v_unit_db*>(db)));
    feat_set_int(f, "sample_rate", static_cast<int>(db->sample_rate));
  }
  feat_set_float(f, "duration_stretch", 0.9f);
  feat_set_float(f, "volume", 1.0f);
  // The Torvin voice spells with letter units instead of changing pitch.
  if (!build->torvin) feat_set_float(f, "pitch_stretch", 1.0f);
  feat_set_int(f, "read_full_numbers", 1);
  feat_set_int(f, "spell_capitals", 0);
  feat_set_int(f, "read_dates", 1);
  feat_set_int(f, "use_punctuation", 1);
  feat_set_int(f, "spell_mode", 0);
  feat_set_int(f, "lts_spec_char", 1);
  if (build->torvin) feat_set_int(f, "super_spelling", 1);
  feat_set_int(f, "apc", 0);
  feat_set_int(f, "use_devel_enc", 0);
}

// The language set-up of the build's front end.
void vv_lang_init(cst_voice* voice, const v_build* build) {
  if (build->language == V_LANG_ENGLISH)
    en_lang_init(voice, build->loading == V_LOAD_VOICE_MODULE ? EN_LINE_142 : EN_LINE_13);
  else
    pl_lang_init(voice, build->polish);
}

// Runs the text stages once on a short text, so that the one-time work of
// the front end (its rule tables, the lexicon) is done while the voice
// loads rather than before the first chunk of the first text.
void vv_warm_up(VoiceHandle* voice) {
  cst_utterance* utt = new_utterance();
  feat_copy_into(voice->voice->features, utt->features);
  feat_copy_into(voice->voice->ffunctions, utt->ffunctions);
  utt_set_input_text(utt, voice->build->language == V_LANG_ENGLISH ? "Hello, one." : "Ala ma kota, raz.");
  auto run = [&] { vv_run_stage_list(utt, vv_build_stages(voice->build), true); };
  vv_flite_guarded(run);
  delete_utterance(utt);
}

// An empty handle with its dictionary, record cache and audio database
// holder, or NULL.
VoiceHandle* vv_new_handle() {
  VoiceHandle* voice = static_cast<VoiceHandle*>(calloc(1, sizeof(VoiceHandle)));
  if (!voice) return nullptr;
  voice->records = new (std::nothrow) vr_record_cache;
  voice->audio = new (std::nothrow) vv_shared_audio;
  if (!voice->records || !voice->audio || vd_init(&voice->dict) != 0) {
    delete voice->records;
    delete voice->audio;
    free(voice);
    return nullptr;
  }
  return voice;
}

// The voice's index of its unit database's rows, which every stream's unit
// selection reads.
void vv_index_rows(VoiceHandle* voice) {
  const v_unit_db* db = static_cast<const v_unit_db*>(vv_feat_userdata(voice->voice->features, "unitdb"));
  voice->rows = new (std::nothrow) vs_row_index(db);
}

}  // namespace

const char* vv_check_descriptor(const v_voice_data* data) {
  if (!data->ranges) return "no parameter ranges";
  if (!data->unit_db) return "no unit database";
  const v_unit_db* db = data->unit_db;
  if (!db->name || !memchr(db->name, 0, 32))
    return "the unit database name is missing or longer than 31 bytes";
  if (!vv_rate_supported(data->sample_rate)) return "the sample rate is not 8000, 16000 or 32000";
  if (db->sample_rate != data->sample_rate) return "the unit database rate differs from the voice's";
  if (db->diphone_count < 0 || (db->diphone_count > 0 && !db->diphones)) return "bad diphone table";
  const char* why = vv_check_range(data->ranges->duration_stretch);
  if (!why) why = vv_check_range(data->ranges->volume);
  if (!why) why = vv_check_range(data->ranges->pitch_stretch);
  return why;
}

// A voice module registers its audio database and gives back the voice,
// language set-up included; the engine adds its parameters.
static VoiceHandle* vv_register(void* module, const char* folder, const std::string& path,
                                const v_build* build) {
  auto fail = [&](const char* why) -> VoiceHandle* {
    plat::LogError("voice", "refused voice module %s: %s", path.c_str(), why);
    dlclose(module);
    return nullptr;
  };
  void* reg = dlsym(module, "register_voice");
  void* unreg = dlsym(module, "unregister_voice");
  const v_voice_data* data = static_cast<const v_voice_data*>(dlsym(module, "voice_lib"));
  if (!reg || !unreg || !data || !plat::AddressInModule(module, reg) || !plat::AddressInModule(module, data))
    return fail("register_voice, unregister_voice or voice_lib is missing");
  if (const char* why = vv_check_descriptor(data)) return fail(why);
  std::string db = std::string(folder) + "/" + (build->voice_db ? build->voice_db : "");
  cst_voice* registered = reinterpret_cast<vv_register_fn>(reg)(db.c_str());
  if (!registered) return fail("it registered no voice");
  VoiceHandle* voice = vv_new_handle();
  if (!voice) {
    reinterpret_cast<vv_unregister_fn>(unreg)(registered);
    dlclose(module);
    return nullptr;
  }
  voice->descriptor = data;
  // The registered voice's rate, which hosts read from the handle's second word.
  voice->sample_rate =
      get_param_int(registered->features, "sample_rate", static_cast<int>(data->sample_rate));
  voice->module = module;
  voice->build = build;
  voice->voice = registered;
  voice->unregister = reinterpret_cast<vv_unregister_fn>(unreg);
  vv_set_features(registered, nullptr, build);
  vp_set_defaults(voice);
  vv_index_rows(voice);
  if (!feat_present(registered->features, "voxdb_path"))
    feat_set_string(registered->features, "voxdb_path", db.c_str());
  vv_warm_up(voice);
  return voice;
}

VoiceHandle* vv_load(const char* folder, const char* file, const v_build* build) {
  if (!folder || !file || !build) return nullptr;
  std::string path = std::string(folder) + "/" + file;
  if (path.size() >= PATH_MAX) {
    plat::LogError("voice", "the voice data path is too long: %s", path.c_str());
    return nullptr;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = dlerror();
    plat::LogError("voice", "cannot load voice data %s: %s", path.c_str(), error ? error : "");
    return nullptr;
  }
  if (build->loading == V_LOAD_VOICE_MODULE) return vv_register(module, folder, path, build);
  const v_voice_data* data = static_cast<const v_voice_data*>(dlsym(module, "voice_lib"));
  if (!data || !plat::AddressInModule(module, data)) {
    plat::LogError("voice", "%s has no voice_lib", path.c_str());
    dlclose(module);
    return nullptr;
  }
  if (const char* why = vv_check_descriptor(data)) {
    plat::LogError("voice", "refused voice data %s: %s", path.c_str(), why);
    dlclose(module);
    return nullptr;
  }
  std::string full;
  if (!vv_full_path(path.c_str(), full)) {
    plat::LogError("voice", "cannot resolve %s", path.c_str());
    dlclose(module);
    return nullptr;
  }
  VoiceHandle* voice = vv_new_handle();
  if (!voice) {
    dlclose(module);
    return nullptr;
  }
  voice->descriptor = data;
  voice->sample_rate = data->sample_rate;
  voice->module = module;
  voice->build = build;
  voice->voice = new_voice();
  voice->voice->name = data->voice_name;
  vv_set_features(voice->voice, data->unit_db, build);
  // The language set-up adds its features after the voice's own.
  vv_lang_init(voice->voice, build);
  // A `utt_init` found only in a library the module links is not the
  // module's hook.
  void* hook = dlsym(module, "utt_init");
  if (hook && plat::AddressInModule(module, hook))
    voice->voice->utt_init = reinterpret_cast<vv_utt_init_fn>(hook);
  vp_set_defaults(voice);
  vv_index_rows(voice);
  std::string voxdb = full.substr(0, full.rfind('/') + 1) + data->unit_db->name;
  feat_set_string(voice->voice->features, "voxdb_path", voxdb.c_str());
  vv_warm_up(voice);
  return voice;
}

void vv_unload(VoiceHandle* voice) {
  if (!voice) return;
  if (voice->unregister) {
    voice->unregister(voice->voice);
  } else {
    if (voice->build && voice->build->language == V_LANG_POLISH) pl_lang_free(voice->voice);
    delete_voice(voice->voice);
  }
  vd_free(&voice->dict);
  delete voice->records;
  delete voice->rows;
  delete voice->audio;
  if (voice->module) dlclose(voice->module);
  free(voice);
}

namespace {

// The audio database at `path`, opened, if it belongs to the unit database
// `units`; else NULL. A "VXDB" file carries no name: its rate and timestamp
// must still be those of the unit database it was registered for.
vx_db* vv_open_audio(const char* path, const v_unit_db* units) {
  vx_db* opened = nullptr;
  const int result = vx_open(path, &opened);
  const bool named = result == VX_OK && (opened->format == 4 ? opened->sample_rate == units->sample_rate
                                                             : strcmp(opened->name, units->name) == 0);
  if (named && opened->timestamp == static_cast<uint32_t>(units->timestamp)) return opened;
  vx_close(opened);
  return nullptr;
}

bool vv_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// An utterance's own handle on the voice's audio database at `path`: the
// file is opened and checked when it was not yet, or is another file now;
// NULL when it cannot be opened or belongs to other units.
vx_db* vv_audio_for(VoiceHandle* voice, const char* path, const v_unit_db* units) {
  struct stat now {};
  vv_shared_audio* shared = voice->audio;
  if (!shared || stat(path, &now) != 0) return vv_open_audio(path, units);
  std::lock_guard<std::mutex> hold(shared->lock);
  if (!shared->db || shared->path != path || shared->units != units || !vv_same_file(shared->identity, now)) {
    vx_db* fresh = vv_open_audio(path, units);
    struct stat identity {};
    if (!fresh || fstat(fresh->fd, &identity) != 0) {
      vx_close(fresh);
      return nullptr;
    }
    if (shared->db) shared->given_up.push_back(shared->db);
    shared->db = fresh;
    shared->path = path;
    shared->units = units;
    shared->identity = identity;
  }
  vx_db* own = nullptr;
  vx_share(shared->db, &own);
  return own;
}

}  // namespace

int vv_setup_utterance(VoiceHandle* voice, cst_utterance* utt) {
  feat_copy_into(voice->voice->features, utt->features);
  feat_copy_into(voice->voice->ffunctions, utt->ffunctions);
  if (voice->voice->utt_init) voice->voice->utt_init(utt, voice->voice);
  const v_unit_db* db = static_cast<const v_unit_db*>(vv_feat_userdata(utt->features, "unitdb"));
  if (!db) return 0;
  const char* path = vv_feat_string(utt->features, "voxdb_path", db->name);
  if (!path || !*path) return 0;
  vx_db* opened = vv_audio_for(voice, path, db);
  if (!opened) {
    plat::LogError("voice", "**Error: cannot load data file %s", path);
    return -1;
  }
  feat_set(utt->features, "voxdb", userdata_val(opened));
  return 0;
}

vx_db* vv_utterance_voxdb(cst_utterance* utt) {
  return static_cast<vx_db*>(vv_feat_userdata(utt->features, "voxdb"));
}

const char* vv_feat_string(const cst_features* f, const char* name, const char* def) {
  const cst_val* v = feat_val(f, name);
  return v && CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(v) : def;
}

void* vv_feat_userdata(const cst_features* f, const char* name) {
  const cst_val* v = feat_val(f, name);
  return v && CST_VAL_TYPE(v) == cst_val_type_userdata ? CST_VAL_VOID(v) : nullptr;
}

void vv_release_utterance(cst_utterance* utt) {
  vx_close(vv_utterance_voxdb(utt));
  feat_remove(utt->features, "voxdb");
}

int vv_phone_index(const char* const* names, int count, int sorted, const char* name) {
  if (count <= 0) return -1;
  if (sorted) {
    int low = 0, high = count - 1;
    while (low < high) {
      int probe = (low + high) / 2;
      int order = strcmp(names[probe], name);
      if (order == 0) return probe;
      if (order < 0)
        low = probe + 1;
      else
        high = probe;
    }
    if (strcmp(names[low], name) == 0) return low;
    return count - 1;
  }
  for (int i = 0; i < count; ++i)
    if (strcmp(names[i], name) == 0) return i;
  return count - 1;
}

const char* vv_phone_feature(const cst_phoneset* set, int sorted, const char* phone, const char* feature) {
  int feat = -1;
  for (int i = 0; set->featnames[i]; ++i)
    if (strcmp(set->featnames[i], feature) == 0) {
      feat = i;
      break;
    }
  if (feat < 0) {
    plat::LogError("voice", "phone set %s has no feature %s", set->name, feature);
    return nullptr;
  }
  int index = vv_phone_index(set->phonenames, set->num_phones, sorted, phone);
  if (index < 0) return nullptr;
  const cst_val* value = set->featvals[set->fvtable[index][feat]];
  return value && CST_VAL_TYPE(value) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(value) : nullptr;
}
