// planner_driver: quarnel-planner, started as the user starts it, with a
// scripted user who waits for the plan and the choice's spectrum, then acts.
//
//   planner_driver screenshot PNG [OPTIONS]   saves the window to PNG
//   planner_driver write [OPTIONS]            presses Ctrl+S, prints the status line
//   planner_driver close [OPTIONS]            closes the window while its first plan is at work
//
// OPTIONS are quarnel-planner's. Ends with 0 once the action is done.

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "planner/planner_window.hpp"
#include "planner/start_up.hpp"

namespace {

using planner::TPlanner_Window;

std::string Action;
std::string Png;
constexpr int Close_Delay_Ms = 300;  // the analysis is under way by then

void Act(TPlanner_Window& window) {
  if (Action == "screenshot") {
    window.grab().save(QString::fromStdString(Png));
    QApplication::quit();
    return;
  }
  QObject::connect(&window, &TPlanner_Window::Write_Finished, &window, [&window] {
    std::printf("%s\n", window.Status_Label->text().toUtf8().constData());
    QApplication::quit();
  });
  // A shortcut reaches the active window only; no window manager activates it here.
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) std::fputs("planner_driver: the window is not active\n", stderr);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
}

// Closes the window while the first plan's table is measured and analysed,
// once its sizes have shown; prints "closing" first.
void Close_While_Working(TPlanner_Window& window) {
  QObject::connect(
      &window, &TPlanner_Window::Sizes_Shown, &window,
      [&window] {
        QTimer::singleShot(Close_Delay_Ms, &window, [&window] {
          std::printf("closing\n");
          std::fflush(stdout);
          window.close();
        });
      },
      Qt::SingleShotConnection);
}

// Waits for the plan's last figure and the spectrum, in either order.
void Watch(TPlanner_Window& window) {
  if (Action == "close") {
    Close_While_Working(window);
    return;
  }
  auto* const seen = new int(0);
  const auto one_more = [&window, seen] {
    if (++*seen == 2) QTimer::singleShot(0, &window, [&window] { Act(window); });
  };
  QObject::connect(&window, &TPlanner_Window::Plan_Finished, &window, one_more, Qt::SingleShotConnection);
  QObject::connect(&window, &TPlanner_Window::Spectrum_Shown, &window, one_more, Qt::SingleShotConnection);
  QObject::connect(&window, &QObject::destroyed, [seen] { delete seen; });
}

class TScripted_User final : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* const window = dynamic_cast<TPlanner_Window*>(watched); window != nullptr && !Watching) {
        Watching = true;
        Watch(*window);
      }
    return false;
  }

private:
  bool Watching = false;
};

// Called from every application's constructor: the planner's command line is
// first read under a QCoreApplication, which qApp would take for a QApplication.
void Install_Scripted_User() {
  QCoreApplication* const application = QCoreApplication::instance();
  application->installEventFilter(new TScripted_User(application));
}

}  // namespace

int main(int argc, char** argv) {
  const bool screenshot = argc > 2 && std::string(argv[1]) == "screenshot";
  if (argc < 2 || !(screenshot || std::string(argv[1]) == "write" || std::string(argv[1]) == "close")) {
    std::fputs("usage: planner_driver screenshot PNG [OPTIONS] | write [OPTIONS] | close [OPTIONS]\n", stderr);
    return 2;
  }
  Action = argv[1];
  if (screenshot) Png = argv[2];
  const int skipped = screenshot ? 2 : 1;
  std::vector<char*> arguments{argv[0]};
  arguments.insert(arguments.end(), argv + 1 + skipped, argv + argc);
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;
  qAddPreRoutine(Install_Scripted_User);
  return planner::Run_Planner(count, arguments.data());
}
