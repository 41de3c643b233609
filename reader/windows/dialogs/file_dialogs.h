// The reader's file dialogs with windows: Qt's file dialog, which is the
// desktop's own where the platform theme provides one, with the filters the
// reader builds ("name|patterns|...||").
#pragma once

#include <QStringList>
#include <string>
#include <vector>

class QWidget;

// Qt's name filters for a filter "name|patterns|...||": "name (p1 p2)".
QStringList QtNameFilters(const std::u16string& filter);

// The open-file dialog over `owner`: existing files only, one or several.
// False when cancelled.
bool RunOpenFileDialog(QWidget* owner, const std::u16string& filter, bool multiple,
                       std::vector<std::u16string>& files);
// The save dialog over `owner` with a default name and extension; asks before
// replacing a file. False when cancelled.
bool RunSaveFileDialog(QWidget* owner, const std::u16string& defaultName,
                       const std::u16string& defaultExtension, const std::u16string& filter,
                       std::u16string& path);
