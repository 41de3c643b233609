/*
 * Holds the plug-in's texts in four languages and answers lookups by number and language.
 * Strings() joins the general texts, the menu's and the fetch errors into one table at the first
 * call, and the other lookups all go through it. FetchErrorText builds a whole message from two of
 * these texts, and WithoutMnemonic cleans a menu text for places that show no access keys.
 */
#include "plugins/news/news_texts.h"

#include <string>
#include <utility>

#include "platform/text.h"

namespace radozo {
namespace {

// Why a channel's fetch failed, in the same languages.
constexpr plat::StringRow kFetchErrors[] = {
    {kStrFailedAddress,
     {u"The address does not begin with http:// or https://",
      u"Adres nie zaczyna się od http:// ani https://", u"Adresa nu începe cu http:// sau https://",
      u"アドレスが http:// または https:// で始まっていません"}},
    {kStrFailedName,
     {u"No server has this name", u"Nie ma serwera o tej nazwie", u"Niciun server nu are acest nume",
      u"この名前のサーバーはありません"}},
    {kStrFailedConnection,
     {u"The server cannot be reached", u"Nie można połączyć się z serwerem",
      u"Serverul nu poate fi contactat", u"サーバーに接続できません"}},
    {kStrFailedSecure,
     {u"The secure connection failed", u"Bezpieczne połączenie nie powiodło się",
      u"Conexiunea securizată a eșuat", u"セキュリティで保護された接続に失敗しました"}},
    {kStrFailedTransfer,
     {u"The download did not finish", u"Pobieranie nie zostało ukończone", u"Descărcarea nu s-a încheiat",
      u"ダウンロードが完了しませんでした"}},
    {kStrFailedStatus,
     {u"The server answered with error %d", u"Serwer odpowiedział błędem %d",
      u"Serverul a răspuns cu eroarea %d", u"サーバーがエラー %d を返しました"}},
    {kStrFailedNotAFeed,
     {u"The address gives no RSS feed", u"Pod tym adresem nie ma kanału RSS",
      u"La această adresă nu se află un flux RSS", u"このアドレスには RSS フィードがありません"}},
};

// The texts and the news window's menu in English, Polish, Romanian and
// Japanese.
constexpr plat::StringRow kStrings[] = {
    {kStrConfigAction, {u"&Configuration...", u"&Konfiguracja...", u"&Configurare...", u"構成...(&C)"}},
    {kStrLoading, {u"Loading...", u"Trwa ładowanie...", u"Încărcare...", u"ロード中..."}},
    {kStrChannelAdded,
     {u"Channel was added.", u"Kanał został już dodany", u"Canalul a fost deja adăugat",
      u"チャンネルは追加されました。"}},
    {kStrPluginName, {u"&RSS Radozo", u"Wiadomości &RSS", u"Știri &RSS", u"RSS Radozo(&R)"}},
    {kStrNewFeed, {u"New RSS feed!", u"Nowa wiadomość!", u"Știre nouă!", u"新規RSSフィード!"}},
    {kStrAll, {u"All", u"Wszystko", u"Totul", u"すべて"}},
    {kStrLoadError,
     {u"Load error", u"Błąd ładowania kanału", u"Eroare de încărcare a canalului", u"ロードエラー"}},
    {kStrNoName, {u"No name", u"Brak nazwy", u"Fără nume", u"名前なし"}},
    {kStrChannelsGroup, {u"Channels", u"Kanały", u"Canale", u"チャンネル"}},
    {kStrSettingsGroup, {u"Settings", u"Ustawienia", u"Opțiuni", u"設定"}},
    {kStrShowPopups,
     {u"Show new RSS feeds in popup window.", u"Pokaż nową wiadomość w okienku popup",
      u"Afișare știre nouă în fereastra popup", u"ポップアップウィンドウで新規RSSフィードを表示。"}},
    {kStrReadTitle,
     {u"Read title of RSS feed.", u"Czytaj tytuł wiadomości", u"Citește titlul știrii",
      u"RSSフィードのタイトルを読む。"}},
    {kStrChannelsColumn, {u"Channels", u"Kanały", u"Canale", u"チャンネル"}},
    {kStrReadContent,
     {u"Read news content", u"Czytaj treść wiadomości", u"Citește conținutul știrii",
      u"ニュースの内容を読む"}},
    {kStrShowFeedsAction,
     {u"&Show RSS feeds...", u"&Pokaż wiadomości...", u"&Afișează știrea...", u"RSSフィードを表示...(&S)"}},
    {kStrAdd, {u"Add", u"Dodaj", u"Adaugă", u"追加"}},
    {kStrChange, {u"Change", u"Zmień", u"Schimbă", u"変更"}},
    {kStrDescription,
     {u"RSS Radozo - will keep you up to date.", u"Czytnik wiadomości w standardzie RSS",
      u"Program de citire de știri în format RSS", u"RSS Radozo(最新を保持)。"}},
    {kStrDelete, {u"Delete", u"Usuń", u"Șterge", u"削除"}},
    {kStrClose, {u"Close", u"Zamknij", u"Închide", u"閉じる"}},
    {kStrMore, {u"More", u"Więcej", u"Mai mult", u"その他"}},
    {kStrLanguageColumn, {u"Language", u"Język", u"Limba", u"言語"}},
    {kStrConfigCaption,
     {u"RSS Radozo plugin configuration", u"Konfiguracja wtyczki RSS", u"Configurarea pluginului RSS",
      u"RSS Radozo プラグインの構成"}},
};

// The rows are keyed by the command numbers (32794 to 32800), which lie far from the NewsString
// numbers (237 to 276), so both fit in one table without a clash. A new command or text must keep
// its number unique across all three arrays.
constexpr plat::StringRow kMenu[] = {
    {kCmdRead, {u"R&ead", u"&Czytaj", u"&Citește", u"読み上げ(&E)"}},
    {kCmdStop, {u"Stop", u"Zatrzymaj", u"&Oprește", u"停止"}},
    {kCmdRefresh, {u"&Refresh", u"&Odśwież teraz", u"&Reîmprospătare", u"更新(&R)"}},
    {kCmdConfiguration, {u"&Configuration", u"&Konfiguracja", u"Co&nfigurare", u"構成(&C)"}},
};

}  // namespace

const plat::StringTable& Strings() {
  // A local static is initialized once even when several threads call at the same time, so the
  // table needs no lock to be built and stays in place for the references handed out.
  static const plat::StringTable table = [] {
    // The order here must be the order of the texts inside each row: English, Polish, Romanian,
    // Japanese. A language added here needs a fifth text in each row of the three arrays.
    const std::vector<uint16_t> languages = {kLangEnglish, kLangPolish, kLangRomanian, kLangJapanese};
    plat::StringTable t = plat::MakeStringTable("radozo", languages, kStrings);
    plat::AddStringRows(t, languages, kMenu);
    plat::AddStringRows(t, languages, kFetchErrors);
    return t;
  }();
  return table;
}

bool LoadStringForLanguage(int id, uint16_t language, std::u16string* out) {
  *out = Strings().Text(id, language);
  // An empty text is the only sign of a missing one, so a row must not hold an empty text on
  // purpose.
  return !out->empty();
}

std::u16string Text(int id, uint16_t language) { return Strings().Text(id, language); }

// Works like Text, since the menu rows sit in the same table under their command numbers.
std::u16string MenuText(int command, uint16_t language) { return Strings().Text(command, language); }

std::u16string FetchErrorText(const FetchError& error, uint16_t language) {
  // Pairs each failure with its text. A failure added to FetchFailure needs an entry here and a
  // row in kFetchErrors, or the window shows an empty line for it.
  static constexpr std::pair<FetchFailure, int> kWhy[] = {
      {FetchFailure::kAddress, kStrFailedAddress},         {FetchFailure::kNameNotFound, kStrFailedName},
      {FetchFailure::kNoConnection, kStrFailedConnection}, {FetchFailure::kSecureChannel, kStrFailedSecure},
      {FetchFailure::kTransfer, kStrFailedTransfer},       {FetchFailure::kStatus, kStrFailedStatus},
      {FetchFailure::kNotAFeed, kStrFailedNotAFeed},
  };
  for (const auto& [failure, id] : kWhy) {
    if (failure != error.failure) continue;
    std::u16string why = Text(id, language);
    // Only the status text has a "%d", and the other reasons pass unchanged. With status 404 the
    // English result is "Load error: The server answered with error 404".
    if (const size_t at = why.find(u"%d"); at != std::u16string::npos)
      why.replace(at, 2, plat::U16(std::to_string(error.status)));
    return Text(kStrLoadError, language) + u": " + why;
  }
  // Reached when the failure is not in the table above; the caller then gets no text at all, not
  // even the "Load error" part.
  return {};
}

std::u16string WithoutMnemonic(const std::u16string& text) {
  std::u16string out;
  // "R&ead" gives "Read", "更新(&R)" gives "更新" and "A && B" gives "A & B". The bracket form is
  // tested first, as otherwise the "&" rule would leave "(R)" behind.
  for (size_t i = 0; i < text.size(); ++i) {
    // A key written after the text, as the Japanese texts have it ("(&R)"),
    // goes whole.
    if (text.compare(i, 2, u"(&") == 0 && i + 3 < text.size() && text[i + 2] != u'&' && text[i + 3] == u')') {
      // Moves to the closing bracket; the loop's own step then passes it. The size test above
      // keeps both characters read behind "(&" inside the text.
      i += 3;
      continue;
    }
    if (text[i] == u'&') {
      // Takes the second "&" of a pair as text and steps over it, so it is not seen as a new mark.
      // A single "&" at the very end is dropped.
      if (i + 1 < text.size() && text[i + 1] == u'&') out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace radozo
