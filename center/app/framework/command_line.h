// Command lines as one text, as the control center hands them between
// instances: arguments are split and quoted by the rules of the system's
// command lines (space and tab separate outside double quotes; 2n
// backslashes before a quote give n and the quote opens or closes; 2n+1
// give n and a literal quote; "" inside quotes is a literal quote).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace center {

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

}  // namespace center
