// Candidates of a unit, the lattice search and the units of a phrase.
#include "voice/v_select.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "voice/v_select_other.h"
#include "voice/v_select_weights.h"
#include "voice/v_steps.h"
#include "voice/v_voice.h"

namespace {

// The first segment of a word (SylStructure: word - syllable - segment),
// as its Segment relation item, or NULL.
cst_item* vs_word_first_segment(const cst_item* word) {
  cst_item* w = item_as(word, "SylStructure");
  for (cst_item* syl = w ? item_daughter(w) : nullptr; syl; syl = item_next(syl))
    if (cst_item* seg = item_daughter(syl)) return item_as(seg, "Segment");
  return nullptr;
}

cst_item* vs_word_last_segment(const cst_item* word) {
  cst_item* w = item_as(word, "SylStructure");
  for (cst_item* syl = w ? item_last_daughter(w) : nullptr; syl; syl = item_prev(syl))
    if (cst_item* seg = item_last_daughter(syl)) return item_as(seg, "Segment");
  return nullptr;
}

}  // namespace

bool vs_half_usable(const v_half_phone* h) { return h && h->phone && h->syl && h->word && h->phrase; }

uint32_t vs_add_cost(uint32_t path, int64_t cost) {
  int64_t sum = static_cast<int64_t>(path) + cost;
  if (sum < 0) return 0;
  if (sum >= static_cast<int64_t>(kUnreached)) return kUnreached - 1;
  return static_cast<uint32_t>(sum);
}

std::vector<vs_scored> vs_prune(std::vector<vs_scored> scored, const vs_target& l, const vs_target& r,
                                vs_optimisation opt, size_t keep) {
  if (scored.size() <= keep) return scored;

  // The threshold is the smallest cost that at least keep candidates reach.
  std::vector<int> costs;
  for (const vs_scored& s : scored) costs.push_back(s.cost);
  std::nth_element(costs.begin(), costs.begin() + (keep - 1), costs.end());
  int threshold = costs[keep - 1];
  std::vector<vs_scored> kept;
  for (const vs_scored& s : scored) {
    const v_phone_context* left = s.candidate->left->phone;
    const v_phone_context* right = s.candidate->right->phone;
    bool within = s.cost <= threshold;
    bool kept_here;
    if (opt == VS_OPT_AGGRESSIVE) {
      kept_here = within || (l.p == vs_s(left->names[1]) && l.pp == vs_s(left->names[0])) ||
                  (r.n == vs_s(right->names[3]) && r.nn == vs_s(right->names[4]));
    } else {
      kept_here = within || l.p == vs_s(left->names[1]) || r.n == vs_s(right->names[3]);
    }
    if (kept_here) kept.push_back(s);
  }
  return kept;
}

std::vector<vs_scored> vs_candidates(const v_diphone_row& row, const vs_target& l, const vs_target& r,
                                     vs_optimisation opt) {
  std::vector<const v_unit_candidate*> taken;
  int count = row.count > 0 && row.candidates ? static_cast<int>(row.count) : 0;
  for (int i = 0; i < count; ++i) {
    const v_unit_candidate* c = &row.candidates[i];
    if (!vs_half_usable(c->left) || !vs_half_usable(c->right)) continue;
    if (r.syl_out >= 2) {
      if (l.vowel() && l.stress != c->left->syl->stress) continue;
      if (r.vowel() && r.stress != c->right->syl->stress) continue;
    }
    taken.push_back(c);
  }
  if (taken.empty())
    for (int i = 0; i < count; ++i)
      if (vs_half_usable(row.candidates[i].left) && vs_half_usable(row.candidates[i].right))
        taken.push_back(&row.candidates[i]);

  std::vector<vs_scored> scored;
  scored.reserve(taken.size());
  for (const v_unit_candidate* c : taken) {
    float wl = 0, wr = 0;
    vs_target_weights(l, r, c->left, &wl, &wr);
    double cost = vs_target_distance(c->left, l) * static_cast<double>(wl) +
                  vs_target_distance(c->right, r) * static_cast<double>(wr);
    scored.push_back({c, static_cast<int>(cost)});
  }
  return vs_prune(std::move(scored), l, r, opt, kVsPruneAbove);
}

