// Thunar's custom actions file ($XDG_CONFIG_HOME/Thunar/uca.xml), edited as
// text: the actions of ours (known by their unique ids and commands) are
// replaced, added or removed, and every other byte of the file - the user's own actions,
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

// How an action of ours is known: its unique id, and a command that ends
// as the commands we write for that id do (whatever program they start).
// An action of the user's that carries such an id is theirs all the same.
struct OwnThunarAction {
  std::string uniqueId;
  std::string commandEnd;
};

// Puts `wanted` into `text` (an empty text becomes a new file) and takes out
// every other action of `ours`. An action that is not ours keeps its place
// and its bytes, even with the unique id of a wanted one: that one is then
// not written, and its id goes into `taken`. False, with `error` set and
// `text` unchanged, when the text is not an actions file this code
// understands. `actionsLeft` receives the number of actions afterwards.
bool EditThunarActions(std::string& text, const std::vector<ThunarAction>& wanted,
                       const std::vector<OwnThunarAction>& ours, size_t* actionsLeft,
                       std::vector<std::string>* taken, std::string* error);

}  // namespace integr
