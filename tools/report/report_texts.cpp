/*
 * Holds the sender's wording as one constant table, a row per string id with its text in four
 * languages, and serves it to the rest of the program. Lookups run through LoadStringForLanguage,
 * which asks the table that Strings() builds on its first call; TextsOfLanguage and TextsOfAbout
 * fetch a whole dialog's texts through the same path. The ids of the dialog texts are private to
 * this file, so other code gets those texts as struct members, while the kStr ids of the header
 * can be looked up one by one.
 */
#include "tools/report/report_texts.h"

namespace report {
namespace {

// The texts of the main dialog and of the About box (ours, above the string
// ids).
enum TemplateString : int {
  // Counting on from 200, the main dialog's ids run to 210 (kDlgCancel), clear of the header's
  // string ids 101 to 117 and of the About box's, which start at 220. Nine more fit in between
  // before the two groups meet. A new id also needs its row in kStrings: without one the lookup
  // gives an empty text and no error.
  kDlgTitle = 200,
  // Speaks of an error that was reported, so it suits only a window that has a report; with an
  // empty folder the window tests expect kStrNoReports in its place until a report is loaded.
  kDlgIntro,
  kDlgPromise,
  // Its text quotes the labels of kDlgSend and kDlgPrivacy in each language, the latter without
  // its dots. A renamed button has to be renamed here too.
  kDlgHowTo,
  kDlgReportLabel,
  kDlgSave,
  // Quoted word for word, dots included, by kStrNoReportsHowTo, so the two rows change together.
  kDlgLoad,
  kDlgCommentLabel,
  // The button's label, which ends in dots; the box it opens has its caption from
  // kStrPrivacyCaption, without them.
  kDlgPrivacy,
  kDlgSend,
  kDlgCancel,
  kAboutTitle = 220,
  // The version number is written out in each of the four texts, so a new version means four
  // edits.
  kAboutVersion,
  // A test looks for the maker's full name in this text and in kStrPrivacyText, in all four
  // languages.
  kAboutCopyright,
  kAboutOk,
};

// The string table in English, Polish, Romanian and Japanese.
constexpr plat::StringRow kStrings[] = {
    {kStrAboutItem,
     {u"&About Report...", u"&O programie Report...", u"&Despre Report...",
      u"Report のバージョン情報(&A)..."}},
    {kStrPrivacyCaption,
     {u"Privacy policy", u"Polityka prywatności", u"Politica de confidențialitate", u"プライバシーポリシー"}},
    {kStrPrivacyText,
     {u"How we treat the problem reports you send to Tarn Software Sp. z o. o.:\n\nA report MAY CONTAIN:\n"
      u"- The version number of the program\n- The computer's configuration (type of processor, amount of "
      u"memory, size and free space of the hard disks)\n- The time and date when the error occurred\n- The "
      u"type of the error\n- Information about the state of the program when the error occurred (the "
      u"contents "
      u"of its stack and registers)\n\nA report DOES NOT CONTAIN:\n- Any personal data\n- Serial numbers\n- "
      u"The contents of documents\n- The contents of any files on the hard disk\n\n",
      u"Zasady prywatności dotyczące wysyłania raportów o błędach do Tarn Software Sp. z o. o.:\n\nRaport "
      u"MOŻE "
      u"ZAWIERAĆ:\n- Numer wersji programu\n- Konfigurację komputera (typ procesora, ilość pamięci, rozmiar "
      u"i "
      u"wolne miejsce na dyskach)\n- Datę i godzinę wystąpienia błędu\n- Rodzaj błędu\n- Informacje o stanie "
      u"programu w chwili wystąpienia błędu (zawartość stosu i rejestrów)\n\nRaport NIE ZAWIERA:\n- Żadnych "
      u"danych osobowych\n- Numerów seryjnych\n- Treści dokumentów\n- Zawartości jakichkolwiek plików z "
      u"dysku\n\n",
      u"Cum tratăm rapoartele de probleme pe care le trimiteți către Tarn Software Sp. z o. o.:\n\nUn raport "
      u"POATE CONȚINE:\n- Numărul versiunii programului\n- Configurația calculatorului (tipul procesorului, "
      u"cantitatea de memorie, dimensiunea și spațiul liber al discurilor)\n- Data și ora la care a apărut "
      u"eroarea\n- Tipul erorii\n- Informații despre starea programului în momentul erorii (conținutul "
      u"stivei "
      u"și al registrelor)\n\nUn raport NU CONȚINE:\n- Date personale\n- Numere de serie\n- Conținutul "
      u"documentelor\n- Conținutul vreunui fișier de pe disc\n\n",
      u"Tarn Software Sp. z o. o. "
      u"へのエラーレポート送信に関するプライバシーの規則:\n\nレポートに含まれる可能性のある"
      u"情報:\n- ソフトウェアのバージョン番号\n- コンピューターの構成 "
      u"(プロセッサーの種類、メモリー量、ハードディスク"
      u"の容量と空き容量)\n- エラーが発生した日時\n- エラーの種類\n- エラー発生時のプログラムの状態 "
      u"(スタックとレジ"
      u"スタの内容)\n\nレポートに含まれない情報:\n- 個人情報\n- シリアル番号\n- 文書の内容\n- "
      u"ハードディスク上の"
      u"ファイルの内容\n\n"}},
    {kStrFileFilter,
     {u"Report file (*.rpt)|*.rpt||", u"Plik raportu (*.rpt)|*.rpt||", u"Fișier de raport (*.rpt)|*.rpt||",
      u"レポートファイル (*.rpt)|*.rpt||"}},
    {kStrSent,
     {u"The report has been sent. Thank you.", u"Raport został wysłany. Dziękujemy.",
      u"Raportul a fost trimis. Vă mulțumim.", u"レポートを送信しました。ありがとうございました。"}},
    {kStrNotSent,
     {u"The report could not be sent: %s\nThe reports were kept; you can send them later.",
      u"Nie udało się wysłać raportu: %s\nRaporty zostały zachowane; możesz wysłać je później.",
      u"Raportul nu a putut fi trimis: %s\nRapoartele au fost păstrate; le puteți trimite mai târziu.",
      u"レポートを送信できませんでした: %s\nレポートは保存されています。後で送信できます。"}},
    {kStrNotSaved,
     {u"The reports could not be saved: %s\nNo report was deleted.",
      u"Nie udało się zapisać raportów: %s\nŻaden raport nie został usunięty.",
      u"Rapoartele nu au putut fi salvate: %s\nNiciun raport nu a fost șters.",
      u"レポートを保存できませんでした: %s\nレポートは削除されていません。"}},
    {kStrNotLoaded,
     {u"The report file could not be read: %s", u"Nie udało się odczytać pliku raportu: %s",
      u"Fișierul de raport nu a putut fi citit: %s", u"レポートファイルを読み込めませんでした: %s"}},
    {kStrSending,
     {u"Sending the report...", u"Wysyłanie raportu...", u"Se trimite raportul...",
      u"レポートを送信しています..."}},
    {kStrServerAnswered,
     {u"the server answered %d", u"serwer odpowiedział kodem %d", u"serverul a răspuns cu codul %d",
      u"サーバーがコード %d を返しました"}},
    {kStrNoConnection,
     {u"the server could not be reached", u"nie można połączyć się z serwerem",
      u"serverul nu a putut fi contactat", u"サーバーに接続できませんでした"}},
    {kStrNoSecureChannel,
     {u"the secure connection to the server could not be made",
      u"nie udało się nawiązać bezpiecznego połączenia z serwerem",
      u"conexiunea securizată cu serverul nu a putut fi stabilită",
      u"サーバーとの安全な接続を確立できませんでした"}},
    {kStrUnknownServer,
     {u"the server's name is not known", u"nazwa serwera jest nieznana",
      u"numele serverului nu este cunoscut", u"サーバー名が見つかりません"}},
    {kStrBadAddress,
     {u"the server's address in the settings is not valid",
      u"adres serwera w ustawieniach jest nieprawidłowy", u"adresa serverului din setări nu este validă",
      u"設定にあるサーバーのアドレスが正しくありません"}},
    {kStrTransferFailed,
     {u"the transfer failed", u"przesyłanie nie powiodło się", u"transferul a eșuat", u"転送に失敗しました"}},
    {kStrNoReports,
     {u"There are no problem reports to send.", u"Nie ma raportów o błędach do wysłania.",
      u"Nu există rapoarte de probleme de trimis.", u"送信するエラーレポートはありません。"}},
    {kStrNoReportsHowTo,
     {u"You can still send us a comment with the \"Send\" button, or a report saved earlier once you have "
      u"loaded it with \"Load from file...\".",
      u"Możesz nadal wysłać nam komentarz przyciskiem „Wyślij” albo raport zapisany wcześniej, gdy wczytasz "
      u"go przyciskiem „Wczytaj z pliku...”.",
      u"Ne puteți trimite în continuare un comentariu cu butonul „Trimite” sau un raport salvat mai devreme, "
      u"după ce l-ați încărcat cu „Încărcare din fișier...”.",
      u"「送信」ボタンでコメントだけを送ることも、以前に保存したレポートを「ファイルから読み込む...」で読み"
      u"込んでから送ることもできます。"}},

    // The main dialog.
    {kDlgTitle, {u"Error report", u"Raport o błędzie", u"Raport de eroare", u"エラーレポート"}},
    {kDlgIntro,
     {u"An error occurred, and a report describing it was written.",
      u"Wystąpił błąd; przygotowano raport opisujący to zdarzenie.",
      u"A apărut o eroare și a fost întocmit un raport care o descrie.",
      u"エラーが発生しました。この事象を記述したレポートが作成されました。"}},
    {kDlgPromise,
     {u"Tarn Software will do its best to fix the error in the next version.",
      u"Tarn Software dołoży starań, by usunąć ten błąd w następnej wersji.",
      u"Tarn Software va face tot posibilul să corecteze eroarea în versiunea următoare.",
      u"Tarn Software は次のリリースでこのエラーの修正に努めます。"}},
    {kDlgHowTo,
     {u"To send the report to us, use the \"Send\" button at the bottom of the window. To learn more about "
      u"our privacy policy, use the \"Privacy policy\" button.",
      u"Aby wysłać nam raport, użyj przycisku „Wyślij” na dole okna. Więcej o naszej polityce prywatności "
      u"dowiesz się po naciśnięciu przycisku „Polityka prywatności”.",
      u"Pentru a ne trimite raportul, folosiți butonul „Trimite” din partea de jos a ferestrei. Pentru a "
      u"afla mai "
      u"multe despre politica noastră de confidențialitate, folosiți butonul „Politica de "
      u"confidențialitate”.",
      u"レポートを送信するには、ウィンドウ下部の「送信」ボタンを押してください。プライバシーポリシーに"
      u"ついては"
      u"「プライバシーポリシー」ボタンを押してください。"}},
    {kDlgReportLabel, {u"Report", u"Raport", u"Raport", u"レポート"}},
    {kDlgSave, {u"Save to file...", u"Zapisz do pliku...", u"Salvare în fișier...", u"ファイルに保存..."}},
    {kDlgLoad,
     {u"Load from file...", u"Wczytaj z pliku...", u"Încărcare din fișier...", u"ファイルから読み込む..."}},
    {kDlgCommentLabel,
     {u"Additional information", u"Dodatkowe informacje", u"Informații suplimentare", u"追加情報"}},
    {kDlgPrivacy,
     {u"Privacy policy...", u"Polityka prywatności...", u"Politica de confidențialitate...",
      u"プライバシーポリシー..."}},
    {kDlgSend, {u"Send", u"Wyślij", u"Trimite", u"送信"}},
    {kDlgCancel, {u"Cancel", u"Anuluj", u"Anulare", u"キャンセル"}},

    // The About box.
    {kAboutTitle, {u"About Report", u"O programie Report", u"Despre Report", u"Report について"}},
    {kAboutVersion,
     {u"Report Version 1.0", u"Report wersja 1.0", u"Report versiunea 1.0", u"Report バージョン 1.0"}},
    {kAboutCopyright,
     {u"Copyright (C) Tarn Software Sp. z o. o.", u"Prawa autorskie (C) Tarn Software Sp. z o. o.",
      u"Drepturi de autor (C) Tarn Software Sp. z o. o.", u"著作権 (C) Tarn Software Sp. z o. o."}},
    {kAboutOk, {u"OK", u"OK", u"OK", u"OK"}},
};

}  // namespace

// The table is a static local: it is built once, on the first call, even when several threads make
// that call together, and the reference stays valid until the program's static objects are
// destroyed.
const plat::StringTable& Strings() {
  // The languages are listed in the order of the columns in kStrings. Nothing in the types ties
  // the two together, so a language moved here but not in the rows would show its users another
  // one's texts. A fifth language needs an entry here and a text in each row; a text left empty
  // falls back to English.
  static const plat::StringTable table =
      plat::MakeStringTable("report", {kLangEnglish, kLangPolish, kLangRomanian, kLangJapanese}, kStrings);
  return table;
}

// The text comes back with its placeholders unfilled, and the caller puts the values in:
// kStrServerAnswered gives "the server answered %d", which with 503 becomes the %s of kStrNotSent.
// A translation therefore has to keep the same placeholder as the English text.
std::u16string LoadStringForLanguage(int id, uint16_t language) { return Strings().Text(id, language); }

// Each text is looked up on its own, so a language that lacks one gets that text in English and
// keeps the others.
DialogTexts TextsOfLanguage(uint16_t language) {
  auto t = [language](int id) { return LoadStringForLanguage(id, language); };
  // Filled by position, in the order in which DialogTexts declares its members. They are all
  // strings, so two swapped entries would compile and put, say, the label of Save on Load; a
  // member added to the struct needs its lookup at the same place here.
  return {t(kDlgTitle), t(kDlgIntro),        t(kDlgPromise), t(kDlgHowTo), t(kDlgReportLabel), t(kDlgSave),
          t(kDlgLoad),  t(kDlgCommentLabel), t(kDlgPrivacy), t(kDlgSend),  t(kDlgCancel)};
}

AboutTexts TextsOfAbout(uint16_t language) {
  auto t = [language](int id) { return LoadStringForLanguage(id, language); };
  // The order is that of the members of AboutTexts, under the same rule as for the main dialog.
  return {t(kAboutTitle), t(kAboutVersion), t(kAboutCopyright), t(kAboutOk)};
}

}  // namespace report
