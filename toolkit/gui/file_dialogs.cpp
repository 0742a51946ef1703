/*
 * Prepares Qt file choosers from the programs' pipe-separated filters. SetUpOpenChooser makes an
 * open-existing-file chooser using the name filters from QtNameFilters, PresetFileChooser points
 * it at a starting file or folder, and ChosenFile reads back an absolute path once it is accepted.
 */
#include "toolkit/gui/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace velmora::toolkit {

QStringList QtNameFilters(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(u'|');
  QStringList filters;
  // Walks the description and pattern pairs; a trailing part with no pair is dropped, so "A|*.a|B"
  // gives only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == u"*.*") pattern = QStringLiteral("*");
    }
    filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters;
}

void SetUpOpenChooser(QFileDialog& dialog, const QString& objectName, const QString& pipeFilter) {
  dialog.setObjectName(objectName);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(QtNameFilters(pipeFilter));
}

void PresetFileChooser(QFileDialog& dialog, const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QFileInfo preset(fileName);
  if (preset.isDir()) {
    dialog.setDirectory(preset.absoluteFilePath());
    return;
  }
  dialog.setDirectory(preset.absolutePath());
  dialog.selectFile(preset.fileName());
}

bool ChosenFile(const QFileDialog& dialog, QString& fileName) {
  const QStringList chosen = dialog.selectedFiles();
  // An empty selection or an empty first entry leaves fileName untouched.
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  fileName = QFileInfo(chosen.first()).absoluteFilePath();
  return true;
}

}  // namespace velmora::toolkit
