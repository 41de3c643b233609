/*
 * Turns down each request to save speech to a file with a warning in the log, which gives its
 * name, and an information box; text, title and flag go unused.
 */
#include "reader/home/speak_to_file_unavailable.h"

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/prompter.h"
#include "reader/home/home_ids.h"

void CSpeakToFileUnavailable::AddFileTask(const std::u16string& name, const std::u16string&,
                                          const std::u16string&, bool) {
  plat::LogWarning("speak to file", "not available: %s was not saved as speech",
                   plat::U16ToUtf8(name).c_str());
  Prompter().Show(CPrompt::String(home::kStrSpeakToFileUnavailable, plat::MB_OK | plat::MB_ICONINFORMATION));
}
