#include "voice/v_feature.h"

#include <string.h>

#include <algorithm>

extern "C" {
#include <flite/cst_regex.h>
}

#include "voice/v_steps.h"

namespace {

enum vf_move : uint8_t {
  VF_NEXT,
  VF_PREV,
  VF_NEXT2,
  VF_PREV2,
  VF_PARENT,
  VF_DAUGHTER,
  VF_LAST_DAUGHTER,
  VF_FIRST,
  VF_LAST,
  VF_AS, /* the item in another relation */
};

// The move a token names; false for a token ffeature does not know. Paths
// are parsed for every target feature read, so the names are told apart by
// their first letters.
bool vf_named(vf_move* move, vf_move named) {
  *move = named;
  return true;
}

bool vf_move_of(const char* tk, vf_move* move) {
  switch (tk[0]) {
    case 'n':
      if (!tk[1]) return vf_named(move, VF_NEXT);
      if (tk[1] == 'n' && !tk[2]) return vf_named(move, VF_NEXT2);
      return false;
    case 'p':
      if (!tk[1]) return vf_named(move, VF_PREV);
      if (tk[1] == 'p' && !tk[2]) return vf_named(move, VF_PREV2);
      if (!strcmp(tk, "parent")) return vf_named(move, VF_PARENT);
      return false;
    case 'd':
      if (!strcmp(tk, "daughter") || !strcmp(tk, "daughter1")) return vf_named(move, VF_DAUGHTER);
      if (!strcmp(tk, "daughtern")) return vf_named(move, VF_LAST_DAUGHTER);
      return false;
    case 'f':
      if (!strcmp(tk, "first")) return vf_named(move, VF_FIRST);
      return false;
    case 'l':
      if (!strcmp(tk, "last")) return vf_named(move, VF_LAST);
      return false;
    case 'R':
      if (!tk[1]) return vf_named(move, VF_AS);
      return false;
    default:
      return false;
  }
}

// The value of a path that leads nowhere or to no feature, as ffeature's:
// a constant that taking and giving back a reference leaves alone.
DEF_STATIC_CONST_VAL_STRING(vf_default_value, "0");

}  // namespace

bool vf_parse(const char* path, vf_path* out) {
  // The tokens: the text between the dots and colons, each ended by a NUL.
  uint8_t starts[VF_MAX_PATH + 1];
  size_t tokens = 0;
  starts[tokens++] = 0;
  size_t length = 0;
  for (; length < VF_MAX_PATH && path[length]; ++length) {
    const char c = path[length];
    if (c == '.' || c == ':') {
      out->text[length] = '\0';
      starts[tokens++] = static_cast<uint8_t>(length + 1);
    } else {
      out->text[length] = c;
    }
  }
  out->text[length] = '\0';
  // Every token but the last is a move; "R" takes the next as its relation.
  out->count = 0;
  size_t j = 0;
  for (; j + 1 < tokens; ++j) {
    if (out->count == VF_MAX_MOVES) return false;
    vf_move move;
    if (!vf_move_of(out->text + starts[j], &move)) return false;
    if (move == VF_AS) {
      // A relation must be followed by a name.
      if (j + 2 >= tokens) return false;
      out->relations[out->count] = starts[++j];
    }
    out->moves[out->count++] = move;
  }
  out->name = starts[j];
  return true;
}

const cst_item* vf_walk(const cst_item* item, const vf_path& path) {
  const cst_item* at = item;
  for (uint8_t i = 0; at && i < path.count; ++i) {
    v_step();
    switch (path.moves[i]) {
      case VF_NEXT:
        at = item_next(at);
        break;
      case VF_PREV:
        at = item_prev(at);
        break;
      case VF_NEXT2:
        at = item_next(at) ? item_next(item_next(at)) : nullptr;
        break;
      case VF_PREV2:
        at = item_prev(at) ? item_prev(item_prev(at)) : nullptr;
        break;
      case VF_PARENT:
        at = item_parent(at);
        break;
      case VF_DAUGHTER:
        at = item_daughter(at);
        break;
      case VF_LAST_DAUGHTER:
        at = item_last_daughter(at);
        break;
      case VF_FIRST:
        at = item_first(at);
        break;
      case VF_LAST:
        at = item_last(at);
        break;
      default:
        at = item_as(at, path.text + path.relations[i]);
        break;
    }
  }
  return at;
}

