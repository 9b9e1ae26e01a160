// The planner's window on the offscreen platform: it plans from its inputs,
// shows the selected row's spectrum, writes the bytes quarnel-cli writes,
// and keeps its plan when an input does not read.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/instruments.hpp"
#include "memory_plan/plan_command.hpp"
#include "planner/planner_window.hpp"
#include "planning/field_access.hpp"
#include "settings/setting_table.hpp"
#include "tests/cli_program.hpp"

namespace {

using planner::TPlanner_Window;

constexpr int Wait_Ms = 20000;

class PlannerWindow : public testing::Test {
protected:
  static void SetUpTestSuite() {
    QStandardPaths::setTestModeEnabled(true);  // QSettings away from the user's own
    QCoreApplication::setOrganizationName("quarnel");
    QCoreApplication::setApplicationName("quarnel-planner-test");
    QSettings().clear();  // each run from the default size
  }

  // Two tones on an instrument's step, as the window starts with them.
  static planner::TPlanner_Inputs Two_Tones() {
    auto inputs = planner::Default_Inputs();
    inputs.Clock_Rate = "12e9";
    inputs.Tones = {"1.4e9", "1.1e9"};
    inputs.Step = "64";
    inputs.Min_Size = "320";
    inputs.Max_Size = "65024";
    inputs.Candidates = "4";
    return inputs;
  }

  // A window, shown, once its first plan has every figure.
  static std::unique_ptr<TPlanner_Window> Planned_Window(const planner::TPlanner_Inputs& inputs) {
    auto window = std::make_unique<TPlanner_Window>(inputs);
    QSignalSpy finished(window.get(), &TPlanner_Window::Plan_Finished);
    window->show();
    EXPECT_TRUE(finished.wait(Wait_Ms));
    return window;
  }

  // The candidates table as the lines of quarnel-cli's report.
  static std::string Table_Text(const QTableWidget& table) {
    std::string text;
    for (int row = 0; row < table.rowCount(); ++row) {
      text += "Candidate:";
      for (int column = 1; column < table.columnCount(); ++column)
        text += " " + table.item(row, column)->text().toStdString();
      text += "\n";
    }
    return text;
  }
};

TEST_F(PlannerWindow, StartsPlannedFigureForFigureWithTheChoiceSelected) {
  const auto window = Planned_Window(Two_Tones());
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Clock_Rate_Edit, "12e9");
  memory_plan::TPlan_Options options;
  options.Tones = {"1.4e9", "1.1e9"};
  options.Step = 64;
  options.Min_Size = 320;
  options.Max_Size = 65024;
  options.Candidates = 4;
  const std::string report = memory_plan::Plan_Text(memory_plan::Make_Plan(fields, options));
  EXPECT_EQ("Exact_Size: " + window->Shown_Plan()->Exact_Size.get_str() + "\n" + Table_Text(*window->Candidates_Table),
            report);
  const int rows = window->Candidates_Table->rowCount();
  EXPECT_EQ(window->Candidates_Table->currentRow(), rows - 2);  // the last candidate's first tone
  EXPECT_EQ(window->Candidates_Table->item(rows - 2, 0)->text(), "choice");
  EXPECT_EQ(window->Candidates_Table->item(rows - 1, 0)->text(), "choice");
  EXPECT_EQ(window->Candidates_Table->item(0, 0)->text(), "");
}

TEST_F(PlannerWindow, TypingReplansAfterAPause) {
  const auto window = Planned_Window(Two_Tones());
  QSignalSpy sizes(window.get(), &TPlanner_Window::Sizes_Shown);
  QSignalSpy finished(window.get(), &TPlanner_Window::Plan_Finished);
  window->Step_Edit->selectAll();
  QTest::keyClicks(window->Step_Edit, "320");
  EXPECT_TRUE(finished.wait(Wait_Ms));
  EXPECT_EQ(sizes.count(), 1);  // one plan for the three keys
  for (const auto& candidate : window->Shown_Plan()->Candidates) EXPECT_EQ(candidate.Size % 320, 0U);
  EXPECT_NE(window->Candidates_Table->item(0, 8)->text(), "");
}

TEST_F(PlannerWindow, SelectingARowDrawsItsSpectrum) {
  const auto window = Planned_Window(Two_Tones());
  // The choice's spectrum comes at first, on a quiet machine before a spy
  // could see it.
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->Spectrum_Series->count() > 0; }, Wait_Ms));
  QSignalSpy shown(window.get(), &TPlanner_Window::Spectrum_Shown);
  for (const int row : {0, 1}) {
    shown.clear();
    window->Candidates_Table->selectRow(row);
    ASSERT_TRUE(shown.wait(Wait_Ms));
    const auto& candidate = window->Shown_Plan()->Candidates[0];
    const auto& tone = candidate.Tones[static_cast<std::size_t>(row)];
    const auto points = window->Spectrum_Series->points();
    const auto top = std::max_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    EXPECT_EQ(top->y(), 0.0);  // the carrier's level
    // The carrier's mark sits at the row's played frequency: periods / size of the clock, in GHz.
    ASSERT_EQ(window->Carrier_Series->count(), 1);
    EXPECT_EQ(window->Carrier_Series->at(0).x(),
              static_cast<double>(tone.Periods.get_ui()) / static_cast<double>(candidate.Size) * 12e9 / 1e9);
    const QString sinad = window->Candidates_Table->item(row, 8)->text();
    EXPECT_TRUE(window->Report_Text->toPlainText().contains("SINAD_dB: " + sinad)) << sinad.toStdString();
  }
}

struct TWrite_Row {
  const char* Format;
  int Table_Row;  // from the end: 2 is the choice
  bool Signed;
};

class PlannerWrite : public PlannerWindow, public testing::WithParamInterface<TWrite_Row> {};

TEST_P(PlannerWrite, WritesTheBytesOfQuarnelCli) {
  const TWrite_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  auto inputs = Two_Tones();
  inputs.Format = row.Format;
  inputs.Bits = "12";
  inputs.Signed = row.Signed;
  inputs.File_Name = "planner.out";
  const auto window = Planned_Window(inputs);
  window->Candidates_Table->selectRow(window->Candidates_Table->rowCount() - row.Table_Row);
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(written.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().startsWith("Wrote ")) << window->Status_Label->text().toStdString();
  window->File_Name_Edit->setText("cli.out");
  const std::string command = window->Selected_Command_Line().toStdString();
  ASSERT_EQ(command.rfind("quarnel-cli ", 0), 0U);
  EXPECT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 0) << command;
  EXPECT_EQ(tests::Read_File("planner.out"), tests::Read_File("cli.out")) << command;
  EXPECT_FALSE(tests::Read_File("planner.out").empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, PlannerWrite,
                         testing::Values(TWrite_Row{"text", 2, false}, TWrite_Row{"bin", 2, true},
                                         TWrite_Row{"c", 1, false}, TWrite_Row{"npy", 3, true},
                                         TWrite_Row{"hex", 2, false}, TWrite_Row{"vhdl", 4, true},
                                         TWrite_Row{"coe", 2, false}, TWrite_Row{"mif", 2, true},
                                         TWrite_Row{"mem", 2, false}, TWrite_Row{"csv", 2, false},
                                         TWrite_Row{"sv", 2, true}, TWrite_Row{"lmem", 2, false},
                                         TWrite_Row{"float", 2, true}, TWrite_Row{"float", 3, false}),
                         [](const testing::TestParamInfo<TWrite_Row>& row) {
                           return std::string(row.param.Format) + std::to_string(row.index);
                         });

