#include "planner/start_up.hpp"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "number_text/number_format.hpp"
#include "planner/planner_options.hpp"
#include "planner/planner_window.hpp"
#include "planning/sine.hpp"
#include "platform/errors.hpp"

namespace planner {

namespace {

// Qt's own options (-platform and the like) are taken out by QApplication;
// the rest are the planner's.
QStringList Planner_Arguments() {
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  return arguments;
}

int Usage_Error(const QString& message) {
  std::fprintf(stderr, "quarnel-planner: %s\nTry 'quarnel-planner --help' for more information.\n",
               message.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int Run_Planner(int argc, char** argv) {
  number_text::Read_Number_Format_Settings();
  // The command line is read before a display is opened: --help and
  // --version (help2man runs them at build time) and a usage error need none.
  // Only Qt's own options (one dash: -platform, -style) wait for the application.
  QStringList early;
  for (int i = 1; i < argc; ++i) early << QString::fromLocal8Bit(argv[i]);
  const bool qt_options = std::any_of(early.begin(), early.end(), [](const QString& argument) {
    return argument.startsWith('-') && !argument.startsWith("--") && argument != "-h";
  });
  if (!qt_options) {
    const QCoreApplication core(argc, argv);
    const auto command = Read_Command_Line(early);
    if (command.Usage_Error) return Usage_Error(*command.Usage_Error);
    if (command.Print) {
      std::fputs(command.Print->toLocal8Bit().constData(), stdout);
      return 0;
    }
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qt_options) {
    std::fputs("quarnel-planner: cannot open a display: DISPLAY is not set; use xvfb-run or quarnel-cli\n", stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName("quarnel");
  QApplication::setApplicationName("quarnel-planner");
  QApplication::setApplicationVersion(QUARNEL_VERSION);
  const auto command = Read_Command_Line(Planner_Arguments());
  if (command.Usage_Error) return Usage_Error(*command.Usage_Error);
  if (command.Print) {
    std::fputs(command.Print->toLocal8Bit().constData(), stdout);
    return 0;
  }
  try {
    static_cast<void>(planning::Table_Sine());
  } catch (const platform::ESine_Variant& error) {
    std::fprintf(stderr, "quarnel-planner: %s\n", error.what());
    return 2;
  }
  TPlanner_Window window(command.Inputs);
  window.show();
  const int code = QApplication::exec();
  // A write is awaited, so that its file is whole or untouched; a plan or an
  // analysis inside a transform cannot stop, so the process ends without it.
  window.Wait_For_Write();
  if (window.Computing()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace planner
