// A program folder in a scratch folder, laid out as the staged installation
// is for the modules a program loads: the installation's shared libraries
// (lib*.so beside the programs) linked in, and an empty plugins/ folder. A
// plug-in linked into it finds the libraries through its $ORIGIN/.. as in
// the installation: the dynamic loader takes $ORIGIN from the path a module
// was opened by, not from the file a link names.
#pragma once

#include <filesystem>
#include <string>

namespace plat::test {

inline void MakeProgramFolder(const std::string& program, const std::string& stage) {
  namespace fs = std::filesystem;
  fs::create_directories(program + "/plugins");
  for (const auto& entry : fs::directory_iterator(stage)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so")
      fs::create_symlink(entry.path(), program + "/" + name);
  }
}

}  // namespace plat::test