std::vector<int> vs_search(const std::vector<vs_column>& columns) {
  // Lattice columns: start, the given ones, end. Each vs_entry keeps its path
  // cost and the vs_entry it came from; entries are visited in path order.
  struct vs_entry {
    const v_unit_candidate* cand;
    int target;
    uint32_t path;
    int back;   // index into the previous column's entries
    int index;  // position in the caller's column
  };
  std::vector<std::vector<vs_entry>> lattice;
  lattice.push_back({{nullptr, 0, 0, -1, -1}});
  for (const vs_column& col : columns) {
    std::vector<vs_entry> es;
    for (size_t i = 0; i < col.entries.size(); ++i)
      es.push_back({col.entries[i].candidate, col.entries[i].cost, kUnreached, -1, static_cast<int>(i)});
    lattice.push_back(std::move(es));
  }
  lattice.push_back({{nullptr, 0, kUnreached, -1, -1}});

  for (size_t i = 0; i + 1 < lattice.size(); ++i) {
    std::vector<vs_entry>& cur = lattice[i];
    // Sorting moves entries: back pointers of the next column are set
    // after this sort, so they index the sorted order.
    std::stable_sort(cur.begin(), cur.end(),
                     [](const vs_entry& a, const vs_entry& b) { return a.path < b.path; });
    std::vector<vs_entry>& next = lattice[i + 1];
    vs_join_fn join = i >= 1 ? columns[i - 1].join : VS_J1;
    for (size_t j = 0; j < cur.size(); ++j) {
      if (cur[j].path == kUnreached) continue;
      v_step(next.size());
      for (vs_entry& k : next) {
        uint32_t a = vs_add_cost(cur[j].path, k.target);
        if (a >= k.path) continue;
        if (cur[j].cand && k.cand) a = vs_add_cost(a, vs_join_cost(join, cur[j].cand->right, k.cand->left));
        if (a < k.path) {
          k.path = a;
          k.back = static_cast<int>(j);
        }
      }
    }
  }

  std::vector<int> chosen(columns.size(), -1);
  int back = lattice.back()[0].back;
  for (size_t col = columns.size(); col >= 1 && back >= 0; --col) {
    const vs_entry& e = lattice[col][back];
    chosen[col - 1] = e.index;
    back = e.back;
  }
  return chosen;
}

vs_row_index::vs_row_index(const v_unit_db* unit_db) : db(unit_db) {
  int count = db && db->diphones ? static_cast<int>(db->diphone_count) : 0;
  rows.reserve(count);
  for (int i = 0; i < count; ++i)
    if (db->diphones[i].name) rows.emplace(db->diphones[i].name, i);  // the first equal name stays
}

vs_selector::vs_selector(const v_unit_db* db, vs_optimisation opt, v_costs costs, const vs_row_index* rows)
    : db_(db),
      opt_(opt),
      costs_(costs),
      own_rows_(rows && rows->db == db ? nullptr : new vs_row_index(db)),
      rows_(own_rows_ ? own_rows_.get() : rows) {}

int vs_selector::row_of(const std::string& name) const {
  auto it = rows_->rows.find(name);
  return it == rows_->rows.end() ? -1 : it->second;
}