// The file's layout, each as quarnel-cli writes it.
struct TLayout_Row {
  const char* Name;
  void (*Set)(planner::TPlanner_Inputs& inputs);
  int Table_Row;  // from the end: 2 is the choice
};

class PlannerLayout : public PlannerWindow, public testing::WithParamInterface<TLayout_Row> {};

TEST_P(PlannerLayout, WritesTheLayoutOfQuarnelCli) {
  const TLayout_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  auto inputs = Two_Tones();
  inputs.File_Name = "planner.out";
  row.Set(inputs);
  const auto window = Planned_Window(inputs);
  window->Candidates_Table->selectRow(window->Candidates_Table->rowCount() - row.Table_Row);
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  window->Write_Button->click();
  ASSERT_TRUE(written.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().startsWith("Wrote ")) << window->Status_Label->text().toStdString();
  window->File_Name_Edit->setText("cli.out");
  const std::string command = window->Selected_Command_Line().toStdString();
  EXPECT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 0) << command << "\n"
                                                                                 << tests::Read_File("err.txt");
  EXPECT_EQ(tests::Read_File("planner.out"), tests::Read_File("cli.out")) << command;
  EXPECT_FALSE(tests::Read_File("planner.out").empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlannerLayout,
                         testing::Values(TLayout_Row{"instrument_bin",
                                                     [](planner::TPlanner_Inputs& inputs) {
                                                       planner::Apply_Instrument(
                                                           *instruments::Instrument_Named("m8190a-14"), inputs);
                                                       inputs.Format = "bin";
                                                     },
                                                     2},
                                         TLayout_Row{"msb_big_bin",
                                                     [](planner::TPlanner_Inputs& inputs) {
                                                       inputs.Format = "bin";
                                                       inputs.Align = "msb";
                                                       inputs.Endian = "big";
                                                     },
                                                     3},
                                         TLayout_Row{"msb_c_without_comment",
                                                     [](planner::TPlanner_Inputs& inputs) {
                                                       inputs.Format = "c";
                                                       inputs.Align = "msb";
                                                       inputs.Comment = false;
                                                     },
                                                     2},
                                         TLayout_Row{"csv_without_header",
                                                     [](planner::TPlanner_Inputs& inputs) {
                                                       inputs.Format = "csv";
                                                       inputs.Csv_Header = false;
                                                       inputs.Endian = "big";  // bin's alone: not applied to csv
                                                     },
                                                     2},
                                         TLayout_Row{"quarter_wave",
                                                     [](planner::TPlanner_Inputs& inputs) {
                                                       inputs.Clock_Rate = "1e9";
                                                       inputs.Tones = {"1e6"};
                                                       inputs.Step = "4";
                                                       inputs.Min_Size = "1000";
                                                       inputs.Max_Size = "1000";
                                                       inputs.Candidates = "1";
                                                       inputs.Format = "hex";
                                                       inputs.Quarter_Wave = true;
                                                     },
                                                     1}),
                         [](const testing::TestParamInfo<TLayout_Row>& row) { return std::string(row.param.Name); });

// A comb adds its tones as --comb computes them: in place of the lone
// initial tone, after tones typed; a text that does not read adds none.
TEST_F(PlannerWindow, AddCombAddsTheCombsExactTones) {
  const auto tones = [](const TPlanner_Window& window) {
    QStringList texts;
    for (int row = 0; row < window.Tones_Table->rowCount(); ++row) texts << window.Tones_Table->item(row, 0)->text();
    return texts;
  };
  auto inputs = planner::Default_Inputs();
  inputs.Clock_Rate = "1e9";
  const auto lone = Planned_Window(inputs);
  lone->Add_Comb("10e6", "1e6", "3");
  EXPECT_EQ(tones(*lone), (QStringList{"10e6", "11e6", "12e6"}));
  const auto two = Planned_Window(Two_Tones());
  two->Add_Comb("1.5e6", "250e3", "2");
  EXPECT_EQ(tones(*two), (QStringList{"1.4e9", "1.1e9", "1500e3", "1750e3"}));
  two->Add_Comb("1e6", "0", "2");
  EXPECT_EQ(two->Status_Label->text(), "Comb's SPACING takes a positive finite number, not \"0\"");
  two->Add_Comb("1e6", "1e6", "x");
  EXPECT_EQ(two->Status_Label->text(), "Comb's COUNT takes a whole number from 1 to 2147483647, not \"x\"");
  EXPECT_EQ(tones(*two).size(), 4);
}

TEST_F(PlannerWindow, ChoosingAnInstrumentFillsItsSizesAndWord) {
  const auto window = Planned_Window(Two_Tones());
  QSignalSpy finished(window.get(), &TPlanner_Window::Plan_Finished);
  window->Instrument_Combo->setCurrentText("m8190a-14");
  ASSERT_TRUE(finished.wait(Wait_Ms));
  EXPECT_EQ(window->Step_Edit->text(), "48");
  EXPECT_EQ(window->Min_Size_Edit->text(), "240");
  EXPECT_EQ(window->Bits_Edit->text(), "14");
  EXPECT_TRUE(window->Signed_Check->isChecked());
  EXPECT_EQ(window->Align_Combo->currentText(), "msb");
  for (const auto& candidate : window->Shown_Plan()->Candidates) EXPECT_EQ(candidate.Size % 48, 0U);
}

// A sum of the two tones: one table for both, written as quarnel-cli --sum writes it.
struct TSum_Row {
  const char* Name;
  QStringList Levels, Phases;
  const char* Phase_Law;
  const char* Format;
  int Table_Row;  // from the end: 2 is the choice
};

class PlannerSum : public PlannerWindow, public testing::WithParamInterface<TSum_Row> {
protected:
  static planner::TPlanner_Inputs Sum_Inputs(const TSum_Row& row) {
    auto inputs = Two_Tones();
    inputs.Sum = true;
    inputs.Levels = row.Levels;
    inputs.Phases = row.Phases;
    inputs.Phase_Law = row.Phase_Law;
    inputs.Format = row.Format;
    inputs.Bits = "14";
    inputs.Signed = true;
    inputs.File_Name = "planner.out";
    return inputs;
  }
};

