// The planner's window on the offscreen platform, as a user meets it:
//   Planner_Start          the window made and shown until the default plan's sizes show
//   Planner_Sizes_After_Input  a typed step until the sizes of 65,024 show (four tones)
//   Planner_Stall_While_Analysing  the longest the event loop waits while a table
//                          of 8,323,072 words is measured and analysed on the workers
//   Planner_Close_While_Analysing  quarnel-planner (its driver) closed while that table
//                          is measured and analysed, until its process has ended
// Times are manual: the event loop runs while they are taken.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "planner/planner_window.hpp"

namespace {

using planner::TPlanner_Window;

constexpr int Wait_Ms = 60000;

void Planner_Start(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    TPlanner_Window window(planner::Default_Inputs());
    QSignalSpy sizes(&window, &TPlanner_Window::Sizes_Shown);
    QSignalSpy finished(&window, &TPlanner_Window::Plan_Finished);
    window.show();
    if (!sizes.wait(Wait_Ms)) state.SkipWithError("no sizes");
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
    if (finished.isEmpty() && !finished.wait(Wait_Ms)) state.SkipWithError("no plan");
  }
}
BENCHMARK(Planner_Start)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void Planner_Sizes_After_Input(benchmark::State& state) {
  auto inputs = planner::Default_Inputs();
  inputs.Tones = {"10.007e6", "23.0001e6", "47.00003e6", "91.123457e6"};
  TPlanner_Window window(inputs);
  window.show();
  QSignalSpy first(&window, &TPlanner_Window::Plan_Finished);
  if (!first.wait(Wait_Ms)) state.SkipWithError("no first plan");
  bool odd = false;
  for (auto _ : state) {
    QSignalSpy started(&window, &TPlanner_Window::Plan_Started);
    QSignalSpy sizes(&window, &TPlanner_Window::Sizes_Shown);
    QSignalSpy finished(&window, &TPlanner_Window::Plan_Finished);
    window.Candidates_Edit->selectAll();
    QTest::keyClicks(window.Candidates_Edit, (odd = !odd) ? "11" : "12");
    if (!started.wait(Wait_Ms)) state.SkipWithError("no plan");
    QElapsedTimer clock;
    clock.start();
    if (sizes.isEmpty() && !sizes.wait(Wait_Ms)) state.SkipWithError("no sizes");
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
    if (finished.isEmpty() && !finished.wait(Wait_Ms)) state.SkipWithError("no purity");
  }
}
BENCHMARK(Planner_Sizes_After_Input)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void Planner_Stall_While_Analysing(benchmark::State& state) {
  auto inputs = planner::Default_Inputs();
  inputs.Step = inputs.Min_Size = inputs.Max_Size = "8323072";
  inputs.Candidates = "1";
  qint64 longest = 0, worst = 0;
  for (auto _ : state) {
    QElapsedTimer clock, tick;
    clock.start();
    tick.start();
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    beat.start();
    TPlanner_Window window(inputs);
    QSignalSpy finished(&window, &TPlanner_Window::Plan_Finished);
    QSignalSpy shown(&window, &TPlanner_Window::Spectrum_Shown);
    window.show();
    // From the first painting on: the window's making and first paint are Planner_Start's.
    if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("not shown");
    QTest::qWait(0);
    tick.restart();
    longest = 0;
    while ((finished.isEmpty() || shown.isEmpty()) && clock.elapsed() < Wait_Ms) QTest::qWait(5);
    if (finished.isEmpty() || shown.isEmpty()) state.SkipWithError("no plan or spectrum");
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
    worst = std::max(worst, longest);
  }
  state.counters["longest_stall_ms"] = static_cast<double>(worst);
}
BENCHMARK(Planner_Stall_While_Analysing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The driver is built with the tests; without them this benchmark is left out.
#ifdef PLANNER_DRIVER
void Planner_Close_While_Analysing(benchmark::State& state) {
  for (auto _ : state) {
    QProcess planner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    planner.setProcessEnvironment(environment);
    planner.start(PLANNER_DRIVER, {"close", "--step", "8323072", "--min-size", "8323072", "--max-size", "8323072",
                                   "--candidates", "1"});
    while (!planner.canReadLine() && planner.waitForReadyRead(Wait_Ms)) {
    }
    QElapsedTimer clock;
    clock.start();
    if (planner.readLine() != "closing\n") state.SkipWithError("not closed");
    if (!planner.waitForFinished(Wait_Ms)) state.SkipWithError("did not end");
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
  }
}
BENCHMARK(Planner_Close_While_Analysing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
