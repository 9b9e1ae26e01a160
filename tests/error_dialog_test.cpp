// The error display: its texts, the dialog a failed command shows and what each
// answer leaves behind; Abort and start-up errors in child processes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/error_dialog.hpp"
#include "app/main_form.hpp"

namespace {

// Underscores are dropped because googletest reserves them in test names: "A_B" would become "AB".
std::string Row_Name(const char* name) { return QString::fromLatin1(name).remove('_').toStdString(); }

// Names the tests of a suite after their rows. The row type has to be written out where the
// function is passed on, since nothing there lets the compiler deduce it.
template <class TRow>
std::string Name_Of(const testing::TestParamInfo<TRow>& row) {
  return Row_Name(row.param.Name);
}

// Rows print as their names, not as bytes, in test listings.
template <class TRow>
requires requires(TRow row) { row.Name; }
// googletest finds this overload through the namespace of the row type, so it must stay in the
// same namespace as the rows. The constraint leaves out types without a Name, such as
// TDialog_Case, which has an overload of its own.
void PrintTo(const TRow& row, std::ostream* out) { *out << row.Name; }

struct TTitle_Row {
  const char* Name;
  const char* Path;
  const char* Title;
};

const std::array<TTitle_Row, 7> Titles = {{
    {"LinuxPath", "/work/build/bin/quarnel", "quarnel"},
    {"WindowsPath", "C:\\Tools\\planner.exe", "planner"},
    {"DriveOnly", "C:planner.exe", "planner"},
    {"LastFullStopOnly", "/opt/x/planner.tar.gz", "planner.tar"},
    // A full stop in a folder name belongs to the folder, not the file.
    {"FullStopInFolder", "/opt/x.y/planner", "planner"},
    {"HiddenFile", "/home/u/.planner", ""},
    {"BareName", "planner", "planner"},
}};

class ApplicationTitle : public testing::TestWithParam<TTitle_Row> {};

TEST_P(ApplicationTitle, IsTheFileNameUpToItsLastFullStop) {
  EXPECT_EQ(app::Application_Title(GetParam().Path), GetParam().Title);
}

// A row is run as ErrorDisplay/ApplicationTitle.IsTheFileNameUpToItsLastFullStop/LinuxPath, for
// example.
INSTANTIATE_TEST_SUITE_P(ErrorDisplay, ApplicationTitle, testing::ValuesIn(Titles), Name_Of<TTitle_Row>);

struct TText_Row {
  const char* Name;
  std::string Message;
  std::string Text;
};

// Must stay above Texts, whose rows are built from it at start-up: objects of one source file are
// initialised in the order of their definitions.
const std::string Tail = "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";

// A full stop is added if the message does not end with one; the one inside "a.txt" does not
// count. An empty message gets none.
const std::array<TText_Row, 4> Texts = {{
    {"FullStopAppended", "\"TBD\" is an invalid float", "\"TBD\" is an invalid float." + Tail},
    {"FullStopKept", "Out of memory.", "Out of memory." + Tail},
    {"EmptyMessage", "", Tail},
    {"FullStopInsideOnly", "Unable to create file \"a.txt\": denied",
     "Unable to create file \"a.txt\": denied." + Tail},
}};

class ErrorText : public testing::TestWithParam<TText_Row> {};

TEST_P(ErrorText, FillsTheDialogFormat) { EXPECT_EQ(app::Error_Text(GetParam().Message), GetParam().Text); }

INSTANTIATE_TEST_SUITE_P(ErrorDisplay, ErrorText, testing::ValuesIn(Texts), Name_Of<TText_Row>);

// What the dialog showed, read while it was open.
struct TShown {
  // Stays false if no dialog was open when the timer fired; the other members then hold their
  // defaults and mean nothing.
  bool Shown = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;  // from left to right
  QString Default_Button;
  bool Owned_By_Window = false;
  bool Modal = false;
};

// The values index Dismiss_Names, so the order here and there must agree.
enum class TDismiss { Ok, Escape, Close };

// Reads the dialog that the next click opens, then dismisses it.
void Answer_Next_Dialog(QWidget& window, TShown& shown, TDismiss dismiss) {
  // Call this before the click: the click returns after the dialog is gone, and the timer fires
  // inside the dialog's own event loop. The window and shown are captured by reference and must
  // still exist then; as the timer's context, the window cancels it if destroyed earlier.
  QTimer::singleShot(0, &window, [&window, &shown, dismiss] {
    auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    auto buttons = box->buttons();
    // Qt does not return the buttons in their order on the screen, so they are sorted by position.
    // The Ok case below relies on this, as it clicks the first one.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    // The empty braces stand for Buttons, filled from the sorted list just below.
    shown = {true,
             box->windowTitle(),
             box->text(),
             box->icon(),
             {},
             box->defaultButton()->text(),
             box->parentWidget() == &window,
             box->isModal()};
    for (auto* const button : buttons) shown.Buttons << button->text();
    switch (dismiss) {
      case TDismiss::Ok:
        qobject_cast<QPushButton*>(buttons.front())->click();
        break;
      case TDismiss::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
      case TDismiss::Close:
        // Closing the box, like Escape, must act as OK does: the tests expect the same state after
        // all three.
        box->close();
        break;
    }
  });
}

struct TFailure_Row {
  const char* Name;
  const char* Clock_Rate;
  bool Write;  // else Calculate
  const char* Message;
  const char* Divisor_After;  // what the failed command left
};

// In the first row nothing has been calculated, so the divisor field still holds its initial text
// TBD, which does not read as a number.
const std::array<TFailure_Row, 2> Failures = {{
    {"WriteAfterStartUp", "1.500e9", true, "\"TBD\" is an invalid float.", "TBD"},
    // The divisor 0 / 200e6 is written before the clock period 1 / 0 fails.
    {"CalculateWithZeroClock", "0", false, "Floating point division by zero.", "0.000000"},
}};

struct TDialog_Case {
  TFailure_Row Failure;
  TDismiss Dismiss;
};

class FailedCommand : public testing::TestWithParam<TDialog_Case> {
protected:
  // The form is shown and exposed before a test clicks in it. A failed assertion here makes
  // googletest skip the test body.
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    Previous = QDir::currentPath();
    // File names without a folder now resolve inside the temporary folder, so the check for
    // File_Name.txt cannot meet a file left elsewhere.
    ASSERT_TRUE(QDir::setCurrent(Folder.path()));
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time that folder is removed.
  void TearDown() override { QDir::setCurrent(Previous); }