TEST_P(PlannerSum, WritesTheSumAsQuarnelCliDoes) {
  const TSum_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  const auto window = Planned_Window(Sum_Inputs(row));
  EXPECT_EQ(window->Input_Error_Label->text(), "");
  window->Candidates_Table->selectRow(window->Candidates_Table->rowCount() - row.Table_Row);
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(written.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().startsWith("Wrote ")) << window->Status_Label->text().toStdString();
  window->File_Name_Edit->setText("cli.out");
  const std::string command = window->Selected_Command_Line().toStdString();
  ASSERT_NE(command.find(" --sum"), std::string::npos) << command;
  EXPECT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 0) << command << "\n"
                                                                                 << tests::Read_File("err.txt");
  EXPECT_EQ(tests::Read_File("planner.out"), tests::Read_File("cli.out")) << command;
  EXPECT_FALSE(tests::Read_File("planner.out").empty());
}

INSTANTIATE_TEST_SUITE_P(Sums, PlannerSum,
                         testing::Values(TSum_Row{"scaled", {}, {}, "newman", "bin", 2},
                                         TSum_Row{"levels", {"-7", "-9.5"}, {}, "random:7", "c", 2},
                                         TSum_Row{"phases", {}, {"10", "-45"}, "newman", "vhdl", 4},
                                         TSum_Row{"both", {"-6", "-6.5"}, {"0", "90"}, "zero", "csv", 1},
                                         // Searched by the planner's write and by quarnel-cli alike.
                                         TSum_Row{"lowestcrest", {"-7", "-8"}, {}, "lowest-crest", "c", 2}),
                         [](const testing::TestParamInfo<TSum_Row>& row) { return std::string(row.param.Name); });

TEST_F(PlannerWindow, ASumRowShowsTheSumsSpectrumAndFigures) {
  auto inputs = Two_Tones();
  inputs.Sum = true;
  inputs.Levels = {"-6", "-12"};
  const auto window = Planned_Window(inputs);
  QSignalSpy shown(window.get(), &TPlanner_Window::Spectrum_Shown);
  window->Candidates_Table->selectRow(1);  // the first candidate's second tone: the same sum
  ASSERT_TRUE(shown.wait(Wait_Ms));
  const auto& candidate = window->Shown_Plan()->Candidates[0];
  // Every row of a candidate has the sum's figures.
  EXPECT_EQ(window->Candidates_Table->item(0, 8)->text(), window->Candidates_Table->item(1, 8)->text());
  const QString sinad = window->Candidates_Table->item(1, 8)->text();
  EXPECT_TRUE(window->Report_Text->toPlainText().contains("SINAD_dB: " + sinad)) << sinad.toStdString();
  EXPECT_TRUE(window->Report_Text->toPlainText().contains("IMD3_dBc: "));
  const auto points = window->Spectrum_Series->points();
  const auto top = std::max_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
  EXPECT_EQ(top->y(), 0.0);  // the stronger tone's level
  // The tones are marked at their played frequencies (in GHz), the weaker 6 dB below.
  ASSERT_EQ(window->Carrier_Series->count(), 2);
  for (std::size_t t = 0; t < 2; ++t)
    EXPECT_EQ(
        window->Carrier_Series->at(static_cast<int>(t)).x(),
        static_cast<double>(candidate.Tones[t].Periods.get_ui()) / static_cast<double>(candidate.Size) * 12e9 / 1e9);
  EXPECT_EQ(window->Carrier_Series->at(0).y(), 0.0);
  EXPECT_LT(window->Carrier_Series->at(1).y(), -5.5);
  EXPECT_GT(window->Harmonic_Series->count(), 0);  // the IMD products on bins of their own
}

TEST_F(PlannerWindow, TheSumCheckBoxShowsTheSumsInputsAndReplans) {
  const auto window = Planned_Window(Two_Tones());
  EXPECT_TRUE(window->Tones_Table->isColumnHidden(1));
  EXPECT_FALSE(window->Phase_Law_Combo->isVisible());
  EXPECT_TRUE(window->Phase_Edit->isEnabled());
  QSignalSpy finished(window.get(), &TPlanner_Window::Plan_Finished);
  window->Sum_Check->click();
  ASSERT_TRUE(finished.wait(Wait_Ms));
  EXPECT_FALSE(window->Tones_Table->isColumnHidden(1));
  EXPECT_FALSE(window->Tones_Table->isColumnHidden(2));
  EXPECT_TRUE(window->Phase_Law_Combo->isVisible());
  EXPECT_FALSE(window->Phase_Edit->isEnabled());
  ASSERT_TRUE(window->Shown_Plan());
  for (int row = 0; row < window->Candidates_Table->rowCount(); row += 2)
    EXPECT_EQ(window->Candidates_Table->item(row, 9)->text(), window->Candidates_Table->item(row + 1, 9)->text());
}

TEST_F(PlannerWindow, ASumsLevelsAreGivenForEveryToneOrNone) {
  auto inputs = Two_Tones();
  inputs.Sum = true;
  const auto window = Planned_Window(inputs);
  const std::string before = Table_Text(*window->Candidates_Table);
  QSignalSpy sizes(window.get(), &TPlanner_Window::Sizes_Shown);
  window->Tones_Table->item(0, 1)->setText("-6");
  QTest::qWait(TPlanner_Window::Replan_Delay_Ms * 2);
  EXPECT_EQ(sizes.count(), 0);
  EXPECT_EQ(window->Tones_Table->property("fault").toString(),
            "The level is given for 1 of 2 tones: give it for every tone or for none");
  EXPECT_EQ(Table_Text(*window->Candidates_Table), before);
  window->Phase_Law_Combo->setCurrentText("random:x");
  QTest::qWait(TPlanner_Window::Replan_Delay_Ms * 2);
  EXPECT_TRUE(window->Phase_Law_Combo->property("fault").isValid());
  EXPECT_EQ(sizes.count(), 0);
}

TEST_F(PlannerWindow, ASumsCommandLineTakesItsTonesOptions) {
  auto inputs = Two_Tones();
  inputs.Sum = true;
  inputs.Levels = {"-6", "-7"};
  inputs.Phase_Law = "random:3";
  const auto window = Planned_Window(inputs);
  EXPECT_FALSE(window->Phase_Edit->isEnabled());
  EXPECT_EQ(window->Selected_Command_Line(),
            "quarnel-cli --clock-rate 12e9 --tone 1.4e9 --tone 1.1e9 --step 64 --min-size 320 --max-size 65024 "
            "--candidates 4 --bits 9 --sum --tone-level -6 --tone-level -7 --phase-law random:3 --format text "
            "--name sine_table --file-name File_Name.txt plan write");
}

