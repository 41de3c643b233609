/*
 * Keeps the dialog's own list of channels in step with the ChannelStore. Rows turns the list into
 * display rows and saves the names of loaded channels as labels; the edits change the list, and
 * where positions shift also the labels, and end in Commit. Label i belongs to channel i by
 * position alone, so an edit that shifts one list must shift the other.
 */
#include "plugins/news/config_model.h"

#include <algorithm>

#include "platform/text.h"
#include "plugins/news/news_texts.h"

namespace radozo {

ConfigModel::ConfigModel(ChannelStore& store, uint16_t language, std::function<void()> commit,
                         std::function<void(const std::u16string&)> refresh)
    : store_(store), language_(language), commit_(std::move(commit)), refresh_(std::move(refresh)) {
  Reload();
}

void ConfigModel::Reload() { store_.CopyChannels(channels_); }

void ConfigModel::Commit() {
  // The store gets the list first, so that a worker woken by commit_ already finds the new one.
  // commit_ may be empty.
  store_.SetChannels(channels_, true);
  if (commit_) commit_();
}

std::vector<ConfigRow> ConfigModel::Rows() {
  std::vector<ChannelLabel> labels = store_.Labels();
  labels.resize(channels_.size());
  std::vector<ConfigRow> rows;
  bool labelsChanged = false;
  for (size_t i = 0; i < channels_.size(); ++i) {
    const FeedChannel& c = channels_[i];
    ConfigRow row;
    row.address = c.address;
    row.checked = c.state > kStateDisabled;
    // The cases go by precedence: a loaded title wins and refreshes the saved label, then loading,
    // then failure; what remains falls back to its label, its own title and last the no-name text.
    if (c.state == kStateEnabled && c.loaded) {
      row.name = c.title;
      row.language = c.language;
      labels[i] = {c.title, c.language};
      labelsChanged = true;
    } else if (c.state == kStateEnabled && !c.loaded && c.failures == 0) {
      row.name = Text(kStrLoading, language_);
    } else if (c.failures > 0) {
      row.name = Text(kStrLoadError, language_);
      row.failed = true;
    } else if (!labels[i].title.empty()) {
      row.name = labels[i].title;
      row.language = labels[i].language;
    } else if (!c.title.empty()) {
      row.name = c.title;
      row.language = c.language;
    } else {
      row.name = Text(kStrNoName, language_);
    }
    rows.push_back(std::move(row));
  }
  if (labelsChanged) store_.SetLabels(labels);
  return rows;
}

// Looks at no address: it hands back the row itself when it is a valid index, else -1.
int ConfigModel::FindByAddress(int row) const {
  return row >= 0 && size_t(row) < channels_.size() ? row : -1;
}

ConfigModel::AddResult ConfigModel::Add(const std::u16string& address) {
  if (address.empty()) return AddResult::kEmpty;
  for (const FeedChannel& c : channels_)
    if (plat::EqualsNoCaseAscii(c.address, address)) return AddResult::kDuplicate;
  FeedChannel c;
  c.address = address;
  c.addedByHand = true;
  channels_.push_back(c);
  std::vector<ChannelLabel> labels = store_.Labels();
  labels.resize(channels_.size());
  store_.SetLabels(labels);
  Commit();
  return AddResult::kAdded;
}

bool ConfigModel::Delete(int row) {
  const int i = FindByAddress(row);
  if (i < 0) return false;
  channels_.erase(channels_.begin() + i);
  std::vector<ChannelLabel> labels = store_.Labels();
  // The store may hold fewer labels than channels, hence the check; deleting row 1 of a, b, c
  // leaves labels a, c.
  if (size_t(i) < labels.size()) labels.erase(labels.begin() + i);
  labels.resize(channels_.size());
  store_.SetLabels(labels);
  Commit();
  return true;
}

bool ConfigModel::Change(int row, const std::u16string& address) {
  const int i = FindByAddress(row);
  if (i < 0 || address.empty()) return false;
  channels_[size_t(i)].SetAddress(address);
  channels_[size_t(i)].addedByHand = true;
  Commit();
  if (refresh_) refresh_(address);
  return true;
}

int ConfigModel::MoveUp(int row) {
  if (row < 1 || size_t(row) >= channels_.size()) return -1;
  std::swap(channels_[size_t(row)], channels_[size_t(row - 1)]);
  std::vector<ChannelLabel> labels = store_.Labels();
  labels.resize(channels_.size());
  std::swap(labels[size_t(row)], labels[size_t(row - 1)]);
  store_.SetLabels(labels);
  Commit();
  return row - 1;
}

int ConfigModel::MoveDown(int row) {
  if (row < 0 || size_t(row) + 1 >= channels_.size()) return -1;
  // Moving row 1 down is moving row 2 up: the same swap, but MoveUp returns 1, the other channel's
  // place, so row + 1 is returned.
  return MoveUp(row + 1) < 0 ? -1 : row + 1;
}

void ConfigModel::SetChecked(int row, bool checked) {
  if (row < 0 || size_t(row) >= channels_.size()) return;
  FeedChannel& c = channels_[size_t(row)];
  if (checked == (c.state > kStateDisabled)) return;
  if (checked) {
    c.state = kStateEnabled;
  } else {
    c.Reset();
    c.state = kStateDisabled;
  }
  Commit();
  if (checked && refresh_) refresh_(c.address);
}

void ConfigModel::SortBy(int column) {
  if (column < 0 || column > 2) return;
  std::vector<ChannelLabel> labels = store_.Labels();
  labels.resize(channels_.size());
  for (size_t i = 0; i < channels_.size(); ++i) {
    FeedChannel& c = channels_[i];
    // A channel that is off may have its name only in its label; it is copied in so that the sort
    // has a key and the rebuilt labels keep the name.
    if (c.state <= kStateDisabled && c.title.empty() && !labels[i].title.empty()) {
      c.title = labels[i].title;
      c.language = labels[i].language;
    }
  }
  const bool descending = descending_[column];
  descending_[column] = !descending;
  auto key = [column](const FeedChannel& c) -> const std::u16string& {
    return column == 0 ? c.title : column == 1 ? c.language : c.address;
  };
  // Descending swaps the operands instead of reversing the result, so equal keys keep their order
  // either way: sorting by title, then by language leaves titles sorted within a language.
  std::stable_sort(channels_.begin(), channels_.end(), [&](const FeedChannel& a, const FeedChannel& b) {
    return descending ? key(b) < key(a) : key(a) < key(b);
  });
  for (size_t i = 0; i < channels_.size(); ++i) labels[i] = {channels_[i].title, channels_[i].language};
  store_.SetLabels(labels);
  Commit();
}

}  // namespace radozo
