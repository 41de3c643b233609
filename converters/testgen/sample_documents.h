// The generated sample documents, by name, with the text a reader must give
// for each (UTF-8, CR LF line ends). Shared by the tests, docgen and the
// peer comparisons.
#pragma once

#include <string>
#include <vector>

namespace convgen {

struct SampleInfo {
  const char* name;
  const char* expected;  // our converter's text; nullptr when it must fail
};

const std::vector<SampleInfo>& SampleDocuments();
// False for an unknown name.
bool SampleDocument(const std::string& name, std::string& bytes);

}  // namespace convgen