  QTemporaryDir Folder;
  QString Previous;
  // Built anew for each test, so the fields start from the window's defaults.
  app::TForm1 Form;
};

TEST_P(FailedCommand, ShowsTheDialogAndLeavesTheFields) {
  const auto& [failure, dismiss] = GetParam();
  Form.Clock_Rate_Edit->setText(failure.Clock_Rate);
  TShown shown;
  Answer_Next_Dialog(Form, shown, dismiss);
  (failure.Write ? Form.Write_Sinewave_Button : Form.Calculate_Min_Memory_Button)->click();

  // Ends the test if no dialog came up, as the checks below would then compare mere defaults.
  ASSERT_TRUE(shown.Shown);
  // The dialog's text has plain \n line ends, while app::Error_Text returns \r\n.
  EXPECT_EQ(shown.Text, QString::fromUtf8(failure.Message) +
                            "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
  // The running program is the test executable, so its name must change here if the executable is
  // renamed.
  EXPECT_EQ(shown.Title, "window_tests");
  EXPECT_EQ(shown.Icon, QMessageBox::Critical);
  EXPECT_EQ(shown.Buttons, QStringList({"&OK", "Abort"}));
  EXPECT_EQ(shown.Default_Button, "&OK");
  EXPECT_TRUE(shown.Owned_By_Window);
  EXPECT_TRUE(shown.Modal);

  EXPECT_FALSE(app::Program_Ending());
  EXPECT_EQ(Form.Clock_Rate_Edit->text(), failure.Clock_Rate);
  EXPECT_EQ(Form.Sine_Freq_Edit->text(), "200.0e6");
  // Shows how far the command got: with a clock rate of 0 the divisor 0 / 200e6 is already written
  // as 0.000000.
  EXPECT_EQ(Form.Divisor_Edit->text(), failure.Divisor_After);
  // These results come later in the calculation, so a failed command must leave them at TBD.
  for (QLineEdit* const result : {Form.Min_Memory_Size_Edit, Form.Error_Psec_Edit, Form.PPM_Edit})
    EXPECT_EQ(result->text(), "TBD");
  EXPECT_EQ(Form.File_Name_Edit->text(), "File_Name.txt");
  EXPECT_FALSE(QFile::exists("File_Name.txt"));
}

// The second round shows that handling one error does not block the display of the next. A fresh
// TShown per round keeps the first success from hiding a miss.
TEST_P(FailedCommand, ShowsTheNextErrorAgain) {
  const auto& [failure, dismiss] = GetParam();
  Form.Clock_Rate_Edit->setText(failure.Clock_Rate);
  for (int round = 0; round < 2; ++round) {
    TShown shown;
    Answer_Next_Dialog(Form, shown, dismiss);
    (failure.Write ? Form.Write_Sinewave_Button : Form.Calculate_Min_Memory_Button)->click();
    EXPECT_TRUE(shown.Shown) << "round " << round;
  }
}

// Pairs the 2 failures with the 3 ways to dismiss the dialog, giving 6 cases.
std::vector<TDialog_Case> Dialog_Cases() {
  std::vector<TDialog_Case> cases;
  for (const auto& failure : Failures)
    for (const auto dismiss : {TDismiss::Ok, TDismiss::Escape, TDismiss::Close}) cases.push_back({failure, dismiss});
  return cases;
}

constexpr std::array<const char*, 3> Dismiss_Names = {"Ok", "Escape", "Close"};

// Joins both parts, as in WriteAfterStartUpEscape, because the failure's name alone would occur
// three times.
std::string Dialog_Case_Name(const testing::TestParamInfo<TDialog_Case>& row) {
  return Row_Name(row.param.Failure.Name) + Dismiss_Names[static_cast<std::size_t>(row.param.Dismiss)];
}

void PrintTo(const TDialog_Case& row, std::ostream* out) {
  *out << row.Failure.Name << ", " << Dismiss_Names[static_cast<std::size_t>(row.Dismiss)];
}

INSTANTIATE_TEST_SUITE_P(ErrorDisplay, FailedCommand, testing::ValuesIn(Dialog_Cases()), Dialog_Case_Name);

// The program as the user starts it, driven by window_driver in a child process.
struct TRun_Row {
  const char* Name;
  const char* Driver;
  const char* Action;
  const char* Answer;
  int Exit_Code;
  int Dialogs;
  bool Closed_By_Driver;
  const char* Message;                 // the start of the first dialog's text, if any
  const char* Sine_Variant = nullptr;  // QUARNEL_SINE, if set
};

const std::array<TRun_Row, 8> Runs = {{
    {"CloseWindow", WINDOW_DRIVER, "close", "ok", 0, 0, true, ""},
    {"OkAfterWrite", WINDOW_DRIVER, "write", "ok", 0, 1, true, ""},
    {"AbortAfterWrite", WINDOW_DRIVER, "write", "abort", 0, 1, false, ""},
    {"ErrorWhileDialogOpen", WINDOW_DRIVER, "write", "error", 0, 1, false, ""},
    {"MissingLayoutOk", WINDOW_DRIVER_WITHOUT_LAYOUT, "close", "ok", 217, 1, false,
     "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. See the global "
     "variable RequireDerivedFormResource.\n\nPress OK"},
    {"MissingLayoutAbort", WINDOW_DRIVER_WITHOUT_LAYOUT, "close", "abort", 0, 1, false, "Form resource TForm1"},
    // A sine variant that cannot be had stops the program at start, as a missing layout does.
    {"UnknownSineVariantOk", WINDOW_DRIVER, "close", "ok", 217, 1, false,
     "Unknown sine variant \"sse\" in QUARNEL_SINE", "sse"},
    {"UnknownSineVariantAbort", WINDOW_DRIVER, "close", "abort", 0, 1, false, "Unknown sine variant", "sse"},
}};

class Program : public testing::TestWithParam<TRun_Row> {};

TEST_P(Program, EndsWithItsExitCode) {
  const TRun_Row& row = GetParam();
  QTemporaryDir folder;
  QProcess child;
  child.setWorkingDirectory(folder.path());
  if (row.Sine_Variant != nullptr) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUARNEL_SINE", row.Sine_Variant);
    child.setProcessEnvironment(environment);
  }
  child.start(QString::fromLatin1(row.Driver), {row.Action, row.Answer});
  ASSERT_TRUE(child.waitForFinished(60000)) << "still running: " << child.readAllStandardOutput().toStdString();
  const QString output = QString::fromUtf8(child.readAllStandardOutput());
  SCOPED_TRACE(output.toStdString() + child.readAllStandardError().toStdString());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), row.Exit_Code);
  EXPECT_EQ(output.count("dialog: "), row.Dialogs);
  EXPECT_EQ(output.contains("closing"), row.Closed_By_Driver);
  if (row.Dialogs > 0) {
    EXPECT_TRUE(output.contains(QString("dialog: ") + row.Message));
  }
  // The window, once built, opens centred with the main icon and is destroyed on every way out.
  if (QString(row.Driver) == WINDOW_DRIVER && row.Sine_Variant == nullptr) {
    const auto centre = QRegularExpression("centre offset: (-?\\d+) (-?\\d+)").match(output);
    ASSERT_TRUE(centre.hasMatch());
    // Qt positions the window before the platform adds its frame (2 px offscreen).
    EXPECT_LE(std::abs(centre.captured(1).toInt()), 2);
    EXPECT_LE(std::abs(centre.captured(2).toInt()), 2);
    EXPECT_TRUE(output.contains("icon sizes: 16x16 32x32 48x48 64x64 128x128 256x256"));
    EXPECT_TRUE(output.contains("window destroyed"));
  }
}

INSTANTIATE_TEST_SUITE_P(ErrorDisplay, Program, testing::ValuesIn(Runs), Name_Of<TRun_Row>);

// Without a display (over ssh) the program says so in one line and ends as a
// start-up error, not in Qt's abort: for the default platform and xcb.
TEST(Program, WithoutADisplayEndsWithOneLine) {
  for (const char* platform : {"", "xcb"}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
    if (*platform != '\0') environment.insert("QT_QPA_PLATFORM", platform);
    QTemporaryDir folder;
    QProcess child;
    child.setWorkingDirectory(folder.path());
    child.setProcessEnvironment(environment);
    child.start(QString::fromLatin1(WINDOW_DRIVER), {"close", "ok"});
    ASSERT_TRUE(child.waitForFinished(60000)) << platform;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << platform;
    EXPECT_EQ(child.exitCode(), 217) << platform;
    EXPECT_EQ(child.readAllStandardError().toStdString(),
              "quarnel: cannot open a display: DISPLAY is not set; use xvfb-run or quarnel-cli\n")
        << platform;
  }
}

}  // namespace