// Tab goes through the inputs as they read, top to bottom, then to the results.
// (The layout inputs that bin takes are enabled; the csv header and the comment are not.)
TEST_F(PlannerWindow, TabFollowsTheReadingOrder) {
  auto inputs = Two_Tones();
  inputs.Format = "bin";
  const auto window = Planned_Window(inputs);
  const std::vector<QWidget*> order = {
      window->Clock_Rate_Edit,    window->Tones_Table,    window->Add_Tone_Button,  window->Remove_Tone_Button,
      window->Add_Comb_Button,    window->Sum_Check,      window->Instrument_Combo, window->Step_Edit,
      window->Min_Size_Edit,      window->Max_Size_Edit,  window->Tolerance_Edit,   window->Candidates_Edit,
      window->Bits_Edit,          window->Signed_Check,   window->Phase_Edit,       window->Amplitude_Edit,
      window->Format_Combo,       window->Name_Edit,      window->Align_Combo,      window->Endian_Combo,
      window->Quarter_Wave_Check, window->File_Name_Edit, window->Browse_Button,    window->Write_Button,
      window->Candidates_Table};
  // The next widget that Tab stops at.
  const auto next = [](QWidget* widget) {
    do widget = widget->nextInFocusChain();
    while ((widget->focusPolicy() & Qt::TabFocus) == 0 || !widget->isVisible() || !widget->isEnabled());
    return widget;
  };
  QWidget* widget = order.front();
  for (std::size_t i = 1; i < order.size(); ++i) {
    widget = next(widget);
    EXPECT_EQ(widget, order[i]) << i << " " << widget->metaObject()->className();
  }
}

TEST_F(PlannerWindow, CtrlShiftCCopiesTheCommandLine) {
  const auto window = Planned_Window(Two_Tones());
  QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            "quarnel-cli --clock-rate 12e9 --tone 1.4e9 --tone 1.1e9 --step 64 --min-size 320 --max-size 65024 "
            "--candidates 4 --bits 9 --phase 0 --amplitude 1 --format text --name sine_table --file-name "
            "File_Name.txt plan write");
}

TEST_F(PlannerWindow, AFileThatCannotBeWrittenSaysSoInTheStatusLine) {
  const tests::TTemp_Folder folder(true);
  const auto window = Planned_Window(Two_Tones());
  window->File_Name_Edit->setText("no_such_folder/t.txt");
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  window->Write_Button->click();
  ASSERT_TRUE(written.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().contains("no_such_folder/t.txt"))
      << window->Status_Label->text().toStdString();
  EXPECT_TRUE(window->Write_Button->isEnabled());
  EXPECT_TRUE(tests::Entries(folder.Path).empty());
}

TEST_F(PlannerWindow, ABadTextMarksItsInputAndKeepsThePlan) {
  const auto window = Planned_Window(Two_Tones());
  const std::string before = Table_Text(*window->Candidates_Table);
  QSignalSpy sizes(window.get(), &TPlanner_Window::Sizes_Shown);
  window->Step_Edit->selectAll();
  QTest::keyClicks(window->Step_Edit, "6x4");
  QTest::qWait(TPlanner_Window::Replan_Delay_Ms * 2);
  EXPECT_EQ(sizes.count(), 0);
  EXPECT_EQ(window->Step_Edit->property("fault").toString(),
            "Step takes a whole number from 1 to 2147483647, not \"6x4\"");
  EXPECT_EQ(window->Input_Error_Label->text(), window->Step_Edit->property("fault").toString());
  for (QWidget* other : {static_cast<QWidget*>(window->Clock_Rate_Edit), static_cast<QWidget*>(window->Tones_Table),
                         static_cast<QWidget*>(window->Max_Size_Edit), static_cast<QWidget*>(window->Phase_Edit)})
    EXPECT_FALSE(other->property("fault").isValid()) << other->objectName().toStdString();
  EXPECT_EQ(Table_Text(*window->Candidates_Table), before);
  EXPECT_FALSE(window->Working());
}

// A row belongs to the inputs that made it: none is written, copied or
// shown as planned once they change, and a plan that fails leaves no rows.
TEST_F(PlannerWindow, NoRowIsWrittenUnderInputsThatDidNotMakeIt) {
  const tests::TTemp_Folder folder(true);
  auto inputs = Two_Tones();
  inputs.File_Name = "t.txt";
  const auto window = Planned_Window(inputs);
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  window->Bits_Edit->selectAll();
  QTest::keyClicks(window->Bits_Edit, "12");  // the re-plan waits for the pause
  window->Write_Button->click();
  ASSERT_TRUE(written.count() == 1 || written.wait(Wait_Ms));
  EXPECT_EQ(window->Status_Label->text().toStdString(),
            "Nothing to write: the rows are of the former inputs; the plan is remade");
  EXPECT_EQ(window->Selected_Command_Line().toStdString(), "");
  QSignalSpy finished(window.get(), &TPlanner_Window::Plan_Finished);
  window->Tones_Table->item(0, 0)->setText("1");  // no size up to the maximum holds a period of 1 Hz
  ASSERT_TRUE(finished.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().startsWith("no memory size")) << window->Status_Label->text().toStdString();
  EXPECT_EQ(window->Candidates_Table->rowCount(), 0);
  EXPECT_FALSE(window->Shown_Plan());
  written.clear();
  window->Write_Button->click();
  ASSERT_TRUE(written.count() == 1 || written.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().startsWith("Nothing to write"))
      << window->Status_Label->text().toStdString();
  EXPECT_TRUE(tests::Entries(folder.Path).empty());
}

// quarnel-cli's plan ends with this message and exit code 1: the window says
// it whole, marks no choice, and each row writes as an explicit size.
TEST_F(PlannerWindow, AMissedToleranceIsToldWholeWithNoChoice) {
  const tests::TTemp_Folder folder(true);
  auto inputs = planner::Default_Inputs();
  inputs.Clock_Rate = "12e9";
  inputs.Tones = {"1.400000123e9", "1.1e9"};
  inputs.Step = "48";
  inputs.Min_Size = "240";
  inputs.Tolerance_PPM = "0.001";
  inputs.File_Name = "planner.out";
  const auto window = Planned_Window(inputs);
  const std::string message =
      "no memory size up to 8323072 words is within 0.001 ppm; the best is 0.0878571 ppm at 240 words";
  EXPECT_EQ(window->Status_Label->text().toStdString(), message);
  EXPECT_TRUE(window->Status_Label->wordWrap());
  for (int row = 0; row < window->Candidates_Table->rowCount(); ++row)
    EXPECT_EQ(window->Candidates_Table->item(row, 0)->text().toStdString(), "") << row;
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  window->Write_Button->click();
  ASSERT_TRUE(written.wait(Wait_Ms));
  EXPECT_TRUE(window->Status_Label->text().startsWith("Wrote ")) << window->Status_Label->text().toStdString();
  window->File_Name_Edit->setText("cli.out");
  const std::string command = window->Selected_Command_Line().toStdString();
  EXPECT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 0) << command;
  EXPECT_EQ(tests::Read_File("planner.out"), tests::Read_File("cli.out")) << command;
}

// The plan's note names the setting as the window labels it, and stays on
// the status line once the purity is measured.
TEST_F(PlannerWindow, TheNoteOfASizeBeyondTheMaximumNamesItsInput) {
  auto inputs = planner::Default_Inputs();
  inputs.Tones = {"123456789"};
  inputs.Max_Size = "100000";
  inputs.Candidates = "2";
  const auto window = Planned_Window(inputs);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Computing(), Wait_Ms);
  EXPECT_EQ(window->Status_Label->text().toStdString(),
            "the exact size 500000000 is beyond Maximum size 100000; the choice has an error of 0.0091 ppm");
}

