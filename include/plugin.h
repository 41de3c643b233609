/* The plug-in interface: the calling contract between the reader (the host)
 * and its plug-in modules ("plugins/<name>.so"). A plug-in exports one entry
 * point that the host calls with events, and three pointer variables into
 * which the host writes its callbacks before the plug-in starts. Everything
 * a plug-in does in the reader (menu actions with keys, speech, settings
 * kept in the reader's configuration, popups, timers, the interface
 * language, quiet mode) goes through those callbacks.
 *
 * Plain C with C linkage, so that any module and any host meet over it;
 * nothing throws across it: results are integers (1 or a size for success,
 * 0 for nothing done, negative codes for refusals). Integers are 32-bit.
 * Wide text is UTF-16 (char16_t); the ANSI set carries text in the system's
 * ANSI code page.
 *
 * Order of calls for one plug-in:
 * 1. The host loads the module and resolves pluginMain, getInfoW and
 *    getInfo; without pluginMain, or without both info functions, the module
 *    is unloaded and ignored.
 * 2. It calls the info function once with the interface language and keeps
 *    a copy of the icon.
 * 3. To start the plug-in it writes its callbacks into the data exports
 *    (the wide set when getInfoW exists, else the ANSI set), then runs the
 *    plug-in's own thread, whose hidden host window delivers PLUGIN_INIT.
 * 4. Every later event reaches pluginMain on that thread, one at a time.
 * 5. To stop it, the host sends PLUGIN_DESTROY and ends the thread.
 * The callbacks may be called from any thread of the plug-in, also several
 * at once; the host serialises them.
 */
#ifndef LECTAVO_PLUGIN_H
#define LECTAVO_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#else
#include <stdbool.h>
#include <stddef.h>
#include <uchar.h>
#endif

/* ---- Information ---------------------------------------------------------- */

/* A picture of the plug-in: PNG bytes owned by the plug-in. */
typedef struct PluginIcon {
  const unsigned char* png;
  uint32_t size;
} PluginIcon;

/* The record getInfoW returns. The record and its texts are static data of
 * the plug-in, valid while the module is loaded; a null field is absent.
 * name: "#category#caption" or just "caption"; '&' in the caption marks the
 * letter the menu underlines. The category "integration" marks an
 * integration plug-in, which cannot register menu actions. */
typedef struct PluginInfoW {
  const char16_t* name;
  const char16_t* description;
  const char16_t* vendor;
  const char16_t* version;
  const PluginIcon* icon;
} PluginInfoW;

/* The same with ANSI text. */
typedef struct PluginInfoA {
  const char* name;
  const char* description;
  const char* vendor;
  const char* version;
  const PluginIcon* icon;
} PluginInfoA;

/* The key of an action; virtualKey is a Windows virtual-key code ('A' is
 * 0x41, F1 is 0x70 ...). */
typedef struct PluginHotKey {
  int32_t virtualKey;
  bool shift;
  bool ctrl;
  bool alt;
} PluginHotKey;

/* ---- Events: pluginMain(pluginId, param, event) ---------------------------
 * pluginId: the number the host gave the plug-in (10, 11, ... in the order
 * the host found the modules; it stays for the life of the process).
 * param: a handle of the plug-in's hidden host window, or for PLUGIN_CONFIG
 * the window to use as the parent of a settings dialog.
 * Events share one space per plug-in: the host's 0, 3 and 4, the plug-in's
 * action ids and popup click and close ids (10 or more) and its timer ids. */
enum {
  PLUGIN_DESTROY = 0, /* the plug-in is stopped; the last event */
  PLUGIN_CONFIG = 3,  /* the user asks for the plug-in's settings */
  PLUGIN_INIT = 4,    /* the first event, on the plug-in's own thread */
  PLUGIN_FIRST_ACTION_ID = 10
};

/* ---- Callbacks -------------------------------------------------------------- */

/* registerActionW(pluginId, caption, actionId, hotKey): adds (caption not
 * null) or removes (caption null) a menu action; hotKey may be null.
 * Action 3 is the settings entry. */
enum {
  REGISTER_ACTION_DONE = 1,      /* added, or removed */
  REGISTER_ACTION_NOTHING = 0,   /* unknown plug-in, integration plug-in, nothing to remove */
  REGISTER_ACTION_REFUSED = -1,  /* id below 10 and not 3, already registered, settings entry twice */
  REGISTER_ACTION_KEY_TAKEN = -2 /* the key is taken (reader, another action, Ctrl+A/C/V/X/Y/Z) */
};

/* ttsCommandW(pluginId, command, argument) */
enum {
  TTS_CMD_SPEAK = 1,                  /* const char16_t* text -> 1 handed over (or muted), 0 empty */
  TTS_CMD_STOP = 2,                   /* -> 1 */
  TTS_CMD_IS_SPEAKING = 3,            /* -> 1 while anything is spoken */
  TTS_CMD_SET_VOLUME = 4,             /* const int* percent 0..99 -> 1, -1 out of range, 0 cannot */
  TTS_CMD_SET_SPEED = 5,              /* const int* speed -10..10 -> 1, -1 out of range, 0 cannot */
  TTS_CMD_IS_SPEAKING_PLUGIN_TEXT = 8 /* -> 1 while plug-in text is spoken */
};

