/*
 * Reads features by looking the value up, checking its type and only then unpacking it, so an
 * absent or unsuitable value gives the caller's default. The returned strings point into the
 * stored value and are not copies.
 */
#include "voice/polish/pl_feat.h"

#include <stdlib.h>

int pl_feat_int(const cst_features* f, const char* name, int def) {
  const cst_val* v = f ? feat_val(f, name) : nullptr;
  // A list cell has no type tag of its own, so lists are turned away before the type is read.
  if (!v || cst_val_consp(v)) return def;
  switch (CST_VAL_TYPE(v)) {
    case CST_VAL_TYPE_INT:
      return CST_VAL_INT(v);
    case CST_VAL_TYPE_FLOAT:
      return static_cast<int>(CST_VAL_FLOAT(v));
    case CST_VAL_TYPE_STRING:
      // Text that does not start with a number gives 0 here, not `def`.
      return atoi(CST_VAL_STRING(v));
    default:
      return def;
  }
}

float pl_feat_float(const cst_features* f, const char* name, float def) {
  const cst_val* v = f ? feat_val(f, name) : nullptr;
  if (!v || cst_val_consp(v)) return def;
  switch (CST_VAL_TYPE(v)) {
    case CST_VAL_TYPE_INT:
      return static_cast<float>(CST_VAL_INT(v));
    case CST_VAL_TYPE_FLOAT:
      return static_cast<float>(CST_VAL_FLOAT(v));
    // Unlike pl_feat_int, a string is not parsed: "1.5" gives `def`.
    default:
      return def;
  }
}

const char* pl_feat_string(const cst_features* f, const char* name, const char* def) {
  const cst_val* v = f ? feat_val(f, name) : nullptr;
  if (!v || cst_val_consp(v) || CST_VAL_TYPE(v) != CST_VAL_TYPE_STRING || !CST_VAL_STRING(v)) return def;
  return CST_VAL_STRING(v);
}

const char* pl_item_string(const cst_item* item, const char* name, const char* def) {
  if (!item) return def;
  const cst_val* v = item_feat(item, name);
  if (!v || cst_val_consp(v) || CST_VAL_TYPE(v) != CST_VAL_TYPE_STRING || !CST_VAL_STRING(v)) return def;
  return CST_VAL_STRING(v);
}

cst_relation* pl_relation(cst_utterance* utt, const char* name) {
  return utt && utt_relation_present(utt, name) ? utt_relation(utt, name) : nullptr;
}
