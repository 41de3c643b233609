// The reading text control: the text of one reading panel, shown and edited
// in a QPlainTextEdit. It shows the panel model (reader/windows) and hands
// every edit of the user back to it as one change with its kind (typing,
// deleting, cutting, pasting, dropping), so the model keeps the reading
// mark in step and holds the undo steps. The word being read is an extra
// selection, which never touches the text or its undo; the reading mark is
// drawn as two small red triangles around its character. Plain text only:
// pasting and dropping take Unicode text; files dropped on it are the
// window's to open.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

#include "platform/messages.h"
#include "reader/windows/reading_panel.h"

class CNewMenu;

// The highlight's colour, RGB(247, 209, 23).
inline const QColor kHighlightColour(247, 209, 23);

class CTextSelRichEdit : public QPlainTextEdit, public IReadingPanelObserver {
 public:
  CTextSelRichEdit(CReadingPanelModel* panel, plat::HWND dialog, QWidget* parent = nullptr);
  ~CTextSelRichEdit() override;

  CReadingPanelModel* Panel() const { return panel_; }
  // Where the reading mark's character is (viewport coordinates) and the
  // line height; false without a mark or when it is out of view.
  bool MarkGeometry(int* top, int* lineHeight) const;
  // Told after every paint, as the mark strip wants it (top, line height).
  std::function<void(int, int)> onMarkMoved;

  // Clipboard work the logic asks for.
  void OnClipboardAction(CReadingPanelModel& panel, int action) override;
  void OnPanelChanged(CReadingPanelModel& panel, unsigned what) override;

  // Runs `edit` as one user change of `kind` (the document's changes during
  // it are collected and handed to the model once).
  void UserEdit(EditKind kind, const std::function<void()>& edit);
  // The context menu at a point (viewport coordinates); `byKeyboard` when
  // it was asked for from the keyboard.
  void ShowContextMenu(QPoint at, bool byKeyboard);
  // The model's state is shown (the whole text again when `text`).
  void ApplyModel(unsigned what);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void OnContentsChange(int position, int removed, int added);
  void OnCursorMoved();
  void Commit();
  void ReportCaret();
  void ApplyText();
  void ApplySelection();
  void ApplyHighlight();
  // Scrolls, when the line of `position` has left the band the reading is
  // kept in, so that it stands in the upper third of the view.
  void KeepInReadingBand(int position);
  // The text's column no wider than a readable measure, centred.
  void UpdateMeasure();
  // Lines wrap anywhere (for a text with a run of characters too long to
  // wrap by words in good time) or at word boundaries.
  void WrapAnywhere(bool anywhere);
  void PostCommand(unsigned id);
  bool FilterWhileReadOnly(QKeyEvent* e);

  CReadingPanelModel* panel_;
  plat::HWND dialog_;
  // Set while the view applies the model (its own changes are not edits).
  int applying_ = 0;
  // The changes of one user edit: untouched characters at the start and
  // the end of the text, and the length the document has now.
  bool collecting_ = false;
  EditKind kind_ = EditKind::kTyping;
  int head_ = 0, tail_ = 0, length_ = 0, oldLength_ = 0;
  int drop_ = -1;
  bool keyboardMenu_ = false;
  int lastHighlightStart_ = -1, lastHighlightEnd_ = -1;
};

// Told each time a view shows a new highlighted word (the reader's own
// pictures of its windows are taken then).
extern std::function<void(CTextSelRichEdit*)> g_onWordShown;

// Text of a document for the view: paragraph breaks ("\r") as line feeds.
QString ToViewText(const std::u16string& text);
// The view's selected text as the model keeps it ("\r" for paragraph breaks).
std::u16string FromViewText(const QString& text);
