// Linked into the test programs labelled locale (LECTAVO_LOCALE_TESTS, cmake/Lectavo.cmake): each
// takes the C library's locale from its environment before its first test, as every program of the
// suite with windows does (Qt's application object sets it), so that under
// LANG=LC_ALL=pl_PL.UTF-8 the code under test prints and reads numbers as it does on a Polish
// user's machine, with a comma for a decimal point. Under C or C.UTF-8 nothing changes.
#include <clocale>

namespace {

[[maybe_unused]] const bool user_locale_taken_from_the_environment = std::setlocale(LC_ALL, "") != nullptr;

}  // namespace