/* pluginCommandW(pluginId, command, argument1, argument2). Codes 10 to 16
 * work on the plug-in's own settings (attributes of its "userData" element
 * in the reader's configuration); a key is an attribute name.
 * Code 15 is called twice: first with a null buffer for the size in
 * characters (the text's length + 1), then, from the same thread, with a
 * buffer of that size. The host writes at most that size, its terminating
 * zero included: when the text grew in between, it is cut and the answer is
 * larger than the buffer (ask again). A buffer given without asking first
 * gets nothing written. */
enum {
  PLUGIN_CMD_SET_INT = 10,      /* key, const int* -> 4 */
  PLUGIN_CMD_GET_INT = 11,      /* key, int* or null -> 4 */
  PLUGIN_CMD_SET_FLOAT = 12,    /* key, const float* -> 4 */
  PLUGIN_CMD_GET_FLOAT = 13,    /* key, float* or null -> 4 */
  PLUGIN_CMD_SET_STRING = 14,   /* key, const char16_t* -> length + 1 */
  PLUGIN_CMD_GET_STRING = 15,   /* key, char16_t* buffer or null -> length + 1 */
  PLUGIN_CMD_REMOVE_VALUE = 16, /* key -> 1 removed, 0 missing */
  PLUGIN_CMD_SHOW_POPUP = 20,   /* const char16_t* popup markup -> 1 shown or queued */
  PLUGIN_CMD_TIMER = 21,        /* const int* timerId, const int* ms or null (0/null cancels) -> 1 */
  PLUGIN_CMD_GET_LANGUAGE = 22, /* -> the interface language id */
  PLUGIN_CMD_QUIET_MODE = 23,   /* const int* state: 1 enters, anything else leaves -> 1 */
  PLUGIN_CMD_CLOSE_POPUPS = 24  /* const char16_t* name: the plug-in's popups whose markup has
                                   <TAG name="..."/> go -> how many went */
};

typedef int (*PluginRegisterActionW)(int pluginId, const char16_t* caption, int actionId,
                                     const PluginHotKey* hotKey);
typedef int (*PluginTtsCommandW)(int pluginId, int command, void* argument);
typedef int (*PluginCommandW)(int pluginId, int command, void* argument1, void* argument2);
typedef int (*PluginRegisterActionA)(int pluginId, const char* caption, int actionId,
                                     const PluginHotKey* hotKey);
typedef int (*PluginTtsCommandA)(int pluginId, int command, void* argument);
typedef int (*PluginCommandA)(int pluginId, int command, void* argument1, void* argument2);

/* ---- Exports -----------------------------------------------------------------
 * Functions:
 *   int pluginMain(int pluginId, intptr_t param, int event);   required
 *   const PluginInfoW* getInfoW(uint16_t language);            getInfoW or getInfo
 *   const PluginInfoA* getInfo(uint16_t language);
 * Data (pointer variables the host fills; each optional):
 *   PluginRegisterActionW registerActionW;  PluginTtsCommandW ttsCommandW;
 *   PluginCommandW pluginCommandW;          and the ANSI registerAction,
 *   ttsCommand, pluginCommand. */
typedef int (*PluginMainFn)(int pluginId, intptr_t param, int event);
/* A module has no resources here: a plug-in that has pictures besides its
 * information icon offers them by number through this optional export,
 *   const PluginIcon* pluginIcon(int resourceId);
 * (popups and menus ask for them). */
typedef const PluginIcon* (*PluginIconFn)(int resourceId);
#define PLUGIN_ICON_EXPORT "pluginIcon"
typedef const PluginInfoW* (*PluginGetInfoWFn)(uint16_t language);
typedef const PluginInfoA* (*PluginGetInfoAFn)(uint16_t language);

#define PLUGIN_MAIN_EXPORT "pluginMain"
#define PLUGIN_GETINFOW_EXPORT "getInfoW"
#define PLUGIN_GETINFO_EXPORT "getInfo"
#define PLUGIN_REGISTER_ACTIONW_EXPORT "registerActionW"
#define PLUGIN_TTS_COMMANDW_EXPORT "ttsCommandW"
#define PLUGIN_COMMANDW_EXPORT "pluginCommandW"
#define PLUGIN_REGISTER_ACTION_EXPORT "registerAction"
#define PLUGIN_TTS_COMMAND_EXPORT "ttsCommand"
#define PLUGIN_COMMAND_EXPORT "pluginCommand"

/* The element the host puts in front of a plug-in's popup markup. */
#define PLUGIN_POPUP_OWNER_FORMAT u"<PLUGIN id=\"%d\" />"

#ifdef __cplusplus
}
#endif

#endif
