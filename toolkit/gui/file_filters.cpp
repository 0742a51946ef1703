/*
 * Turns "description|patterns" pairs into Qt name filters of the form "description (p1 p2)",
 * writing *.* as *; a trailing unpaired part is dropped.
 */
#include "toolkit/gui/file_filters.h"

namespace velmora::toolkit {

QStringList QtNameFilters(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == u"*.*") pattern = QStringLiteral("*");
    }
    filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters;
}

}  // namespace velmora::toolkit
