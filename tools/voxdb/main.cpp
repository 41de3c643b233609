// voxdb: inspects a voice audio database.
//
//   voxdb check DATABASE [--data MODULE]
//
// decodes every record and checks that the decoded audio repeats with the
// period lengths the record states (within 2 samples). Format 4 databases
// list their records in their index; format 6 records are found through the
// voice data module whose unit database names the file (by default the
// voice_*.so beside the database). Exits 1 when a record fails.
#include <dirent.h>
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/usage.h"
#include "voice/v_voxdb.h"
#include "voice_data.h"

namespace {

struct Record {
  std::string label;
  int32_t offset, length;
};

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The data module's records, when its unit database names the database.
bool RecordsFromModule(const std::string& module, const std::string& db_name, std::vector<Record>& out,
                       void** keep) {
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto* data = static_cast<const v_voice_data*>(dlsym(handle, "voice_lib"));
  if (!data || !data->unit_db || !data->unit_db->name || db_name != data->unit_db->name) {
    dlclose(handle);
    return false;
  }
  const v_unit_db* db = data->unit_db;
  for (intptr_t i = 0; i < db->diphone_count; ++i)
    for (intptr_t c = 0; c < db->diphones[i].count; ++c) {
      const v_unit_candidate& cand = db->diphones[i].candidates[c];
      out.push_back({std::string(db->diphones[i].name) + "#" + std::to_string(c), cand.offset, cand.length});
    }
  *keep = handle;
  return true;
}

// The period that best explains a run of samples: the lag of the highest
// normalised autocorrelation around the stated period.
int EstimatePeriod(const std::vector<int16_t>& s, int stated) {
  int lo = stated / 2 > 8 ? stated / 2 : 8;
  int hi = stated + stated / 2;
  if (hi > static_cast<int>(s.size()) / 2) hi = static_cast<int>(s.size()) / 2;
  int best = -1;
  double best_r = -2;
  for (int lag = lo; lag <= hi; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i + lag < s.size(); ++i) {
      xy += static_cast<double>(s[i]) * s[i + lag];
      xx += static_cast<double>(s[i]) * s[i];
      yy += static_cast<double>(s[i + lag]) * s[i + lag];
    }
    double r = xx > 0 && yy > 0 ? xy / sqrt(xx * yy) : 0;
    if (r > best_r) {
      best_r = r;
      best = lag;
    }
  }
  return best;
}

// Checks the runs of equal periods of one track. Returns false on a mismatch.
// A run much quieter than the loudest is silence (a pause), whose marks state
// no pitch; its edge periods are left out of that judgement because the codec
// smears the neighbouring sound into them.
bool CheckTrack(const v_track* t, std::string& report) {
  struct Run {
    int first, count;
    uint32_t length;
    std::vector<int16_t> samples;
    double inner_rms;
  };
  std::vector<Run> runs;
  double loudest = 0;
  for (int i = 0; i < t->count;) {
    Run run{i, 0, vt_period_length(t, i), {}, 0};
    double energy = 0;
    size_t inner = 0;
    while (i < t->count && vt_period_length(t, i) == run.length) {
      run.samples.insert(run.samples.end(), t->periods[i], t->periods[i] + run.length);
      ++i;
      ++run.count;
    }
    for (int k = 0; k < run.count; ++k) {
      if (run.count >= 3 && (k == 0 || k == run.count - 1)) continue;
      for (uint32_t j = 0; j < run.length; ++j) {
        double v = run.samples[k * run.length + j];
        energy += v * v;
      }
      inner += run.length;
    }
    run.inner_rms = inner ? sqrt(energy / inner) : 0;
    if (run.inner_rms > loudest) loudest = run.inner_rms;
    runs.push_back(std::move(run));
  }
  bool ok = true;
  for (const Run& run : runs) {
    char part[96];
    if (run.inner_rms < 0.1 * loudest || loudest < 1) {
      snprintf(part, sizeof part, " %dx%u silent", run.count, run.length);
    } else if (run.count < 3) {
      snprintf(part, sizeof part, " %dx%u short", run.count, run.length);
    } else {
      int estimate = EstimatePeriod(run.samples, static_cast<int>(run.length));
      bool good = estimate >= 0 && abs(estimate - static_cast<int>(run.length)) <= 2;
      snprintf(part, sizeof part, " %dx%u~%d%s", run.count, run.length, estimate, good ? "" : "!");
      ok = ok && good;
    }
    report += part;
  }
  return ok;
}

int Check(const std::string& path, std::string module) {
  vx_db* db = nullptr;
  int opened = vx_open(path.c_str(), &db);
  if (opened != VX_OK) {
    plat::LogError("voxdb", "cannot open %s (code %d)", path.c_str(), opened);
    return 1;
  }
  printf("%s: format %d, %d Hz, timestamp %u, name \"%s\"\n", path.c_str(), db->format, db->sample_rate,
         db->timestamp, db->name);
  std::vector<Record> records;
  void* keep = nullptr;
  if (db->format == 4) {
    for (int i = 0; i < db->index_count; ++i) records.push_back({"entry " + std::to_string(i), i, 0});
  } else {
    std::string name = db->name[0] ? db->name : BaseName(path);
    bool found = false;
    if (!module.empty()) {
      found = RecordsFromModule(module, name, records, &keep);
    } else if (DIR* dir = opendir(DirName(path).c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string file = entry->d_name;
        if (file.rfind("voice_", 0) != 0 || file.size() < 4 || file.substr(file.size() - 3) != ".so")
          continue;
        if (RecordsFromModule(DirName(path) + "/" + file, name, records, &keep)) {
          module = DirName(path) + "/" + file;
          found = true;
          break;
        }
      }
      closedir(dir);
    }
    if (!found) {
      plat::LogError("voxdb", "no voice data module names %s; give one with --data", name.c_str());
      vx_close(db);
      return 1;
    }
    printf("records from %s\n", module.c_str());
  }
  int failed = 0;
  for (const Record& r : records) {
    v_track* t = db->format == 4 ? vx_read_entry(db, r.offset) : vx_read_record(db, r.offset, r.length);
    std::string report;
    bool ok = t && CheckTrack(t, report);
    printf("%s: %s%s\n", r.label.c_str(), t ? (ok ? "ok" : "MISMATCH") : "UNREADABLE", report.c_str());
    if (!ok) ++failed;
    vt_free(t);
  }
  printf("%zu records, %d failed\n", records.size(), failed);
  vx_close(db);
  if (keep) dlclose(keep);
  return failed ? 1 : 0;
}

constexpr char kUsage[] = "usage: voxdb check DATABASE [--data MODULE]\n";

int Usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  if (argc < 3 || strcmp(argv[1], "check") != 0) return Usage();
  std::string module;
  for (int i = 3; i < argc; ++i) {
    if (!strcmp(argv[i], "--data") && i + 1 < argc)
      module = argv[++i];
    else
      return Usage();
  }
  return Check(argv[2], module);
}
