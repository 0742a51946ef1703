// TVelmoraLexer: the editor's highlighter for Velmora source. Styles come from the rules in
// highlighter.h; each line keeps what it leaves open (a comment, the block depth) in the
// editor's line state, so editing a line restyles from there on, and the block depth gives
// the fold levels.
#pragma once

#include <Qsci/qscilexercustom.h>

namespace velmora::ide {

class TVelmoraLexer final : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit TVelmoraLexer(QObject* parent = nullptr);

  const char* language() const override { return "Velmora"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  const char* wordCharacters() const override;

  QColor defaultColor(int style) const override;
  QFont defaultFont(int style) const override;
  QColor defaultPaper(int style) const override;

  // The editor's font: a fixed-pitch face, 13 pixels high.
  static QFont EditorFont();
};

}  // namespace velmora::ide