// Inputs whose whole plan is quick: one candidate, of the exact size 960 words.
planner::TPlanner_Inputs One_Candidate() {
  auto inputs = planner::Default_Inputs();
  inputs.Clock_Rate = "12e9";
  inputs.Tones = {"1.4e9"};
  inputs.Step = "64";
  inputs.Min_Size = "320";
  inputs.Max_Size = "960";
  inputs.Candidates = "1";
  return inputs;
}

TEST_F(PlannerWindow, TellsOneCandidateAndAWriteToADevice) {
  auto inputs = One_Candidate();
  inputs.File_Name = "/dev/null";  // a file whose size cannot be read
  const auto window = Planned_Window(inputs);
  EXPECT_EQ(window->Status_Label->text().toStdString(), "Planned: 1 candidate");
  QSignalSpy written(window.get(), &TPlanner_Window::Write_Finished);
  window->Write_Button->click();
  ASSERT_TRUE(written.wait(Wait_Ms));
  EXPECT_EQ(window->Status_Label->text().toStdString(), "Wrote 960 words to /dev/null");
}

// The purity of 8 M-word tables takes seconds: an unreadable input stops it
// and the rows not measured say so, unlike "-" (no sine, too large, no room).
TEST_F(PlannerWindow, AMeasuringStoppedByAnUnreadableInputSaysSo) {
  auto inputs = planner::Default_Inputs();
  inputs.Tones = {"200.0000001e6"};
  inputs.Min_Size = "8000000";
  TPlanner_Window window(inputs);
  QSignalSpy sizes(&window, &TPlanner_Window::Sizes_Shown);
  window.show();
  ASSERT_TRUE(sizes.wait(Wait_Ms));
  EXPECT_EQ(window.Candidates_Table->item(0, 8)->text().toStdString(), "...");
  window.Step_Edit->selectAll();
  QTest::keyClicks(window.Step_Edit, "6x4");
  ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.Working(); }, Wait_Ms));
  EXPECT_EQ(window.Status_Label->text().toStdString(),
            "Measuring stopped: Step takes a whole number from 1 to 2147483647, not \"6x4\"");
  EXPECT_EQ(window.Candidates_Table->item(0, 8)->text().toStdString(), "stopped");
}

// The two-tone sum at the default size, on a 1600 x 1000 screen: both tones
// with every column, the report's lines whole, the chosen row in view.
TEST_F(PlannerWindow, TheDefaultSizeShowsEveryToneAndTheChoice) {
  auto inputs = Two_Tones();
  inputs.Sum = true;
  inputs.Levels = {"-7", "-7"};
  inputs.Candidates = "12";
  const auto window = Planned_Window(inputs);
  EXPECT_LE(window->width(), 1600);
  EXPECT_LE(window->height(), 1000);
  const QTableWidget& tones = *window->Tones_Table;
  const QRect shown = tones.viewport()->rect();
  for (int row = 0; row < tones.rowCount(); ++row)
    for (int column = 0; column < tones.columnCount(); ++column) {
      const QRect cell = tones.visualRect(tones.model()->index(row, column));
      EXPECT_TRUE(shown.contains(cell)) << row << " " << column << " " << cell.right() << "," << cell.bottom() << " in "
                                        << shown.width() << "x" << shown.height() << " of " << window->width() << "x"
                                        << window->height();
      EXPECT_GE(tones.columnWidth(column), tones.horizontalHeader()->sectionSizeHint(column)) << column;
    }
  EXPECT_NE(window->Report_Text->lineWrapMode(), QPlainTextEdit::NoWrap);
  // A sum's crest factor and IMD3, both products, stand above the report.
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->Headline_Label->isVisible(); }, Wait_Ms));
  const QStringList headline = window->Headline_Label->text().split('\n');
  ASSERT_EQ(headline.size(), 2);
  EXPECT_TRUE(headline[0].startsWith("Crest_Factor_dB: ")) << headline[0].toStdString();
  EXPECT_EQ(headline[1].count(" -"), 2) << headline[1].toStdString();
  const QTableWidget& candidates = *window->Candidates_Table;
  EXPECT_TRUE(candidates.viewport()->rect().contains(candidates.visualRect(candidates.currentIndex())));
}

TEST_F(PlannerWindow, KeepsItsSizeAndSplittersBetweenRuns) {
  std::vector<QList<int>> sizes;
  QSize size;
  {
    const auto window = Planned_Window(One_Candidate());
    window->resize(1300, 950);
    size = window->size();
    for (auto* splitter : window->findChildren<QSplitter*>()) {
      QList<int> moved = splitter->sizes();
      moved[0] -= 40;
      moved[1] += 40;
      splitter->setSizes(moved);
      sizes.push_back(splitter->sizes());
    }
    window->close();
  }
  const auto window = Planned_Window(One_Candidate());
  EXPECT_EQ(window->size(), size);
  EXPECT_EQ(size.width(), 1300);
  // The first pane of each splitter as it was left; the status line's height,
  // which follows its text, may move the vertical one by a few pixels.
  const auto splitters = window->findChildren<QSplitter*>();
  ASSERT_EQ(static_cast<std::size_t>(splitters.size()), sizes.size());
  for (qsizetype i = 0; i < splitters.size(); ++i)
    EXPECT_NEAR(splitters[i]->sizes()[0], sizes[static_cast<std::size_t>(i)][0], 4) << i;
  window->close();
  QSettings().clear();
}

struct TTick_Row {
  double Span, Step;
};

TEST(PlannerChart, FrequenciesAreInTheLargestUnitBelowTheTop) {
  const std::pair<double, const char*> rows[] = {{6e9, "GHz"}, {1e9, "GHz"}, {999999999.9, "MHz"},
                                                 {5e5, "kHz"}, {1e3, "kHz"}, {999.0, "Hz"}};
  for (const auto& [top, unit] : rows) EXPECT_STREQ(planner::Frequency_Unit(top).Name, unit) << top;
}

TEST(PlannerChart, TicksAreOneTwoOrFiveTimesAPowerOfTen) {
  const TTick_Row rows[] = {{6e9, 1e9},      {3.258e8, 5e7}, {1.0, 0.2},   {8.0, 1.0},
                            {8.000001, 2.0}, {49.9, 10.0},   {50.0, 10.0}, {1e-3, 2e-4}};
  for (const auto& row : rows) EXPECT_EQ(planner::Tick_Step(row.Span), row.Step) << row.Span;
}

// A chart file of the selected row, by the name's extension, as quarnel-cli's
// analyse --plot draws it after the row's command line; any other name is
// refused with --plot's own message, and a file that cannot be created is
// told as --plot tells it; neither leaves a file.
struct TChart_File_Row {
  const char* Name;
  bool Sum;
  int Table_Row;  // from the end: 2 is the choice
  const char* File_Name;
  const char* Refusal;  // the status line, for a file not saved
};

