// docgen <kind> <output>: writes one of the generated test documents, for
// fixtures and for feeding other readers by hand. Kinds: simple, polish,
// pieces, fields, table, lastcell, sectionend, textbox, longpara, property,
// write, word2, workbook, encrypted, random, cutheader.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "converters/testgen/compound_builder.h"
#include "converters/testgen/sample_documents.h"
#include "platform/usage.h"

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: docgen <kind> <output>\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string bytes;
  if (!convgen::SampleDocument(argv[1], bytes)) {
    std::fprintf(stderr, "docgen: unknown kind %s\n", argv[1]);
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "docgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
