#include "planner/start_up.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "number_text/number_format.hpp"
#include "planner/planner_options.hpp"
#include "planner/planner_window.hpp"
#include "planning/sine.hpp"
#include "platform/errors.hpp"
#include "settings/setting_table.hpp"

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

// Qt's own options have one dash (-platform, -style); one after an option
// that takes a value is that value (--tone-level -6).
bool Has_Qt_Options(const QStringList& arguments) {
  for (qsizetype a = 0; a < arguments.size(); ++a) {
    const auto* setting = settings::Setting_Of_Option(arguments[a].toStdString());
    if (setting != nullptr && !setting->Value_Name.empty()) {
      ++a;
    } else if (arguments[a].size() > 1 && arguments[a].startsWith('-') && !arguments[a].startsWith("--") &&
               arguments[a] != "-h") {
      return true;
    }
  }
  return false;
}

// The exit status of a command line that ends the program before the window
// opens: a refusal, or a text printed in its place; none for a window.
std::optional<int> Ending_Status(const TPlanner_Command& command) {
  if (command.Usage_Error) return Usage_Error(*command.Usage_Error);
  if (command.Error) {
    std::fprintf(stderr, "quarnel-planner: %s\n", command.Error->toLocal8Bit().constData());
    return 1;
  }
  if (command.Print) {
    std::fputs(command.Print->toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (!qEnvironmentVariableIsEmpty("QUARNEL_PLANNER_PRINT_INPUTS")) {
    std::fputs(Inputs_Text(command.Inputs).toLocal8Bit().constData(), stdout);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int Run_Planner(int argc, char** argv) {
  number_text::Read_Number_Format_Settings();
  // The command line is read before a display is opened: --help and
  // --version (help2man runs them at build time) and a usage error need none.
  // Only Qt's own options (one dash: -platform, -style) wait for the application.
  QStringList early;
  for (int i = 1; i < argc; ++i) early << QString::fromLocal8Bit(argv[i]);
  const bool qt_options = Has_Qt_Options(early);
  if (!qt_options) {
    const QCoreApplication core(argc, argv);
    if (const auto status = Ending_Status(Read_Command_Line(early))) return *status;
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
  if (const auto status = Ending_Status(command)) return *status;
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
