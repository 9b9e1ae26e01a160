#include "app/error_dialog.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

enum class TError_State { Idle, Showing, Ending };
TError_State State = TError_State::Idle;

void End_Program() {
  State = TError_State::Ending;
  // Leaves every running event loop, a dialog's included; main returns 0.
  QCoreApplication::exit(0);
}

QString To_QString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt breaks lines at LF and would draw the CR of each CR LF as a stray glyph.
QString Displayed_Text(std::string_view message) {
  return To_QString(Error_Text(message)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// True when the user chose Abort; OK, Escape and the close button all give false.
bool Ask_Abort(QWidget* owner, std::string_view message) {
  const auto title = Application_Title(QCoreApplication::applicationFilePath().toStdString());
  QMessageBox box(QMessageBox::Critical, To_QString(title), Displayed_Text(message), QMessageBox::NoButton, owner);
  box.setTextFormat(Qt::PlainText);
  // One role for both keeps them in this order under every platform's button layout.
  QPushButton* const ok = box.addButton(QStringLiteral("&OK"), QMessageBox::ActionRole);
  QPushButton* const abort = box.addButton(QStringLiteral("Abort"), QMessageBox::ActionRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);  // the close button clicks the escape button too
  box.exec();
  return box.clickedButton() == abort;
}

}  // namespace

std::string Application_Title(std::string_view executable_path) {
  const auto separator = executable_path.find_last_of("\\/:");
  const auto name = separator == std::string_view::npos ? executable_path : executable_path.substr(separator + 1);
  return std::string(name.substr(0, name.rfind('.')));
}

std::string Error_Text(std::string_view message) {
  std::string text(message);
  if (!text.empty() && text.back() != '.') text += '.';
  text += "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
  return text;
}

void Show_Error(QWidget* owner, std::string_view message) {
  if (State != TError_State::Idle) {
    End_Program();
    return;
  }
  State = TError_State::Showing;
  const bool abort = Ask_Abort(owner, message);
  if (State == TError_State::Ending) return;  // an error arrived while the dialog was open
  if (abort) {
    End_Program();
    return;
  }
  State = TError_State::Idle;
}

bool Program_Ending() noexcept { return State == TError_State::Ending; }

}  // namespace app
