#include "plugins/news/news_texts.h"

namespace radozo {
namespace {

struct Row {
  int id;
  const char16_t *english, *polish, *romanian, *japanese;
};

constexpr Row kStrings[] = {
    {kStrConfigAction, u"&Configuration...", u"&Konfiguracja...", u"&Configurarea...", u"構成...(&C)"},
    {kStrLoading, u"Loading...", u"Trwa ładowanie...", u"Încărcare...", u"ロード中..."},
    {kStrChannelAdded, u"Channel was added.", u"Kanał został już dodany", u"Canalul a fost deja adăugat",
     u"チャンネルは追加されました。"},
    {kStrPluginName, u"&RSS Radozo", u"Wiadomości &RSS", u"Ştiri &RSS", u"RSS Radozo(&R)"},
    {kStrNewFeed, u"New RSS feed!", u"Nowa wiadomość!", u"Ştire nouă!", u"新規RSSフィード!"},
    {kStrAll, u"All", u"Wszystko", u"Totul", u"すべて"},
    {kStrLoadError, u"Load error", u"Błąd ładowania kanału", u"Eroare de încărcare a canalului",
     u"ロードエラー"},
    {kStrNoName, u"No name", u"Brak nazwy", u"Fără nume", u"名前なし"},
    {kStrChannelsGroup, u"Channels", u"Kanały", u"Canale", u"チャンネル"},
    {kStrSettingsGroup, u"Settings", u"Ustawienia", u"Opţiuni", u"設定"},
    {kStrShowPopups, u"Show new RSS feeds in popup window.", u"Pokaż nową wiadomość w okienku popup",
     u"Afişare ştire nouă în fereastra popup", u"ポップアップウィンドウで新規RSSフィードを表示。"},
    {kStrReadTitle, u"Read title of RSS feed.", u"Czytaj tytuł wiadomości", u"Citeşte titlul ştirii",
     u"RSSフィードのタイトルを読む。"},
    {kStrChannelsColumn, u"Channels", u"Kanały", u"Canale", u"チャンネル"},
    {kStrReadContent, u"Read news content", u"Czytaj treść wiadomości", u"Citeşte conţinutul ştirii",
     u"ニュースの内容を読む"},
    {kStrShowFeedsAction, u"&Show RSS feeds...", u"&Pokaż wiadomości...", u"&Afişează ştirea...",
     u"RSSフィードを表示...(&S)"},
    {kStrAdd, u"Add", u"Dodaj", u"Adaugă", u"追加"},
    {kStrChange, u"Change", u"Zmień", u"Schimbă", u"変更"},
    {kStrDescription, u"RSS Radozo - will keep you up to date.", u"Czytnik wiadomości w standardzie RSS",
     u"Program de citire de ştiri în format RSS", u"RSS Radozo(最新を保持)。"},
    {kStrDelete, u"Delete", u"Usuń", u"Şterge", u"削除"},
    {kStrClose, u"Close", u"Zamknij", u"Închide", u"閉じる"},
    {kStrMore, u"More", u"Więcej", u"Mai mult", u"その他"},
    {kStrLanguageColumn, u"Language", u"Język", u"Limba", u"言語"},
    {kStrConfigCaption, u"RSS Radozo plugin configuration", u"Konfiguracja wtyczki RSS", u"Opţiuni", u"設定"},
};

constexpr Row kMenu[] = {
    {kCmdRead, u"R&ead", u"&Czytaj", u"&Citeşte", u"読み上げ(&E)"},
    {kCmdStop, u"Stop", u"Zatrzymaj", u"&Opreşte", u"停止"},
    {kCmdRefresh, u"&Refresh", u"&Odśwież teraz", u"&Reîmprospătare", u"更新(&R)"},
    {kCmdConfiguration, u"&Configuration", u"&Konfiguracja", u"Co&nfiguraţie", u"構成(&C)"},
};

// The table of a language, or null when it has none.
const char16_t* InLanguage(const Row& row, uint16_t language) {
  switch (language) {
    case kLangEnglish:
      return row.english;
    case kLangPolish:
      return row.polish;
    case kLangRomanian:
      return row.romanian;
    case kLangJapanese:
      return row.japanese;
  }
  return nullptr;
}

bool HasTable(uint16_t language) {
  return language == kLangEnglish || language == kLangPolish || language == kLangRomanian ||
         language == kLangJapanese;
}

}  // namespace

bool LoadStringForLanguage(int id, uint16_t language, std::u16string* out) {
  out->clear();
  for (const Row& row : kStrings) {
    if (row.id != id) continue;
    const char16_t* text = InLanguage(row, HasTable(language) ? language : kLangPolish);
    if (!text || !*text) return false;
    *out = text;
    return true;
  }
  return false;
}

std::u16string Text(int id, uint16_t language) {
  std::u16string text;
  LoadStringForLanguage(id, language, &text);
  return text;
}

std::u16string MenuText(int command, uint16_t language) {
  for (const Row& row : kMenu)
    if (row.id == command) return InLanguage(row, HasTable(language) ? language : kLangEnglish);
  return {};
}

std::u16string WithoutMnemonic(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A key written after the text, as the Japanese texts have it ("(&R)"),
    // goes whole.
    if (text.compare(i, 2, u"(&") == 0 && i + 3 < text.size() && text[i + 2] != u'&' && text[i + 3] == u')') {
      i += 3;
      continue;
    }
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace radozo
