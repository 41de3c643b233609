/*
 * Ties every announced event to its setting key, default template and default flag, and carries a
 * whole configuration between the host's store and memory. The row index is the only link: row i
 * of the constant table describes row i of a SkypeConfig, so the functions walk both in step.
 * Loading builds complete defaults first and lays stored values over them, so a partly filled
 * store still gives a full configuration. Nothing here touches ConfigStore; publishing a loaded
 * configuration is left to the caller.
 */
#include "plugins/skype/event_table.h"

#include "plugins/skype/skype_texts.h"

namespace callumo {

// Row order must match EventRow. Ids do not follow the row number: row 22 (own do-not-disturb)
// uses 2031 and 2028 between neighbours 2018 and 2019. A list shorter than kEventRows would still
// compile and leave null keys at the end.
const std::array<SkypeEventRow, kEventRows> kSkypeEventTable = {{
    {u"read_msg_recv", 2001, true, 2022},
    {u"read_msg_sent", 2002, false, 2023},
    {u"read_clstatus_ringing", 2078, true, 2079},
    {u"read_oustatus_online", 2033, true, 2040},
    {u"read_oustatus_offline", 2034, true, 2041},
    {u"read_oustatus_away", 2035, false, 2042},
    {u"read_oustatus_donotdisturb", 2037, false, 2044},
    {u"read_oustatus_skypeout", 2038, false, 2045},
    {u"read_oustatus_skypeme", 2039, false, 2046},
    {u"read_ftstatus_new", 2047, false, 2056},
    {u"read_ftstatus_connecting", 2048, false, 2057},
    {u"read_ftstatus_waitingforaccept", 2049, false, 2058},
    {u"read_ftstatus_transferring", 2050, false, 2059},
    {u"read_ftstatus_paused", 2051, false, 2060},
    {u"read_ftstatus_remotelypaused", 2052, false, 2061},
    {u"read_ftstatus_cancelled", 2053, false, 2062},
    {u"read_ftstatus_completed", 2054, false, 2063},
    {u"read_ftstatus_failed", 2055, false, 2064},
    {u"read_custatus_online", 2015, false, 2024},
    {u"read_custatus_offline", 2016, false, 2025},
    {u"read_custatus_away", 2017, false, 2026},
    {u"read_custatus_notavailable", 2018, false, 2027},
    {u"read_custatus_donotdisturb", 2031, false, 2028},
    {u"read_custatus_invisible", 2019, false, 2029},
    {u"read_custatus_loggedout", 2020, false, 2030},
    {u"read_custatus_skypeme", 2021, false, 2032},
    {u"read_costatus_offline", 2065, false, 2069},
    {u"read_costatus_connecting", 2066, false, 2070},
    {u"read_costatus_pausing", 2067, false, 2071},
    {u"read_costatus_online", 2068, false, 2072},
}};

// Row 0 in Polish gives "read_msg_recv_format_pl". The row is not range-checked; it must be 0 to
// 29.
std::u16string TemplateKey(int row, uint16_t language) {
  return std::u16string(kSkypeEventTable[size_t(row)].key) + u"_format_" + LanguageSuffix(language);
}

void RestoreDefaultRows(SkypeConfig& config) {
  for (int i = 0; i < kEventRows; ++i) {
    const SkypeEventRow& row = kSkypeEventTable[size_t(i)];
    config.rows[size_t(i)].text = Text(row.templateId, config.settings.language);
    config.rows[size_t(i)].on = row.defaultOn ? 1 : 0;
  }
}

SkypeConfig DefaultConfig(uint16_t language) {
  SkypeConfig config;
  // The language must be set first, because RestoreDefaultRows picks the templates by it.
  config.settings.language = language;
  RestoreDefaultRows(config);
  return config;
}

SkypeConfig LoadSkypeSettings(HostCalls& host, uint16_t language) {
  SkypeConfig config = DefaultConfig(language);
  SkypeSettings& s = config.settings;
  // GetInt leaves its target alone when it fails, so the default survives a missing key.
  host.GetInt(kKeyStartClient, &s.startClient);
  host.GetInt(kKeyShortMode, &s.shortMode);
  host.GetInt(kKeyAwayOnly, &s.awayOnly);
  for (int i = 0; i < kEventRows; ++i) {
    EventRowState& row = config.rows[size_t(i)];
    std::u16string text;
    if (host.GetString(TemplateKey(i, language), &text)) row.text = text;
    host.GetInt(kSkypeEventTable[size_t(i)].key, &row.on);
  }
  return config;
}

void SaveSkypeSettings(HostCalls& host, const SkypeConfig& config) {
  host.SetInt(kKeyStartClient, config.settings.startClient);
  host.SetInt(kKeyShortMode, config.settings.shortMode);
  host.SetInt(kKeyAwayOnly, config.settings.awayOnly);
  for (int i = 0; i < kEventRows; ++i) {
    // Templates are stored per language suffix, but the on flag below has one key for all
    // languages.
    host.SetString(TemplateKey(i, config.settings.language), config.rows[size_t(i)].text);
    host.SetInt(kSkypeEventTable[size_t(i)].key, config.rows[size_t(i)].on);
  }
}

}  // namespace callumo
