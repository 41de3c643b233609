// The column sort and the lattice searches of the Torvin builds and of the
// English 1.3 build.
#include <algorithm>
#include <utility>

#include "voice/v_select_other.h"
#include "voice/v_steps.h"

namespace {

// Parts of a column at most this much longer than one entry are left to the
// final insertion pass of the sort.
constexpr int kSortSmallPart = 4;

struct vs_node {
  const v_unit_candidate* cand;
  int target;
  uint32_t path;
  int back;   // index into the previous column's nodes
  int index;  // position in the caller's column
};

}  // namespace

void vs_column_sort(std::vector<int>& e, const std::vector<uint32_t>& path) {
  auto before = [&](int a, int b) { return path[e[a]] < path[e[b]]; };
  const int n = static_cast<int>(e.size());
  if (n > kSortSmallPart) {
    std::vector<std::pair<int, int>> stack;
    int lo = 0, hi = n - 1;
    for (;;) {
      int m = lo + (hi - lo) / 2;
      if (before(m, lo)) std::swap(e[m], e[lo]);
      if (before(hi, m)) {
        std::swap(e[hi], e[m]);
        if (before(m, lo)) std::swap(e[m], e[lo]);
      }
      int l = lo + 1, r = hi - 1;
      while (l <= r) {
        while (before(l, m)) ++l;
        while (before(m, r)) --r;
        if (l < r) {
          std::swap(e[l], e[r]);
          // The pivot follows its entry.
          if (m == l)
            m = r;
          else if (m == r)
            m = l;
          ++l;
          --r;
        } else if (l == r) {
          ++l;
          --r;
          break;
        }
      }
      const bool left_big = r - lo > kSortSmallPart, right_big = hi - l > kSortSmallPart;
      if (left_big && right_big) {
        // The larger part waits; the smaller goes on.
        if (r - lo > hi - l) {
          stack.push_back({lo, r});
          lo = l;
        } else {
          stack.push_back({l, hi});
          hi = r;
        }
      } else if (left_big) {
        hi = r;
      } else if (right_big) {
        lo = l;
      } else if (!stack.empty()) {
        lo = stack.back().first;
        hi = stack.back().second;
        stack.pop_back();
      } else {
        break;
      }
    }
  }
  if (n < 2) return;
  // The smallest of the first five goes first; then every entry from the
  // third on moves back past the entries before it that sort after it.
  int smallest = 0;
  for (int i = 1; i < std::min(n, kSortSmallPart + 1); ++i)
    if (before(i, smallest)) smallest = i;
  std::swap(e[0], e[smallest]);
  for (int i = 2; i < n; ++i)
    for (int j = i; j > 0 && before(j, j - 1); --j) std::swap(e[j], e[j - 1]);
}

std::vector<int> vs_other_search(v_costs costs, const std::vector<vs_other_column>& columns,
                                 bool early_stop) {
  std::vector<std::vector<vs_node>> lattice;
  lattice.push_back({{nullptr, 0, 0, -1, -1}});
  for (const vs_other_column& col : columns) {
    std::vector<vs_node> nodes;
    for (size_t i = 0; i < col.entries.size(); ++i)
      nodes.push_back({col.entries[i].candidate, col.entries[i].cost, kUnreached, -1, static_cast<int>(i)});
    lattice.push_back(std::move(nodes));
  }
  lattice.push_back({{nullptr, 0, kUnreached, -1, -1}});

  for (size_t i = 0; i + 1 < lattice.size(); ++i) {
    std::vector<vs_node>& cur = lattice[i];
    std::vector<vs_node>& next = lattice[i + 1];
    // An empty column passes over: its neighbours stay unjoined.
    if (next.empty()) continue;
    if (costs == V_COSTS_TORVIN13) {
      std::stable_sort(cur.begin(), cur.end(),
                       [](const vs_node& a, const vs_node& b) { return a.path < b.path; });
    } else {
      std::vector<int> order(cur.size());
      std::vector<uint32_t> path(cur.size());
      for (size_t j = 0; j < cur.size(); ++j) order[j] = static_cast<int>(j), path[j] = cur[j].path;
      vs_column_sort(order, path);
      std::vector<vs_node> sorted;
      for (int j : order) sorted.push_back(cur[j]);
      cur = std::move(sorted);
    }
    const vs_other_column* col = i >= 1 ? &columns[i - 1] : nullptr;
    const float weight = col ? col->weight : 1.0f;
    if (costs == V_COSTS_TORVIN14) {
      for (vs_node& k : next)
        for (size_t j = 0; j < cur.size(); ++j) {
          if (cur[j].path == kUnreached) break;  // sorted: none after it is reached either
          v_step();
          uint32_t a = vs_add_cost(cur[j].path, k.target);
          if (a >= k.path) {
            if (early_stop) break;  // every later entry's path is at least as long
            continue;
          }
          if (cur[j].cand && k.cand)
            a = vs_add_cost(a, vs_torvin14_join(weight, cur[j].cand->right, k.cand->left,
                                                early_stop ? k.path - a : kUnreached));
          if (a < k.path) {
            k.path = a;
            k.back = static_cast<int>(j);
          }
        }
      continue;
    }
    for (size_t j = 0; j < cur.size(); ++j) {
      if (cur[j].path == kUnreached) continue;
      v_step(next.size());
      for (vs_node& k : next) {
        uint32_t a = vs_add_cost(cur[j].path, k.target);
        if (a >= k.path) continue;
        if (cur[j].cand && k.cand) {
          const v_half_phone* x = cur[j].cand->right;
          const v_half_phone* y = k.cand->left;
          if (costs == V_COSTS_TORVIN13)
            a = vs_add_cost(a, static_cast<int64_t>(vs_torvin13_join(x, y) * static_cast<double>(weight)));
          else if (x != y)  // neighbours in the recordings join at no cost
            a = vs_add_cost(a, vs_sorelle_join(col ? col->fn : VS_E1, x, y, k.path - a));
        }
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
    if (lattice[col].empty()) continue;
    const vs_node& e = lattice[col][back];
    chosen[col - 1] = e.index;
    back = e.back;
  }
  return chosen;
}
