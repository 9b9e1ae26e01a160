#include "app/start_up.hpp"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <memory>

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

}  // namespace

int Run_Program(char* executable_path) {
  number_text::Read_Number_Format_Settings();
  // The program takes no options, Qt's own included: it sees the path alone.
  int argc = 1;
  char* argv[] = {executable_path, nullptr};
  QApplication application(argc, argv);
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
