// File chooser filters: the programs write them in the "description|patterns|..." form,
// Qt's file dialogs take one "description (patterns)" entry per filter.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora::toolkit {

// "Text files|*.txt;*.ini|All|*.*" -> {"Text files (*.txt *.ini)", "All (*)"}.
QStringList QtNameFilters(const QString& pipeFilter);

}  // namespace velmora::toolkit
