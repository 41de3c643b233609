// The text of a mail file (".eml") as the reader reads it aloud: for each
// message its sender and subject, decoded from RFC 2047 encoded words, and
// its plain-text body, decoded from quoted-printable or base64 in its
// charset. A file may hold several messages, each behind a line "From -"
// (the mail add-ins join the selected messages so).
#pragma once

#include <string>
#include <string_view>

// The extension of mail files.
inline constexpr char16_t kMailExtension[] = u"eml";

// Decodes RFC 2047 encoded words ("=?UTF-8?Q?...?=", "=?iso-8859-2?B?...?=")
// in a header value; blanks between two encoded words go. Other text is taken
// as UTF-8, else as the ANSI page.
std::u16string DecodeMailHeader(std::string_view value);

// The text of a whole mail file: per message "From: ...", "Subject: ...", an
// empty line and the body; messages separated by an empty line. Line ends
// are "\n".
std::u16string MailFileText(std::string_view bytes);
