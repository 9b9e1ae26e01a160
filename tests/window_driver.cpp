// window_driver: the program, started as the user starts it, with a scripted
// user in place of a real one; built with and without the stored layout.
//
//   window_driver ACTION ANSWER [PNG]
//     ACTION  close | calculate | write | screenshot   once the window is shown
//     ANSWER  ok | abort | error    to every error dialog; error raises a second
//                                   error while the dialog is open
//     PNG     where screenshot saves the window after a click on Calculate
//
// Prints where the window opened ("centre offset: dx dy" from the centre of the
// screen's available area), the sizes of its icon, "dialog: <text>" for each
// dialog shown, "closing" before it closes the window itself and "window
// destroyed" when it goes.

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/error_dialog.hpp"
#include "app/main_form.hpp"
#include "app/start_up.hpp"
#include "platform/errors.hpp"

namespace {

struct TScript {
  std::string Action;
  std::string Answer;
  std::string Png;
};
TScript Script;

void Print(const char* tag, const QString& text = {}) {
  std::printf("%s%s\n", tag, text.toUtf8().constData());
  std::fflush(stdout);
}

QAbstractButton* Button_Named(QMessageBox& box, const QString& text) {
  for (QAbstractButton* const button : box.buttons())
    if (button->text() == text) return button;
  return nullptr;
}

void Answer(QMessageBox& box) {
  Print("dialog: ", box.text());
  if (Script.Answer == "error") {
    app::Dispatch(&box, [] { throw platform::EWriteError(); });
  } else if (QAbstractButton* const button = Button_Named(box, Script.Answer == "abort" ? "Abort" : "&OK")) {
    button->click();
  }
}

void Print_Centre_Offset(const QWidget& window) {
  const QPoint offset = window.frameGeometry().center() - window.screen()->availableGeometry().center();
  Print("centre offset: ", QStringLiteral("%1 %2").arg(offset.x()).arg(offset.y()));
}

void Print_Icon_Sizes(const QWidget& window) {
  auto sizes = window.windowIcon().availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  QStringList texts;
  for (const QSize size : sizes) texts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  Print("icon sizes: ", texts.join(' '));
}

void Act(app::TForm1& form) {
  QObject::connect(&form, &QObject::destroyed, [] { Print("window destroyed"); });
  Print_Centre_Offset(form);
  Print_Icon_Sizes(form);
  if (Script.Action == "calculate" || Script.Action == "screenshot") form.Calculate_Min_Memory_Button->click();
  if (Script.Action == "write") form.Write_Sinewave_Button->click();
  if (Script.Action == "screenshot") form.grab().save(QString::fromStdString(Script.Png));
  if (app::Program_Ending()) return;
  Print("closing");
  form.close();
}

// Acts once a window or dialog is shown, from the event loop, as a user would.
class TScripted_User final : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* const box = dynamic_cast<QMessageBox*>(watched)) {
      QTimer::singleShot(0, box, [box] { Answer(*box); });
    } else if (auto* const form = dynamic_cast<app::TForm1*>(watched)) {
      QTimer::singleShot(0, form, [form] { Act(*form); });
    }
    return false;
  }
};

void Install_Scripted_User() { qApp->installEventFilter(new TScripted_User(qApp)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: window_driver close|calculate|write|screenshot ok|abort|error [PNG]\n", stderr);
    return 2;
  }
  Script = {argv[1], argv[2], argc > 3 ? argv[3] : ""};
  qAddPreRoutine(Install_Scripted_User);
  return app::Run_Program(argv[0]);
}
