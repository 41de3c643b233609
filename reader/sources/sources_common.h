// Small services the text sources share: the interface language handed to
// modules, and language strings with a built-in fallback.
#pragma once

#include <cstdint>
#include <string>

// The file name ending of the modules the reader loads (converters, plug-ins).
inline constexpr char kModuleExtension[] = ".so";

// The language id of the interface language pack in use (1033 when none is
// loaded), as converter modules and plug-ins receive it.
uint16_t SourcesUiLanguageId();

// Language string `id`, or `fallback` when no pack is loaded or the pack
// lacks it (tests and tools run without packs).
std::u16string SourcesString(int id, const char16_t* fallback);