// An SVG file with cairo's "surface<N>" ids as "surface".
std::string Without_Surface_Serial(const std::string& svg) {
  constexpr std::string_view Id = "surface";
  std::string text;
  for (std::size_t at = 0;;) {
    const std::size_t found = svg.find(Id, at);
    text.append(svg, at, found == std::string::npos ? std::string::npos : found + Id.size() - at);
    if (found == std::string::npos) return text;
    at = svg.find_first_not_of("0123456789", found + Id.size());
    if (at == std::string::npos) return text;
  }
}

class PlannerChartFile : public PlannerWindow, public testing::WithParamInterface<TChart_File_Row> {
protected:
  // The window with row's table row's spectrum shown.
  static std::unique_ptr<TPlanner_Window> Shown_Window(const TChart_File_Row& row) {
    auto inputs = Two_Tones();
    inputs.Sum = row.Sum;
    if (row.Sum) inputs.Levels = {"-7", "-9"};
    inputs.Bits = "14";
    inputs.Signed = row.Sum;
    auto window = Planned_Window(inputs);
    // The choice's spectrum comes first.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window->Spectrum_Series->count() > 0; }, Wait_Ms));
    const int table_row = window->Candidates_Table->rowCount() - row.Table_Row;
    if (table_row != window->Candidates_Table->currentRow()) {
      QSignalSpy shown(window.get(), &TPlanner_Window::Spectrum_Shown);
      window->Candidates_Table->selectRow(table_row);
      EXPECT_TRUE(shown.wait(Wait_Ms));
    }
    return window;
  }

  static void Save(TPlanner_Window& window, const QString& file_name) {
    QSignalSpy saved(&window, &TPlanner_Window::Chart_Saved);
    window.Save_Chart(file_name);
    ASSERT_TRUE(saved.count() == 1 || saved.wait(Wait_Ms));
  }
};

TEST_P(PlannerChartFile, SavesWhatQuarnelCliPlotsOrRefusesTheName) {
  const TChart_File_Row& row = GetParam();
  const tests::TTemp_Folder folder(true);
  const auto window = Shown_Window(row);
  Save(*window, row.File_Name);
  const std::string status = window->Status_Label->text().toStdString();
  if (row.Refusal) {
    EXPECT_EQ(status, row.Refusal);
    EXPECT_TRUE(tests::Entries(folder.Path).empty());
    return;
  }
  EXPECT_EQ(status, std::string("Saved the chart to ") + row.File_Name);
  const std::string saved = tests::Read_File(row.File_Name);
  if (QString(row.File_Name).endsWith(".png", Qt::CaseInsensitive)) {
    EXPECT_EQ(saved.substr(0, 8), "\x89PNG\r\n\x1a\n");
    return;
  }
  // The plot is the same for the same table: the CLI's file, byte for byte
  // but for the serial number that cairo gives each surface of a process.
  const std::string command = window->Selected_Command_Line().toStdString() + " analyse --plot cli.svg";
  ASSERT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 0) << command << "\n"
                                                                                 << tests::Read_File("err.txt");
  EXPECT_EQ(saved.substr(0, 5), "<?xml");
  EXPECT_EQ(Without_Surface_Serial(saved), Without_Surface_Serial(tests::Read_File("cli.svg"))) << command;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlannerChartFile,
    testing::Values(TChart_File_Row{"choice", false, 2, "chart.svg", nullptr},
                    TChart_File_Row{"otherRow", false, 5, "other.SVG", nullptr},
                    TChart_File_Row{"sum", true, 4, "sum.svg", nullptr},
                    TChart_File_Row{"png", false, 1, "chart.png", nullptr},
                    TChart_File_Row{"jpg", false, 2, "chart.jpg", "a plot file name ends in .svg or .png: chart.jpg"},
                    // The extension alone is no name of a chart.
                    TChart_File_Row{"noExtension", false, 2, "svg", "a plot file name ends in .svg or .png: svg"},
                    // As quarnel-cli's --plot fails to create it.
                    TChart_File_Row{"noFolder", false, 2, "no_such/chart.svg",
                                    "Unable to create file \"no_such/chart.svg\": No such file or directory"}),
    [](const testing::TestParamInfo<TChart_File_Row>& row) { return std::string(row.param.Name); });

TEST_F(PlannerChartFile, CtrlShiftSAsksForTheFileAndSavesTheChart) {
  const tests::TTemp_Folder folder(true);
  const auto window = Shown_Window({"shortcut", false, 2, "", nullptr});
  QSignalSpy saved(window.get(), &TPlanner_Window::Chart_Saved);
  // The dialog is modal: it is answered from the event loop that it runs.
  QTimer::singleShot(0, [] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, Wait_Ms));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QDir::current().absoluteFilePath("keyed.png"));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which takes the name typed
  });
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(saved.count() == 1 || saved.wait(Wait_Ms));
  EXPECT_EQ(tests::Read_File("keyed.png").substr(0, 4), "\x89PNG");
}

// A quarter-wave table is played as the period rebuilt from it, sampled half
// a word late: its spectrum and chart are that period's, as quarnel-cli's
// --quarter-wave analyse reports and plots them, from the moment it is ticked.
TEST_F(PlannerChartFile, AQuarterWaveRowShowsTheRebuiltPeriod) {
  const tests::TTemp_Folder folder(true);
  auto inputs = planner::Default_Inputs();
  inputs.Clock_Rate = "1.024e9";
  inputs.Tones = {"1e6"};  // one period of 1024 words
  inputs.Step = "4";
  inputs.Min_Size = "1024";
  inputs.Max_Size = "1024";
  inputs.Candidates = "1";
  inputs.Bits = "12";
  const auto window = Planned_Window(inputs);
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->Spectrum_Series->count() > 0; }, Wait_Ms));
  QSignalSpy shown(window.get(), &TPlanner_Window::Spectrum_Shown);
  window->Quarter_Wave_Check->setChecked(true);
  ASSERT_TRUE(shown.wait(Wait_Ms));
  Save(*window, "quarter.svg");
  const std::string command = window->Selected_Command_Line().toStdString() + " analyse --plot cli.svg";
  ASSERT_NE(command.find(" --quarter-wave"), std::string::npos) << command;
  ASSERT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 0) << command << "\n"
                                                                                 << tests::Read_File("err.txt");
  EXPECT_EQ(Without_Surface_Serial(tests::Read_File("quarter.svg")),
            Without_Surface_Serial(tests::Read_File("cli.svg")));
  const std::string report = window->Report_Text->toPlainText().toStdString();
  EXPECT_NE(report.find("Quarter_Wave_Words: 256\n"), std::string::npos) << report;
  // The report's figures are the CLI's, which prints them after the plan's lines.
  const std::string printed = tests::Read_File("out.txt");
  const std::string sinad = printed.substr(printed.find("SINAD_dB: "),
                                           printed.find('\n', printed.find("SINAD_dB: ")) - printed.find("SINAD_dB: "));
  EXPECT_NE(report.find(sinad), std::string::npos) << sinad << "\n" << report;
}