size_t vs_selector::select_phrase(const cst_item* phrase, std::vector<vs_unit>& units) const {
  // A phrase's first or last word may have no segments (a word of
  // punctuation): the nearest word inside the phrase that has them serves.
  cst_item* first = nullptr;
  cst_item* last = nullptr;
  for (cst_item* w = item_daughter(phrase); w && !first; w = item_next(w)) first = vs_word_first_segment(w);
  for (cst_item* w = item_last_daughter(phrase); w && !last; w = item_prev(w)) last = vs_word_last_segment(w);
  if (!first || !last) return 0;
  cst_item* from = item_prev(first) ? item_prev(first) : first;
  cst_item* to = item_next(last) ? item_next(last) : last;

  // Targets, and the names of the units, are read through one cache for
  // the phrase.
  vs_target_cache cache;
  size_t start = units.size();
  for (cst_item* s = from; s && s != to; s = item_next(s)) {
    vs_unit u;
    u.s1 = s;
    u.s2 = item_next(s);
    char name[10];
    snprintf(name, sizeof name, "%s-%s", vs_feature_string(u.s1, "name", &cache),
             vs_feature_string(u.s2, "name", &cache));
    u.name = name;
    u.row = row_of(u.name);
    units.push_back(u);
  }

  // Columns for the units that have a row, the join of each chosen by the
  // phone where it meets the next diphone.
  // Each segment's targets are read once: it is the right half of one unit
  // and the left half of the next.
  std::vector<vs_target> targets(units.size() - start + 1);
  std::vector<bool> known(targets.size(), false);
  auto target = [&](size_t k, const cst_item* s) -> const vs_target& {
    if (!known[k]) {
      targets[k] = vs_target_of(s, &cache);
      known[k] = true;
    }
    return targets[k];
  };
  std::vector<size_t> owners;
  if (costs_ != V_COSTS_LIRAE) {
    // The other builds' candidates, joins and search.
    cst_utterance* utt = item_utt(phrase);
    const cst_val* set_val = utt ? feat_val(utt->features, "phoneset") : nullptr;
    const cst_phoneset* set =
        set_val && !cst_val_consp(set_val) && CST_VAL_TYPE(set_val) == cst_val_type_phoneset
            ? static_cast<const cst_phoneset*>(CST_VAL_VOID(set_val))
            : nullptr;
    std::vector<vs_other_column> columns;
    for (size_t i = start; i < units.size(); ++i) {
      vs_unit& u = units[i];
      if (u.row < 0) continue;
      const vs_target& l = target(i - start, u.s1);
      const vs_target& r = target(i - start + 1, u.s2);
      vs_other_column col;
      col.entries = vs_other_candidates(costs_, db_->diphones[u.row], l, r, opt_);
      if (col.entries.empty()) continue;
      if (costs_ == V_COSTS_TORVIN13) {
        // From the phone of the right half of the first candidate kept.
        const char* phone = col.entries[0].candidate->right->phone->names[2];
        const char* vc = set && phone ? vv_phone_feature(set, 1, phone, "vc") : nullptr;
        const char* cvox = set && phone ? vv_phone_feature(set, 1, phone, "cvox") : nullptr;
        col.weight = vs_torvin13_join_weight(phone, vc && !strcmp(vc, "+"), cvox);
      } else if (costs_ == V_COSTS_TORVIN14) {
        col.weight = vs_torvin14_join_weight(r);
      } else {
        col.fn = vs_sorelle_join_function(r);
      }
      columns.push_back(std::move(col));
      owners.push_back(i);
    }
    std::vector<int> chosen = vs_other_search(costs_, columns);
    for (size_t c = 0; c < columns.size(); ++c)
      if (chosen[c] >= 0) units[owners[c]].diphone = columns[c].entries[chosen[c]].candidate;
    return units.size() - start;
  }
  std::vector<vs_column> columns;
  for (size_t i = start; i < units.size(); ++i) {
    vs_unit& u = units[i];
    if (u.row < 0) continue;
    const vs_target& l = target(i - start, u.s1);
    const vs_target& r = target(i - start + 1, u.s2);
    vs_column col;
    col.entries = vs_candidates(db_->diphones[u.row], l, r, opt_);
    col.join = vs_join_function(r);
    // A row without a usable candidate gives no audio, like a missing row,
    // rather than a column no path can cross.
    if (col.entries.empty()) continue;
    columns.push_back(std::move(col));
    owners.push_back(i);
  }
  std::vector<int> chosen = vs_search(columns);
  for (size_t c = 0; c < columns.size(); ++c)
    if (chosen[c] >= 0) units[owners[c]].diphone = columns[c].entries[chosen[c]].candidate;
  return units.size() - start;
}
