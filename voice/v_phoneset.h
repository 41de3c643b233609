/* A CMU Flite phone set built at run time from a table of rows: each phone's
 * name and the value text of each feature. Sets are built once and kept for
 * the life of the process. */
#pragma once

#include <string>
#include <vector>

#include "voice/v_flite.h"

struct vv_phone_row {
  const char* name;
  const char* vals[8];
};

class vv_built_phoneset {
 public:
  /* `rows` sorted byte-wise by name; `featnames` ends with NULL and names
   * eight features. `edit` (may be NULL) may replace a value text. */
  vv_built_phoneset(const char* name, const char* const* featnames, const vv_phone_row* rows, int count,
                    const char* silence,
                    const char* (*edit)(const char* phone, int feature, const char* text) = nullptr);
  ~vv_built_phoneset();
  vv_built_phoneset(const vv_built_phoneset&) = delete;
  vv_built_phoneset& operator=(const vv_built_phoneset&) = delete;

  const cst_phoneset* set() const { return set_; }

 private:
  int value_index(const char* text);

  std::vector<std::string> value_text_;
  std::vector<const cst_val*> values_;
  std::vector<const char*> names_;
  std::vector<std::vector<int>> rows_;
  std::vector<const int*> row_ptrs_;
  cst_phoneset* set_ = nullptr;
};