// A row of several periods has no quarter-wave table: the status line says
// so in quarnel-cli's words, and the chart shows no other row's spectrum.
TEST_F(PlannerChartFile, ARowOfSeveralPeriodsHasNoQuarterWaveSpectrum) {
  const tests::TTemp_Folder folder(true);
  const auto window = Shown_Window({"severalPeriods", false, 2, "", nullptr});
  window->Quarter_Wave_Check->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->Spectrum_Series->count() == 0; }, Wait_Ms));
  const std::string command = window->Selected_Command_Line().toStdString() + " analyse";
  ASSERT_EQ(tests::Run_Cli_Program(command.substr(12), "out.txt", "err.txt"), 1) << command;
  EXPECT_EQ("quarnel-cli: " + window->Status_Label->text().toStdString() + "\n", tests::Read_File("err.txt"));
  EXPECT_EQ(window->Report_Text->toPlainText(), "");
  EXPECT_EQ(window->Carrier_Series->count(), 0);
}

// The line told is the one nearest to the pointer, measured to its segment
// from the floor (y 100) to its top, up to 8 pixels away.
TEST(PlannerChart, TellsTheNearestLineWithinEightPixels) {
  const std::vector<planner::TStem> stems = {{10.0, 50.0}, {14.0, 90.0}, {30.0, 20.0}};
  struct TRow {
    double X, Y;
    std::optional<std::size_t> Stem;
  };
  const TRow rows[] = {
      {10.0, 70.0, 0},             // on a line
      {5.0, 50.0, 0},              // 5 pixels beside its top: more than the 1 pixel a series' hover takes
      {12.0, 95.0, 0},             // halfway between two lines: the first
      {13.0, 95.0, 1},             // nearer the shorter line
      {10.0, 42.0, 0},             // 8 pixels above the top
      {10.0, 41.9, std::nullopt},  // a little more
      {22.0, 20.0, 2},             // 8 pixels beside
      {21.9, 20.0, std::nullopt},  // a little more: beside a shorter line, far above its top
      {30.0, 105.0, 2},            // below the floor
      {35.0, 26.0, 2},             // 5 across and 6 down from the top's end: sqrt(61) < 8
      {36.0, 14.0, std::nullopt},  // 6 across and 6 up: sqrt(72) > 8
      {60.0, 20.0, std::nullopt},
  };
  for (const TRow& row : rows)
    EXPECT_EQ(planner::Nearest_Stem(stems, 100.0, row.X, row.Y, planner::Pointer_Reach_Px), row.Stem)
        << row.X << ", " << row.Y;
  EXPECT_EQ(planner::Nearest_Stem({}, 100.0, 10.0, 50.0, planner::Pointer_Reach_Px), std::nullopt);
}

// The tip stays inside the plot area (x 100 .. 900, y 20 .. 520), off the
// axes' labels around it, beside the point it tells of.
TEST(PlannerChart, PlacesTheTipInsideThePlotArea) {
  const planner::TBox area{100.0, 20.0, 800.0, 500.0};
  struct TRow {
    double X, Y, Width, Left, Top;
  };
  const TRow rows[] = {
      {300.0, 200.0, 120.0, 310.0, 160.0},  // above and right
      {850.0, 200.0, 120.0, 720.0, 160.0},  // left, at the right edge
      {300.0, 30.0, 120.0, 310.0, 40.0},    // below, at the top
      {100.0, 520.0, 120.0, 110.0, 480.0},  // at the corner of the axes
      {500.0, 200.0, 900.0, 100.0, 160.0},  // wider than the area: at its left
  };
  for (const TRow& row : rows) {
    const planner::TBox place = planner::Tip_Place(area, row.X, row.Y, row.Width, 30.0);
    EXPECT_EQ(place.Left, row.Left) << row.X << ", " << row.Y;
    EXPECT_EQ(place.Top, row.Top) << row.X << ", " << row.Y;
  }
}

// The pointer near the carrier's line, not on it, tells the carrier's bin in
// a tip inside the plot area.
TEST_F(PlannerWindow, ThePointerNearALineTellsItsBin) {
  const auto window = Planned_Window(Two_Tones());
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->Spectrum_Series->count() > 0; }, Wait_Ms));
  QChart* chart = window->Chart_View->chart();
  const QPointF carrier = window->Carrier_Series->at(0);
  const QPointF top = chart->mapToPosition(carrier, window->Spectrum_Series);
  const QPoint pointer = window->Chart_View->mapFromScene(chart->mapToScene(top + QPointF(-5.0, -4.0)));
  QMouseEvent move(QEvent::MouseMove, pointer, window->Chart_View->viewport()->mapToGlobal(pointer), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window->Chart_View->viewport(), &move);
  ASSERT_TRUE(window->Chart_Tip->isVisible());
  const auto& candidate = window->Shown_Plan()->Candidates.back();
  EXPECT_TRUE(window->Chart_Tip->text().startsWith(QStringLiteral("bin %1: ").arg(candidate.Tones[0].Periods.get_ui())))
      << window->Chart_Tip->text().toStdString();
  EXPECT_TRUE(window->Chart_Tip->text().endsWith(", 0.00 dBc")) << window->Chart_Tip->text().toStdString();
  const QRect area = window->Chart_View->mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect();
  EXPECT_TRUE(area.contains(window->Chart_Tip->geometry())) << window->Chart_Tip->geometry().x();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(window->Chart_View->viewport(), &leave);
  EXPECT_FALSE(window->Chart_Tip->isVisible());
}

// A plan that measures twelve tables of up to 1.5 million words works for
// seconds (its search, over every size, jumps): a new input ends it.
planner::TPlanner_Inputs Long_Plan() {
  auto inputs = planner::Default_Inputs();
  inputs.Tones = {"31.41592653e6"};
  inputs.Step = "1";
  inputs.Max_Size = "2097152";
  return inputs;
}

TEST_F(PlannerWindow, ANewInputCancelsTheWorkInProgress) {
  TPlanner_Window window(Long_Plan());
  QSignalSpy finished(&window, &TPlanner_Window::Plan_Finished);
  window.show();
  ASSERT_TRUE(window.Working());
  window.Max_Size_Edit->selectAll();
  QTest::keyClicks(window.Max_Size_Edit, "4096");
  ASSERT_TRUE(finished.wait(Wait_Ms));
  EXPECT_EQ(finished.count(), 1);  // the cancelled plan tells nothing
  EXPECT_EQ(window.Shown_Plan()->Max_Size, 4096U);
}

TEST_F(PlannerWindow, ClosingDuringWorkEndsIt) {
  auto window = std::make_unique<TPlanner_Window>(Long_Plan());
  window->show();
  ASSERT_TRUE(window->Working());
  window->close();
  window.reset();  // waits for the worker, which ends at its next check
}

}  // namespace

