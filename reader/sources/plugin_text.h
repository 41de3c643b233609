// A plug-in's text setting read through the host's callback, as every
// plug-in of the suite reads one (include/plugin.h, code 15): the size first,
// then the text into a buffer of that size. The host writes no more than the
// size it answered; a text that grew between the two calls comes back cut with
// an answer larger than the buffer, and is asked for again.
#pragma once

#include <string>

#include "plugin.h"

// Tries before a text that keeps growing under the reader is read as missing.
constexpr int kPluginTextAttempts = 8;

// `command` is the plug-in's call of pluginCommandW with its own id:
// int(int code, void* argument1, void* argument2). False when the setting is
// missing (or kept growing).
template <typename Command>
bool ReadPluginText(Command&& command, const char16_t* key, std::u16string* value) {
  void* k = const_cast<char16_t*>(key);
  for (int attempt = 0; attempt < kPluginTextAttempts; ++attempt) {
    const int size = command(PLUGIN_CMD_GET_STRING, k, nullptr);
    if (size <= 0) return false;
    std::u16string buffer(size_t(size), u'\0');
    const int read = command(PLUGIN_CMD_GET_STRING, k, buffer.data());
    if (read <= 0) return false;
    if (read <= size) {
      buffer.resize(size_t(read - 1));
      *value = std::move(buffer);
      return true;
    }
  }
  return false;
}
