// Command lines as one text, as the control center hands them between
// instances: arguments are split and quoted by the rules of the system's
// command lines (space and tab separate outside double quotes; 2n
// backslashes before a quote give n and the quote opens or closes; 2n+1
// give n and a literal quote; "" inside quotes is a literal quote).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace center {

class ObjectNode;

// The longest command line taken: what the system's command lines can hold.
inline constexpr size_t kMaxCommandLineLength = 32767;

// The arguments of a command line, the program path first. Nullopt for a
// text longer than kMaxCommandLineLength or with a quote left open;
// `openArgument` then receives the index of the argument where that quote
// opened (-1 for a text that is too long).
std::optional<std::vector<std::u16string>> SplitCommandLine(std::u16string_view text,
                                                            int* openArgument = nullptr);

// One argument quoted so that SplitCommandLine gives it back as it is.
std::u16string QuoteArgument(std::u16string_view argument);
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

// The running process's own command line: its arguments joined.
std::u16string GetProcessCommandLine();

// ---- The command-line node -------------------------------------------------
//
// Options such as action=check-updates, --baloon-title:Hello, /quiet become
// the string properties of a node named "CommandLine", read with the same
// cursor as XML documents. Names are lower-cased, values keep their case; of
// two options with one name the first stays.

inline constexpr const char* kParameterNameInvalid = "ParameterNameInvalid";
inline constexpr const char* kParameterValueInvalid = "ParameterValueInvalid";
// A quote left open, or a text longer than a command line can be.
inline constexpr const char* kCommandLineInvalid = "CommandLineInvalid";

struct ParseCommandLineResult {
  bool success = false;
  std::string errorCode;    // empty on success
  std::u16string argument;  // the offending argument, trimmed
  int index = -1;           // its index, the program path being 0; -1 on success
};

// The node, or null when an argument does not parse; `result`, when given,
// receives a new record in every case. Bad input is a result, never thrown.
std::shared_ptr<ObjectNode> ParseCommandLine(std::u16string_view text,
                                             std::shared_ptr<ParseCommandLineResult>* result = nullptr);
// The process's own command line.
std::shared_ptr<ObjectNode> ParseCommandLine(std::shared_ptr<ParseCommandLineResult>* result = nullptr);

// The first option of `text` whose stored name is `name`, as the user typed
// it: prefix and name in their own case, without the value ("-U" for the
// stored name "u", "--Baloon-Icon" of --Baloon-Icon=x). Empty when none.
std::u16string OptionAsTyped(std::u16string_view text, const std::u16string& name);

}  // namespace center
