// The configuration dialog's logic: its own copy of the channel list and
// the labels, the rows it shows, and the edits (add, delete, change,
// reorder, switch on and off, sort), each handed at once to the store with
// the changed mark, so that the worker drops its pass and reloads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/news/channel.h"

namespace radozo {

struct ConfigRow {
  std::u16string name, language, address;
  bool checked = false;
  bool failed = false;  // shown in red
};

class ConfigModel {
 public:
  // `commit` runs after every change that reaches the store (it wakes the
  // worker); `refresh` asks the worker to fetch one channel.
  ConfigModel(ChannelStore& store, uint16_t language, std::function<void()> commit,
              std::function<void(const std::u16string&)> refresh);

  void Reload();
  const std::vector<FeedChannel>& Channels() const { return channels_; }
  std::vector<ConfigRow> Rows();

  enum class AddResult { kAdded, kEmpty, kDuplicate };
  AddResult Add(const std::u16string& address);
  bool Delete(int row);
  bool Change(int row, const std::u16string& address);
  // The row's new index, or -1 when it cannot move.
  int MoveUp(int row);
  int MoveDown(int row);
  void SetChecked(int row, bool checked);
  // Sorts by column 0 (title), 1 (language) or 2 (address); each call on a
  // column flips its direction, ascending first.
  void SortBy(int column);

 private:
  void Commit();
  int FindByAddress(int row) const;

  ChannelStore& store_;
  uint16_t language_;
  std::function<void()> commit_;
  std::function<void(const std::u16string&)> refresh_;
  std::vector<FeedChannel> channels_;
  bool descending_[3] = {false, false, false};
};

}  // namespace radozo
