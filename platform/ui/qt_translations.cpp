/*
 * Gives Qt's own texts the interface's language by loading the "qtbase_" file Qt's installation
 * holds for a language code. Where no such file loads and the code is "ro", a translator that
 * looks texts up in a built-in table stands in for it. One static pointer owns the translator in
 * use, and each call takes the old one out before it tries the new one. A failed call therefore
 * leaves Qt with none from here, not with the previous language.
 */
#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>
#include <memory>

#include "platform/log.h"

namespace plat::ui {

namespace {

// Qt ships no Romanian translation of its own texts. These are the ones our
// windows show (the message boxes' buttons, the file dialogs), by Qt's
// context and English text, in our own Romanian.
struct QtText {
  // Compared whole, together with the English text. The same words can stand under several
  // contexts: "Open" has an entry for QPlatformTheme and another for QFileDialog.
  const char* context;
  // The lookup key, which must equal Qt's source text byte for byte, with its "&", "%1", line
  // breaks and spaces. "Show " keeps its trailing space for this reason, and "&Save" is a
  // different key from "Save".
  const char* english;
  // UTF-8, since translate() decodes it with fromUtf8. Keep each "%1" of the English text, because
  // Qt puts the file name or number there; "&" marks the letter of the keyboard shortcut and may
  // move to another one.
  const char* romanian;
};
// The order matters only for duplicates, as the first match wins. Entries that differ just in
// case, such as "All Files (*)" and "All files (*)", are both needed because the comparison is
// case-sensitive. A text missing here is shown in English.
constexpr QtText kRomanianQtTexts[] = {
    {"QPlatformTheme", "Save", "Salvare"},
    {"QPlatformTheme", "Save All", "Salvează tot"},
    {"QPlatformTheme", "Open", "Deschide"},
    {"QPlatformTheme", "&Yes", "&Da"},
    {"QPlatformTheme", "Yes to &All", "Da pentru &toate"},
    {"QPlatformTheme", "&No", "&Nu"},
    {"QPlatformTheme", "N&o to All", "N&u pentru toate"},
    {"QPlatformTheme", "Abort", "Abandonare"},
    {"QPlatformTheme", "Retry", "Reîncercare"},
    {"QPlatformTheme", "Ignore", "Ignorare"},
    {"QPlatformTheme", "Close", "Închide"},
    {"QPlatformTheme", "Cancel", "Anulare"},
    {"QPlatformTheme", "Discard", "Renunță"},
    {"QPlatformTheme", "Help", "Ajutor"},
    {"QPlatformTheme", "Apply", "Aplicare"},
    {"QPlatformTheme", "Reset", "Resetare"},
    {"QPlatformTheme", "Restore Defaults", "Restabilește valorile implicite"},
    {"QMessageBox", "Show Details...", "Afișează detaliile..."},
    {"QMessageBox", "Hide Details...", "Ascunde detaliile..."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nFolderul nu a fost găsit.\nVerificați dacă ați dat numele corect al folderului."},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nFișierul nu a fost găsit.\nVerificați dacă ați dat numele corect al fișierului."},
    {"QFileDialog", "%1 File", "Fișier %1"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
     "%1 există deja.\nDoriți să îl înlocuiți?"},
    {"QFileDialog", "&Choose", "&Alege"},
    {"QFileDialog", "&Delete", "Ș&terge"},
    {"QFileDialog", "&New Folder", "&Folder nou"},
    {"QFileDialog", "&Open", "&Deschide"},
    {"QFileDialog", "&Rename", "&Redenumește"},
    {"QFileDialog", "&Save", "&Salvează"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "„%1” este protejat la scriere.\nDoriți totuși să îl ștergeți?"},
    {"QFileDialog", "All Files (*)", "Toate fișierele (*)"},
    {"QFileDialog", "All files (*)", "Toate fișierele (*)"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Sigur doriți să ștergeți „%1”?"},
    {"QFileDialog", "Back", "Înapoi"},
    {"QFileDialog", "Change to detail view mode", "Comută la vizualizarea cu detalii"},
    {"QFileDialog", "Change to list view mode", "Comută la vizualizarea ca listă"},
    {"QFileDialog", "Could not delete directory.", "Folderul nu a putut fi șters."},
    {"QFileDialog", "Create New Folder", "Creează un folder nou"},
    {"QFileDialog", "Create a New Folder", "Creează un folder nou"},
    {"QFileDialog", "Delete", "Șterge"},
    {"QFileDialog", "Detail View", "Detalii"},
    {"QFileDialog", "Directories", "Foldere"},
    {"QFileDialog", "Directory:", "Folder:"},
    {"QFileDialog", "Drive", "Unitate"},
    {"QFileDialog", "File", "Fișier"},
    {"QFileDialog", "File &name:", "&Nume fișier:"},
    {"QFileDialog", "File Folder", "Folder de fișiere"},
    {"QFileDialog", "Files", "Fișiere"},
    {"QFileDialog", "Files of type:", "Fișiere de tipul:"},
    {"QFileDialog", "Find Directory", "Caută folderul"},
    {"QFileDialog", "Forward", "Înainte"},
    {"QFileDialog", "Go back", "Înapoi"},
    {"QFileDialog", "Go forward", "Înainte"},
    {"QFileDialog", "Go to the parent directory", "Mergi la folderul părinte"},
    {"QFileDialog", "List View", "Listă"},
    {"QFileDialog", "List of places and bookmarks", "Lista locurilor și a semnelor de carte"},
    {"QFileDialog", "Look in:", "Caută în:"},
    {"QFileDialog", "My Computer", "Calculatorul meu"},
    {"QFileDialog", "New Folder", "Folder nou"},
    {"QFileDialog", "Open", "Deschide"},
    {"QFileDialog", "Parent Directory", "Folderul părinte"},
    {"QFileDialog", "Recent Places", "Locuri recente"},
    {"QFileDialog", "Remove", "Elimină"},
    {"QFileDialog", "Save As", "Salvare ca"},
    {"QFileDialog", "Shortcut", "Scurtătură"},
    {"QFileDialog", "Show ", "Afișează "},
    {"QFileDialog", "Show &hidden files", "Afișează fișierele &ascunse"},
    {"QFileDialog", "Sidebar", "Bară laterală"},
    {"QFileDialog", "Unknown", "Necunoscut"},
    {"QFileSystemModel", "%1 byte(s)", "%1 octet(i)"},
    {"QFileSystemModel", "%1 bytes", "%1 octeți"},
    {"QFileSystemModel",
     "<b>The name \"%1\" can not be used.</b><p>Try using another name, with fewer characters or no "
     "punctuations "
     "marks.",
     "<b>Numele „%1” nu poate fi folosit.</b><p>Încercați alt nume, cu mai puține caractere sau fără semne "
     "de "
     "punctuație."},
    {"QFileSystemModel", "Computer", "Calculator"},
    {"QFileSystemModel", "Date Modified", "Data modificării"},
    {"QFileSystemModel", "Invalid filename", "Nume de fișier nevalid"},
    {"QFileSystemModel", "Kind", "Fel"},
    {"QFileSystemModel", "My Computer", "Calculatorul meu"},
    {"QFileSystemModel", "Name", "Nume"},
    {"QFileSystemModel", "Size", "Dimensiune"},
    {"QFileSystemModel", "Type", "Tip"},
};

// Answers from the table above instead of from a loaded file, so it needs no load() and holds no
// data of its own.
class RomanianQtTranslator : public QTranslator {
 public:
  // The base class judges by what was loaded into it, and nothing is loaded here. Without this
  // override Qt would take the translator for an empty one.
  bool isEmpty() const override { return false; }
  // The disambiguation and the plural count are ignored, so one Romanian text serves every number:
  // "%1 byte(s)" gives "%1 octet(i)" for 1 and for 5 alike.
  QString translate(const char* context, const char* source, const char*, int) const override {
    // strcmp must not be given a null pointer.
    if (!context || !source) return {};
    // Both strings have to match. ("QMessageBox", "Show Details...") gives "Afișează
    // detaliile...", while the same text under "QFileDialog" finds nothing.
    for (const QtText& t : kRomanianQtTexts)
      if (std::strcmp(t.context, context) == 0 && std::strcmp(t.english, source) == 0)
        return QString::fromUtf8(t.romanian);
    // A null string, not an empty one, tells Qt that this translator has no answer; it then asks
    // the other translators and at last uses the English source text.
    return {};
  }
};

}  // namespace

// Call it on the application's thread: the static pointer has no lock, and Qt's windows react to a
// change of translator.
bool InstallQtTranslations(const std::string& code) {
  // Qt keeps only a plain pointer to an installed translator, so the object has to outlive this
  // call.
  static std::unique_ptr<QTranslator> installed;
  // Done before the code is looked at, so that both an empty code and an unknown one end with Qt's
  // English texts. After "pl", a call with "xx" must not leave Polish buttons behind.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  // An empty code just removes the translation, and without an application object there is nothing
  // to install into. Both return false without a log line.
  if (code.empty() || !QCoreApplication::instance()) return false;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Held by its base type so that the Romanian table can take its place below. For "pl" the name
  // asked for is "qtbase_pl".
  std::unique_ptr<QTranslator> translator = std::make_unique<QTranslator>();
  // "qtbase" holds the texts of the widgets, dialogs and message boxes.
  const bool loaded = translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code), folder);
  // The table is used only after the load has failed, so a Romanian file found in the folder would
  // take precedence over it.
  if (!loaded && code == "ro") {
    translator = std::make_unique<RomanianQtTranslator>();
  } else if (!loaded) {
    LogInfo("language", "Qt has no translation for \"%s\" in %s; its own texts stay English", code.c_str(),
            folder.toUtf8().constData());
    // The translator that failed to load dies here, and `installed` stays null.
    return false;
  }
  // Moving the unique_ptr afterwards does not move the object, so the address Qt has just been
  // given stays valid.
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace plat::ui
