/*
 * Connects the widget-free highlighter rules to a QScintilla custom lexer. Style names, colours
 * and fonts come from StyleFormat. styleText restyles whole lines from the first one touched,
 * seeding the scanner with the state packed into the previous line's line state and writing each
 * line's result back, so later calls can resume from any line. The block depth before and after
 * each line gives its fold level.
 */
#include "ide/lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <vector>

#include "ide/highlighter.h"

namespace velmora::ide {

namespace {

// The TColor holds red in the low byte, then green, then blue; 0x0000FF becomes pure red.
QColor ToQColor(toolkit::TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

}  // namespace

TVelmoraLexer::TVelmoraLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString TVelmoraLexer::description(int style) const {
  if (style < 0 || style >= kStyleCount) return {};
  return QString::fromLatin1(StyleFormat(style).name);
}

const char* TVelmoraLexer::wordCharacters() const {
  return "0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

QFont TVelmoraLexer::EditorFont() {
  // "Courier New" where it is installed; otherwise the system's fixed-pitch face.
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // 13 pixels at the usual 96 dots per inch; the editor sizes its fonts in points.
  font.setPointSizeF(9.75);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QColor TVelmoraLexer::defaultColor(int style) const { return ToQColor(StyleFormat(style).color); }

QFont TVelmoraLexer::defaultFont(int style) const {
  QFont font = EditorFont();
  const TStyleFormat& format = StyleFormat(style);
  font.setBold(format.bold);
  font.setItalic(format.italic);
  font.setUnderline(format.underline);
  return font;
}

QColor TVelmoraLexer::defaultPaper(int) const { return Qt::white; }

void TVelmoraLexer::styleText(int start, int end) {
  QsciScintilla* sci = editor();
  if (sci == nullptr || end <= start) return;
  const int firstLine = static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
  const int lastLine = static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, end));
  TLineState state;
  if (firstLine > 0) {
    state = TLineState::Unpack(static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1)));
  }
  const int from = static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine));
  // Styling starts at the start of the first line rather than at start, so StyleLine always sees
  // whole lines.
  startStyling(from);
  std::vector<std::uint8_t> styles;
  for (int line = firstLine; line <= lastLine; ++line) {
    const int lineStart = static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    const int lineEnd = static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line));
    const int nextStart = line + 1 < sci->lines()
                              ? static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1))
                              : lineEnd;
    const QByteArray text = sci->bytes(lineStart, lineEnd);
    // bytes() ends its copy with a terminating zero.
    const std::string_view bytes(text.constData(), static_cast<std::size_t>(lineEnd - lineStart));
    styles.assign(bytes.size(), kStyleDefault);
    const int depthBefore = state.depth;
    state = StyleLine(bytes, state, styles);

    // Consecutive bytes of one style become a single setStyling call; styles {3,3,1} give
    // setStyling(2,3) then setStyling(1,1). Reaching styles.size() flushes the last run, and an
    // empty line makes no call.
    std::size_t run = 0;
    for (std::size_t i = 1; i <= styles.size(); ++i) {
      if (i == styles.size() || styles[i] != styles[run]) {
        setStyling(static_cast<int>(i - run), styles[run]);
        run = i;
      }
    }
    // The line-end bytes, absent on the last line, take the style of a comment still open, so a
    // comment or directive spanning lines looks unbroken.
    if (nextStart > lineEnd) {
      const int eolStyle = state.comment == TLineState::kNone ? kStyleDefault
                           : state.directive                 ? kStylePreprocessor
                                                             : kStyleComment;
      setStyling(nextStart - lineEnd, eolStyle);
    }

    // The packed state is what the next line's styling starts from.
    sci->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, state.Pack());
    // A line's fold level is the depth before it; a line that raises the depth is a fold header,
    // and a line of only spaces and tabs is marked white. Depth 0 before and 1 after gives
    // SC_FOLDLEVELBASE with the header flag.
    int level = QsciScintillaBase::SC_FOLDLEVELBASE + depthBefore;
    if (state.depth > depthBefore) level |= QsciScintillaBase::SC_FOLDLEVELHEADERFLAG;
    if (bytes.find_first_not_of(" \t") == std::string_view::npos) level |= QsciScintillaBase::SC_FOLDLEVELWHITEFLAG;
    sci->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, level);
  }
}

}  // namespace velmora::ide
