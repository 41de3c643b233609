/* Feature paths and trees read the way Flite's ffeature and cart_interpret
 * read them, with each path parsed, and its feature function found, once
 * rather than at every question. The front ends' duration trees ask a dozen
 * paths of every segment; Flite reads each path's text again and looks its
 * function up by name in the utterance's table at every node, and keeps the
 * answers of a segment in a feature set made for it. */
#pragma once

#include <stdint.h>

#include <vector>

#include "voice/v_flite.h"

extern "C" {
#include <flite/cst_cart.h>
}

/* The longest path read (Flite reads no more of one) and the most moves. */
enum { VF_MAX_PATH = 199, VF_MAX_MOVES = 100 };

/* A feature path ("p.R:SylStructure.parent.stress"): moves from an item,
 * then a name, which is the utterance's feature function of that name, else
 * the item's own feature of it. */
struct vf_path {
  char text[VF_MAX_PATH + 1]; /* the path's tokens, each ended by a NUL */
  uint8_t moves[VF_MAX_MOVES];
  uint8_t relations[VF_MAX_MOVES]; /* where an "R" move's relation begins */
  uint8_t count;                   /* moves */
  uint8_t name;                    /* where the name begins */
};

/* Parses `path`; false for a path with a move ffeature does not know (read
 * such a path with ffeature itself). */
bool vf_parse(const char* path, vf_path* out);
/* The item the moves lead to from `item`, or NULL where one leads nowhere. */
const cst_item* vf_walk(const cst_item* item, const vf_path& path);
inline const char* vf_name(const vf_path& path) { return path.text + path.name; }

/* A tree (cst_cart) read as cart_interpret reads it, for the items of one
 * utterance: from the first node, each node asks its path's value of the
 * item (a path asked once per item, later nodes reuse its value) and goes to
 * the next node when the value is the node's (IS), less or greater than it,
 * one of its list (IN) or matches its pattern (MATCHES), else to the node's
 * "no" node; a leaf's value is the answer. A path's value is the default "0"
 * where the path leads nowhere or the item lacks the feature. The values
 * taken are referenced and released as cart_interpret's feature set does.
 * The tree's paths are parsed when first asked; the functions they name are
 * found again only when an item's utterance has another function table. */
class vf_tree_reader {
 public:
  explicit vf_tree_reader(const cst_cart* tree);
  vf_tree_reader(const vf_tree_reader&) = delete;
  vf_tree_reader& operator=(const vf_tree_reader&) = delete;

  const cst_val* interpret(cst_item* item);

  /* Paths parsed and feature functions looked up by name so far (for the
   * tests: once per path of the tree, not once per item). */
  uint64_t paths_parsed() const { return paths_parsed_; }
  uint64_t function_lookups() const { return function_lookups_; }

 private:
  struct question {
    const char* source = nullptr; /* the tree's text of the path */
    vf_path path;
    bool parsed = false; /* else ffeature reads it */
    bool looked_up = false;
    const cst_features* functions_of = nullptr;
    const cst_val* function = nullptr;
  };

  int slot_of(int feat);
  const cst_val* value_of(question& q, const cst_item* item);
  void release();

  const cst_cart* tree_;
  std::vector<int16_t> slot_of_feat_;  /* by the nodes' feature index; -1: not yet met */
  std::vector<question> questions_;    /* one per distinct path */
  std::vector<const cst_val*> values_; /* the current item's answers, by question */
  std::vector<uint32_t> asked_;        /* the item each answer is of */
  std::vector<const cst_val*> taken_;  /* answers referenced for the current item */
  uint32_t item_number_ = 0;
  uint64_t paths_parsed_ = 0, function_lookups_ = 0;
};
