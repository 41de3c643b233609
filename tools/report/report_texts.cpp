#include "tools/report/report_texts.h"

#include <utility>

namespace report {
namespace {

struct StringRow {
  uint16_t language;
  int id;
  const char16_t* text;
};

constexpr StringRow kStrings[] = {
    {kLangEnglish, kStrAboutItem, u"&About Report..."},
    {kLangEnglish, kStrPrivacyCaption, u"Privacy policy"},
    {kLangEnglish, kStrPrivacyText,
     u"How we treat the problem reports you send to Tarn Software Sp. z o. o.:\n\nA report MAY CONTAIN:\n"
     u"- The version number of the program\n- The computer's configuration (type of processor, amount of "
     u"memory, size and free space of the hard disks)\n- The time and date when the error occurred\n- The "
     u"type of the error\n- Information about the state of the program when the error occurred (the contents "
     u"of its stack and registers)\n\nA report DOES NOT CONTAIN:\n- Any personal data\n- Serial numbers\n- "
     u"The contents of documents\n- The contents of any files on the hard disk\n\n"},
    {kLangEnglish, kStrFileFilter, u"Report file (*.rpt)|*.rpt||"},
    {kLangEnglish, kStrSent, u"The report has been sent. Thank you."},
    {kLangEnglish, kStrNotSent,
     u"The report could not be sent: %s\nThe reports were kept; you can send them later."},
    {kLangEnglish, kStrNotSaved, u"The reports could not be saved: %s\nNo report was deleted."},
    {kLangEnglish, kStrNotLoaded, u"The report file could not be read: %s"},
    {kLangEnglish, kStrSending, u"Sending the report..."},
    {kLangEnglish, kStrServerAnswered, u"the server answered %d"},
    {kLangEnglish, kStrNoConnection, u"the server could not be reached"},
    {kLangEnglish, kStrNoSecureChannel, u"the secure connection to the server could not be made"},
    {kLangEnglish, kStrUnknownServer, u"the server's name is not known"},
    {kLangEnglish, kStrBadAddress, u"the server's address in the settings is not valid"},
    {kLangEnglish, kStrTransferFailed, u"the transfer failed"},
    {kLangEnglish, kStrNoReports, u"There are no problem reports to send."},
    {kLangEnglish, kStrNoReportsHowTo,
     u"You can still send us a comment with the \"Send\" button, or a report saved earlier once you have "
     u"loaded it with \"Load from file...\"."},

    {kLangPolish, kStrAboutItem, u"&O programie Report..."},
    {kLangPolish, kStrPrivacyCaption, u"Polityka prywatności"},
    {kLangPolish, kStrPrivacyText,
     u"Zasady prywatności dotyczące wysyłania raportów o błędach do Tarn Software Sp. z o. o.:\n\nRaport "
     u"MOŻE "
     u"ZAWIERAĆ:\n- Numer wersji programu\n- Konfigurację komputera (typ procesora, ilość pamięci, rozmiar i "
     u"wolne miejsce na dyskach)\n- Datę i godzinę wystąpienia błędu\n- Rodzaj błędu\n- Informacje o stanie "
     u"programu w chwili wystąpienia błędu (zawartość stosu i rejestrów)\n\nRaport NIE ZAWIERA:\n- Żadnych "
     u"danych osobowych\n- Numerów seryjnych\n- Treści dokumentów\n- Zawartości jakichkolwiek plików z "
     u"dysku\n\n"},
    {kLangPolish, kStrFileFilter, u"Plik raportu (*.rpt)|*.rpt||"},
    {kLangPolish, kStrSent, u"Raport został wysłany. Dziękujemy."},
    {kLangPolish, kStrNotSent,
     u"Nie udało się wysłać raportu: %s\nRaporty zostały zachowane; możesz wysłać je później."},
    {kLangPolish, kStrNotSaved, u"Nie udało się zapisać raportów: %s\nŻaden raport nie został usunięty."},
    {kLangPolish, kStrNotLoaded, u"Nie udało się odczytać pliku raportu: %s"},
    {kLangPolish, kStrSending, u"Wysyłanie raportu..."},
    {kLangPolish, kStrServerAnswered, u"serwer odpowiedział kodem %d"},
    {kLangPolish, kStrNoConnection, u"nie można połączyć się z serwerem"},
    {kLangPolish, kStrNoSecureChannel, u"nie udało się nawiązać bezpiecznego połączenia z serwerem"},
    {kLangPolish, kStrUnknownServer, u"nazwa serwera jest nieznana"},
    {kLangPolish, kStrBadAddress, u"adres serwera w ustawieniach jest nieprawidłowy"},
    {kLangPolish, kStrTransferFailed, u"przesyłanie nie powiodło się"},
    {kLangPolish, kStrNoReports, u"Nie ma raportów o błędach do wysłania."},
    {kLangPolish, kStrNoReportsHowTo,
     u"Możesz nadal wysłać nam komentarz przyciskiem „Wyślij” albo raport zapisany wcześniej, gdy wczytasz "
     u"go przyciskiem „Wczytaj z pliku...”."},

    {kLangJapanese, kStrAboutItem, u"Report のバージョン情報(&A)..."},
    {kLangJapanese, kStrPrivacyCaption, u"プライバシーポリシー"},
    {kLangJapanese, kStrPrivacyText,
     u"Tarn Software Sp. z o. o. "
     u"へのエラーレポート送信に関するプライバシーの規則:\n\nレポートに含まれる可能性のある"
     u"情報:\n- ソフトウェアのバージョン番号\n- コンピューターの構成 "
     u"(プロセッサーの種類、メモリー量、ハードディスク"
     u"の容量と空き容量)\n- エラーが発生した日時\n- エラーの種類\n- エラー発生時のプログラムの状態 "
     u"(スタックとレジ"
     u"スタの内容)\n\nレポートに含まれない情報:\n- 個人情報\n- シリアル番号\n- 文書の内容\n- "
     u"ハードディスク上の"
     u"ファイルの内容\n\n"},
    {kLangJapanese, kStrFileFilter, u"レポートファイル (*.rpt)|*.rpt||"},
    {kLangJapanese, kStrSent, u"レポートを送信しました。ありがとうございました。"},
    {kLangJapanese, kStrNotSent,
     u"レポートを送信できませんでした: %s\nレポートは保存されています。後で送信できます。"},
    {kLangJapanese, kStrNotSaved, u"レポートを保存できませんでした: %s\nレポートは削除されていません。"},
    {kLangJapanese, kStrNotLoaded, u"レポートファイルを読み込めませんでした: %s"},
    {kLangJapanese, kStrSending, u"レポートを送信しています..."},
    {kLangJapanese, kStrServerAnswered, u"サーバーがコード %d を返しました"},
    {kLangJapanese, kStrNoConnection, u"サーバーに接続できませんでした"},
    {kLangJapanese, kStrNoSecureChannel, u"サーバーとの安全な接続を確立できませんでした"},
    {kLangJapanese, kStrUnknownServer, u"サーバー名が見つかりません"},
    {kLangJapanese, kStrBadAddress, u"設定にあるサーバーのアドレスが正しくありません"},
    {kLangJapanese, kStrTransferFailed, u"転送に失敗しました"},
    {kLangJapanese, kStrNoReports, u"送信するエラーレポートはありません。"},
    {kLangJapanese, kStrNoReportsHowTo,
     u"「送信」ボタンでコメントだけを送ることも、以前に保存したレポートを「ファイルから読み込む...」で読み"
     u"込んでから送ることもできます。"},
};

const char16_t* Find(int id, uint16_t language) {
  for (const StringRow& row : kStrings)
    if (row.language == language && row.id == id && row.text[0]) return row.text;
  return nullptr;
}

}  // namespace

std::u16string LoadStringForLanguage(int id, uint16_t language) {
  if (const char16_t* text = Find(id, language)) return text;
  if (const char16_t* text = Find(id, kLangEnglish)) return text;
  return {};
}

DialogTexts TextsOfTemplate(int templateId) {
  if (templateId == kTemplatePolish)
    return {
        u"Raport o błędzie",
        u"Wystąpił błąd; przygotowano raport opisujący to zdarzenie.",
        u"Tarn Software dołoży starań, by usunąć ten błąd w następnej wersji.",
        u"Aby wysłać nam raport, użyj przycisku „Wyślij” na dole okna. Więcej o naszej polityce prywatności "
        u"dowiesz się po naciśnięciu przycisku „Polityka prywatności”.",
        u"Raport",
        u"Zapisz do pliku...",
        u"Wczytaj z pliku...",
        u"Dodatkowe informacje",
        u"Polityka prywatności...",
        u"Wyślij",
        u"Anuluj"};
  if (templateId == kTemplateJapanese)
    return {u"エラーレポート",
            u"エラーが発生しました。この事象を記述したレポートが作成されました。",
            u"Tarn Software は次のリリースでこのエラーの修正に努めます。",
            u"レポートを送信するには、ウィンドウ下部の「送信」ボタンを押してください。プライバシーポリシーに"
            u"ついては"
            u"「プライバシーポリシー」ボタンを押してください。",
            u"レポート",
            u"ファイルに保存...",
            u"ファイルから読み込む...",
            u"追加情報",
            u"プライバシーポリシー...",
            u"送信",
            u"キャンセル"};
  return {
      u"Error report",
      u"An error occurred, and a report describing it was written.",
      u"Tarn Software will do its best to fix the error in the next version.",
      u"To send the report to us, use the \"Send\" button at the bottom of the window. To learn more about "
      u"our privacy policy, use the \"Privacy policy\" button.",
      u"Report",
      u"Save to file...",
      u"Load from file...",
      u"Additional information",
      u"Privacy policy...",
      u"Send",
      u"Cancel"};
}

AboutTexts TextsOfAbout() {
  return {u"About Report", u"Report Version 1.0", u"Copyright (C) Tarn Software Sp. z o. o.", u"OK"};
}

}  // namespace report
