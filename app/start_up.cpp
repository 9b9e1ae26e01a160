#include "app/start_up.hpp"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/error_dialog.hpp"
#include "app/main_form.hpp"
#include "number_text/number_format.hpp"
#include "planning/sine.hpp"

namespace app {

namespace {

QIcon Main_Icon() {
  QIcon icon;
  for (const int size : {256, 128, 64, 48, 32, 16})
    icon.addFile(QStringLiteral(":/MAINICON/%1.png").arg(size), QSize(size, size));
  return icon;
}

// Qt leaves the placement to the window manager; the window opens centred instead.
void Show_Centred(QWidget& window) {
  QRect frame(QPoint(0, 0), window.size());
  frame.moveCenter(window.screen()->availableGeometry().center());
  window.move(frame.topLeft());
  window.show();
}

// Qt ends the process with abort() when no display opens (exit 134, a core
// dump and a list of its plug-ins). While the application is made, Qt's
// messages are held back: a fatal one ends the program as a start-up error
// with one line, the others are passed on once the application stands.
std::vector<std::pair<QtMsgType, QString>> Held_Messages;

std::string Display_Fault(const QString& fatal) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return "DISPLAY is not set";
  const QString reason = Held_Messages.empty() ? fatal.section('\n', 0, 0) : Held_Messages.front().second;
  return reason.trimmed().toStdString();
}

void Hold_Message(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    Held_Messages.emplace_back(type, message);
    return;
  }
  std::fprintf(stderr, "quarnel: cannot open a display: %s; use xvfb-run or quarnel-cli\n",
               Display_Fault(message).c_str());
  std::_Exit(Start_Up_Error_Exit_Code);
}

// The application, or the end of the program when it cannot be made.
std::unique_ptr<QApplication> Make_Application(int& argc, char** argv) {
  const QtMessageHandler previous = qInstallMessageHandler(Hold_Message);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  for (const auto& [type, message] : Held_Messages) qt_message_output(type, QMessageLogContext(), message);
  Held_Messages.clear();
  return application;
}

}  // namespace

int Run_Program(char* executable_path) {
  number_text::Read_Number_Format_Settings();
  // The program takes no options, Qt's own included: it sees the path alone.
  int argc = 1;
  char* argv[] = {executable_path, nullptr};
  const auto application = Make_Application(argc, argv);
  QApplication::setWindowIcon(Main_Icon());
  std::unique_ptr<TForm1> Form1;
  Dispatch(nullptr, [&] {
    static_cast<void>(planning::Table_Sine());  // a bad QUARNEL_SINE ends the program here
    Form1 = std::make_unique<TForm1>();
  });
  if (!Form1) return Program_Ending() ? 0 : Start_Up_Error_Exit_Code;
  Show_Centred(*Form1);
  return QApplication::exec();
}

}  // namespace app