vf_tree_reader::vf_tree_reader(const cst_cart* tree) : tree_(tree), slot_of_feat_(256, -1) {}

int vf_tree_reader::slot_of(int feat) {
  int16_t& slot = slot_of_feat_[feat];
  if (slot >= 0) return slot;
  // The answers are kept by path, as cart_interpret keeps them by name: two
  // features of the tree with the same path share one.
  const char* source = tree_->feat_table[feat];
  for (size_t i = 0; i < questions_.size(); ++i)
    if (!strcmp(questions_[i].source, source)) return slot = static_cast<int16_t>(i);
  questions_.emplace_back();
  question& q = questions_.back();
  q.source = source;
  q.parsed = vf_parse(source, &q.path);
  ++paths_parsed_;
  values_.push_back(nullptr);
  asked_.push_back(0);
  return slot = static_cast<int16_t>(questions_.size() - 1);
}

const cst_val* vf_tree_reader::value_of(question& q, const cst_item* item) {
  if (!q.parsed) return ffeature(item, q.source);
  const cst_item* at = vf_walk(item, q.path);
  if (!at) return &vf_default_value;
  const cst_utterance* utt = item_utt(at);
  const cst_features* functions = utt ? utt->ffunctions : nullptr;
  if (!q.looked_up || q.functions_of != functions) {
    q.function = functions ? feat_val(functions, vf_name(q.path)) : nullptr;
    q.functions_of = functions;
    q.looked_up = true;
    ++function_lookups_;
  }
  const cst_val* v = q.function ? (*val_ffunc(q.function))(at) : item_feat(at, vf_name(q.path));
  return v ? v : &vf_default_value;
}

void vf_tree_reader::release() {
  for (auto v = taken_.rbegin(); v != taken_.rend(); ++v) delete_val(const_cast<cst_val*>(*v));
  taken_.clear();
}

const cst_val* vf_tree_reader::interpret(cst_item* item) {
  if (++item_number_ == 0) {
    std::fill(asked_.begin(), asked_.end(), 0u);
    item_number_ = 1;
  }
  const cst_cart_node* nodes = tree_->rule_table;
  int node = 0;
  while (nodes[node].op != CST_CART_OP_LEAF) {
    v_step();
    const cst_cart_node& n = nodes[node];
    const int slot = slot_of(n.feat);
    const cst_val* v = values_[slot];
    if (asked_[slot] != item_number_) {
      v = value_of(questions_[slot], item);
      // A path ffeature cannot read gives no value; it is asked again.
      if (v) {
        values_[slot] = v;
        asked_[slot] = item_number_;
        taken_.push_back(val_inc_refcount(v));
      }
    }
    bool yes;
    switch (n.op) {
      case CST_CART_OP_IS:
        yes = val_equal(v, n.val);
        break;
      case CST_CART_OP_LESS:
        yes = val_less(v, n.val);
        break;
      case CST_CART_OP_GREATER:
        yes = val_greater(v, n.val);
        break;
      case CST_CART_OP_IN:
        yes = val_member(v, n.val);
        break;
      case CST_CART_OP_MATCHES:
        yes = cst_regex_match(cst_regex_table[val_int(n.val)], val_string(v));
        break;
      default:
        // An operator cart_interpret does not know either: it reports it.
        release();
        return cart_interpret(item, tree_);
    }
    node = yes ? node + 1 : n.no_node;
  }
  release();
  return nodes[node].val;
}
