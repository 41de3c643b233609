#include "voice/v_phoneset.h"

vv_built_phoneset::vv_built_phoneset(const char* name, const char* const* featnames, const vv_phone_row* rows,
                                     int count, const char* silence,
                                     const char* (*edit)(const char*, int, const char*)) {
  for (int r = 0; r < count; ++r) {
    names_.push_back(rows[r].name);
    std::vector<int> indexes(8);
    for (int f = 0; f < 8; ++f) {
      const char* text = rows[r].vals[f];
      if (edit) text = edit(rows[r].name, f, text);
      indexes[f] = value_index(text);
    }
    rows_.push_back(indexes);
  }
  names_.push_back(nullptr);
  for (auto& r : rows_) row_ptrs_.push_back(r.data());
  row_ptrs_.push_back(nullptr);
  values_.push_back(nullptr);
  set_ =
      new cst_phoneset{name, featnames, values_.data(), names_.data(), silence, count, row_ptrs_.data(), 0};
}

vv_built_phoneset::~vv_built_phoneset() {
  for (const cst_val* v : values_)
    if (v) delete_val(const_cast<cst_val*>(v));
  delete set_;
}

int vv_built_phoneset::value_index(const char* text) {
  for (size_t i = 0; i < value_text_.size(); ++i)
    if (value_text_[i] == text) return static_cast<int>(i);
  value_text_.push_back(text);
  // A reference of its own: Flite's tree evaluation takes and gives back
  // one for every value it asks for, which would free a value made with none.
  values_.push_back(val_inc_refcount(string_val(text)));
  return static_cast<int>(value_text_.size() - 1);
}
