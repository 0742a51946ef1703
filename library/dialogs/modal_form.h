// The base of the library's own dialog forms: a dialog that ends with a modal result the
// way the forms of the script environment always have. A button carries the result it
// ends the form with; the default button answers Enter, the cancel button answers Escape,
// and closing the window by its close box ends the form with kModalCancel.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QStyle>

class QPushButton;

namespace velmora::library::dialogs {

inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;
inline constexpr int kModalYes = 6;
inline constexpr int kModalNo = 7;

class ModalForm : public QDialog {
 public:
  explicit ModalForm(QWidget* parent = nullptr);

 protected:
  // Makes the button end the form with result when clicked.
  void SetModalResult(QPushButton* button, int result);
  // The button that answers Enter.
  void SetDefaultButton(QPushButton* button);
  // The button that answers Escape.
  void SetCancelButton(QPushButton* button) { cancel_button_ = button; }
  // A panel of the window colour, with a single-line border or none.
  static QWidget* WindowPanel(QWidget* parent, const char* name, bool border);

  // A button of a standard kind: its icon, its caption and the result it ends the form with.
  struct ButtonKind {
    QStyle::StandardPixmap icon;
    QString caption;
    int result;
  };
  // Puts two 75-pixel buttons into the panel, "BitBtn1" at its left end as the default
  // button and "BitBtn2" at its right end as the cancel button.
  void AddButtons(QWidget* panel, const QMargins& margins, const ButtonKind& left, const ButtonKind& right);

  void keyPressEvent(QKeyEvent* event) override;
  // What the close box (and anything else that rejects the dialog) does.
  void reject() override { done(kModalCancel); }

 private:
  QPushButton* cancel_button_ = nullptr;
};

}  // namespace velmora::library::dialogs