namespace {

TEST(PlannerCommandLine, AnInstrumentSetsWhatItGivesAndTheOptionsAfterItOverrideIt) {
  const auto command = planner::Read_Command_Line(
      {"--instrument", "m8190a-14", "--bits", "12", "--format", "bin", "--endian", "big", "--quarter-wave"});
  ASSERT_FALSE(command.Usage_Error) << command.Usage_Error->toStdString();
  EXPECT_EQ(command.Inputs.Instrument, "m8190a-14");
  EXPECT_EQ(command.Inputs.Step, "48");
  EXPECT_EQ(command.Inputs.Min_Size, "240");
  EXPECT_EQ(command.Inputs.Bits, "12");
  EXPECT_TRUE(command.Inputs.Signed);
  EXPECT_EQ(command.Inputs.Align, "msb");
  EXPECT_EQ(command.Inputs.Endian, "big");
  EXPECT_TRUE(command.Inputs.Quarter_Wave);
  // Given before the preset, the preset's bits win, as in quarnel-cli.
  EXPECT_EQ(planner::Read_Command_Line({"--bits", "12", "--instrument", "m8190a-14"}).Inputs.Bits, "14");
}

TEST(PlannerCommandLine, TakesTheLayoutFlagsWithTheirFormats) {
  const auto csv = planner::Read_Command_Line({"--format", "csv", "--no-header"});
  ASSERT_FALSE(csv.Usage_Error) << csv.Usage_Error->toStdString();
  EXPECT_FALSE(csv.Inputs.Csv_Header);
  EXPECT_TRUE(csv.Inputs.Comment);
  const auto c = planner::Read_Command_Line({"--format", "c", "--no-comment"});
  ASSERT_FALSE(c.Usage_Error) << c.Usage_Error->toStdString();
  EXPECT_FALSE(c.Inputs.Comment);
  EXPECT_TRUE(c.Inputs.Csv_Header);
}

TEST(PlannerCommandLine, TakesQuarnelCliOptions) {
  const auto command = planner::Read_Command_Line({"--clock-rate", "12e9", "--tone", "1e9", "--tone", "1.01e9",
                                                   "--step", "64", "--min-size", "320", "--bits", "14", "--signed",
                                                   "--format", "bin", "--file-name", "two_tone.bin"});
  ASSERT_FALSE(command.Usage_Error) << command.Usage_Error->toStdString();
  EXPECT_EQ(command.Inputs.Clock_Rate, "12e9");
  EXPECT_EQ(command.Inputs.Tones, QStringList({"1e9", "1.01e9"}));
  EXPECT_EQ(command.Inputs.Step, "64");
  EXPECT_EQ(command.Inputs.Min_Size, "320");
  EXPECT_EQ(command.Inputs.Max_Size, "8323072");
  EXPECT_EQ(command.Inputs.Bits, "14");
  EXPECT_TRUE(command.Inputs.Signed);
  EXPECT_EQ(command.Inputs.Format, "bin");
  EXPECT_EQ(command.Inputs.File_Name, "two_tone.bin");
}

// An option's entry in a help text: its line and those that continue it;
// empty where the help has none.
std::string Help_Entry(const std::string& help, const std::string& head) {
  const auto begin = help.find("\n  " + head + " ");
  if (begin == std::string::npos) return {};
  const auto end = std::min(help.find("\n  -", begin + 1), help.find("\n\n", begin + 1));
  return help.substr(begin + 1, end == std::string::npos ? end : end - begin);
}

TEST(PlannerCommandLine, BothHelpsShowTheSettingsWithTheirValuesAndDefaults) {
  const auto planner_command = planner::Read_Command_Line({"--help"});
  ASSERT_TRUE(planner_command.Print);
  const std::string planner_help = planner_command.Print->toStdString();
  const tests::TTemp_Folder folder(true);
  ASSERT_EQ(tests::Run_Cli_Program(std::vector<std::string>{"--help"}, "help.txt", "err.txt"), 0);
  const std::string cli_help = tests::Read_File("help.txt");
  for (const auto& setting : settings::Settings()) {
    std::string head(setting.Option);
    if (!setting.Value_Name.empty()) head.append(" ").append(setting.Value_Name);
    const auto cli_entry = Help_Entry(cli_help, head);
    const auto planner_entry = Help_Entry(planner_help, head);
    EXPECT_FALSE(cli_entry.empty()) << head;
    EXPECT_EQ(planner_entry.empty(), !setting.Planner) << head;
    const auto shown = settings::Default_Text(setting.Option);
    if (!shown) continue;
    const std::string default_text = "(" + *shown + ")";
    EXPECT_NE(cli_entry.find(default_text), std::string::npos) << cli_entry;
    if (setting.Planner) {
      EXPECT_NE(planner_entry.find(default_text), std::string::npos) << planner_entry;
    }
  }
}

struct TUsage_Row {
  const char* Name;
  QStringList Arguments;
  const char* Error;
};

TEST(PlannerCommandLine, RefusesWhatQuarnelCliRefuses) {
  const TUsage_Row rows[] = {
      {"format",
       {"--format", "xyz"},
       "--format takes one of text, coe, mif, hex, mem, c, csv, bin, vhdl, sv, lmem, npy, float, not \"xyz\""},
      {"name", {"--format", "c", "--name", "int"}, "--name \"int\" is a reserved word of C or C++"},
      {"separator", {"--decimal-separator", "ab"}, "a separator is one ASCII character ab"},
      {"argument", {"frobnicate"}, "unknown command frobnicate"},
      {"level without sum",
       {"--tone-level", "-6"},
       "--tone-level needs --sum with one of the commands plan, write or analyse"},
      {"align", {"--align", "middle"}, "--align takes lsb or msb, not \"middle\""},
      {"endian", {"--endian", "pdp"}, "--endian takes little or big, not \"pdp\""},
      {"law",
       {"--sum", "--phase-law", "pink"},
       "--phase-law takes zero, newman, schroeder, lowest-crest or random:SEED (SEED 0 .. 18446744073709551615), not "
       "\"pink\""},
      {"levels per tone",
       {"--sum", "--tone", "1e9", "--tone", "2e9", "--tone-level", "-6"},
       "--tone-level is given 1 time for 2 tones: give it once per tone or not at all"},
      {"phase and law",
       {"--sum", "--tone-phase", "0", "--phase-law", "zero"},
       "--tone-phase and --phase-law exclude each other"},
  };
  const tests::TTemp_Folder folder(true);
  for (const auto& row : rows) {
    const auto command = planner::Read_Command_Line(row.Arguments);
    ASSERT_TRUE(command.Usage_Error) << row.Name;
    EXPECT_EQ(command.Usage_Error->toStdString(), row.Error) << row.Name;
    // quarnel-cli's parser, given a command after the options, refuses them with the same words.
    std::vector<std::string> arguments;
    for (const QString& argument : row.Arguments) arguments.push_back(argument.toStdString());
    if (row.Arguments.size() > 1) arguments.emplace_back("write");
    EXPECT_EQ(tests::Run_Cli_Program(arguments, "out.txt", "err.txt"), 2) << row.Name;
    const std::string error = tests::Read_File("err.txt");
    EXPECT_EQ(error.substr(0, error.find('\n')), std::string("quarnel-cli: ") + row.Error) << row.Name;
  }
}

}  // namespace
