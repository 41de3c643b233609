// Thunar's custom actions file ($XDG_CONFIG_HOME/Thunar/uca.xml), edited as
// text: the actions of ours (known by their unique ids) are replaced, added
// or removed, and every other byte of the file - the user's own actions,
// comments, indentation - stays as it was.
#pragma once

#include <string>
#include <vector>

namespace integr {

struct ThunarAction {
  std::string uniqueId;
  std::string name;
  std::string command;   // as Thunar runs it: a shell-like line with %F
  std::string patterns;  // "*.txt;*.zzq"
};

// Puts `wanted` into `text` (an empty text becomes a new file) and takes out
// every other action whose unique id is one of `ours`. False, with `error`
// set and `text` unchanged, when the text is not an actions file this code
// understands. `actionsLeft` receives the number of actions afterwards.
bool EditThunarActions(std::string& text, const std::vector<ThunarAction>& wanted,
                       const std::vector<std::string>& ours, size_t* actionsLeft, std::string* error);

}  // namespace integr
