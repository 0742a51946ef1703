// Helpers for the programs' file choosers. The programs write filters in the
// "description|patterns|..." form; Qt's file dialogs take one "description (patterns)" entry
// per filter. Each program shows its choosers through its own dialog layer, so tests can
// answer them; these helpers are what every layer does before and after.
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;

namespace velmora::toolkit {

// "Text files|*.txt;*.ini|All|*.*" -> {"Text files (*.txt *.ini)", "All (*)"}.
QStringList QtNameFilters(const QString& pipeFilter);

// Makes the chooser one that opens an existing file, named objectName so tests find it.
void SetUpOpenChooser(QFileDialog& dialog, const QString& objectName, const QString& pipeFilter);
// Opens the chooser on a preset: the folder of fileName with the file selected, or the
// folder itself when fileName names one. An empty name leaves the chooser as it is.
void PresetFileChooser(QFileDialog& dialog, const QString& fileName);
// The full path the user chose in an accepted chooser; false when there is none.
bool ChosenFile(const QFileDialog& dialog, QString& fileName);

}  // namespace velmora::toolkit
