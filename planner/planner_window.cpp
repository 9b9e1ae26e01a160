/*
 * Builds the planner's main window and runs its plans, analyses and writes on pools of one thread
 * each. An edit cancels the plan in progress, greys the rows and starts a timer; when that fires,
 * the inputs are read into a job and a new plan is queued. Workers never touch a widget: what they
 * find comes back as queued calls on the window's thread, and plan events and spectra carry a
 * generation number, so late ones are dropped. The rows shown belong to Plan, and Planned holds
 * the job they were made from, which writing and analysis use.
 */
#include "planner/planner_window.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <exception>

#include "instruments/instruments.hpp"
#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "planning/table_request.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "settings/command_line.hpp"
#include "settings/setting_table.hpp"
#include "spectrum/plot.hpp"

namespace planner {

namespace {

using memory_plan::TPlan;

// Widgets hold QString and the planning code std::string; both conversions go through UTF-8, so a
// file name outside ASCII keeps its characters.
QString From(const std::string& text) { return QString::fromStdString(text); }
std::string To(const QString& text) { return text.toStdString(); }

// The column order is a contract: column 0 is the window's own mark, and the ones after it are the
// texts of memory_plan::Candidate_Columns in their order, so header i stands over text i - 1. The
// index constants below count in this list.
const char* const Candidate_Headers[] = {"Choice",  "Size",    "Tone",     "Periods",  "Played Hz", "Error ppm",
                                         "Wrap ps", "Pattern", "SINAD dB", "SFDR dBc", "Divisor"};
constexpr int Choice_Column = 0;
constexpr int SINAD_Column = 8;
constexpr int SFDR_Column = 9;
// The progress bar counts in thousandths, whatever the plan's own total is.
constexpr int Progress_Steps = 1000;
// The least number of chart columns to ask for, as the plot area can still be narrow or empty when
// the first analysis starts.
constexpr int Least_Chart_Columns = 200;
// Columns of the tones table, not of the candidates; column 0 there is the frequency.
constexpr int Level_Column = 1;
constexpr int Tone_Phase_Column = 2;
// A cell's text is also its state: Measuring_Stopped finds the rows not yet measured by comparing
// with this.
const QString Not_Yet_Measured = QStringLiteral("...");

// A rate's text as the fields read it: none, or why it cannot be a rate.
std::optional<std::string> Rate_Fault(std::string_view what, const std::string& text) {
  try {
    // A text that reads but is no allowed rate gets the text of the Not_Positive error, which is
    // built for its message and not thrown.
    if (planning::Rate_Allowed(number_text::Text_To_Float(text))) return std::nullopt;
    return platform::EPlanError::Not_Positive(what, text).what();
  } catch (const platform::Exception& error) {
    // The parser's message does not say which input it is about, so the name goes in front, as in
    // "tone 2: ...".
    return std::string(what) + ": " + error.what();
  }
}

// A number as the fields read it; NaN for a text that does not read, which
// the range checks then refuse with their own message.
double Number_Or_NaN(const std::string& text) {
  // Callers pass both the text and this value to a range check, so an unreadable text and one out
  // of range take the same path to a message.
  try {
    return number_text::Text_To_Float(text);
  } catch (const platform::Exception&) {
    return std::nan("");
  }
}

// MPFR keeps its constants for each thread that computed a correctly rounded
// sine; a pool thread outlives its jobs, so each job frees them as it ends.
struct TSine_Caches_Freed {
  // Not copyable: the end of a copy would free the caches while the job that made it still
  // computes.
  TSine_Caches_Freed() = default;
  TSine_Caches_Freed(const TSine_Caches_Freed&) = delete;
  TSine_Caches_Freed& operator=(const TSine_Caches_Freed&) = delete;
  // Frees the caches of the thread it runs on, so the object has to be a local of the job itself.
  // As a destructor it also runs when the job returns early or throws.
  ~TSine_Caches_Freed() { planning::Free_Sine_Caches(); }
};

// The object name lets findChild reach the field. The edit has no parent yet; the layout it is
// added to hands it to its panel.
QLineEdit* Line_Edit(const QString& name, const QString& text = {}) {
  auto* edit = new QLineEdit(text);
  edit->setObjectName(name);
  return edit;
}

// A label with a mnemonic for its input.
QLabel* Buddy_Label(const QString& text, QWidget* buddy) {
  // The letter after "&" becomes the Alt shortcut, and the buddy is the widget that then gets the
  // focus; without one the letter would do nothing.
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The order matters: widgets are made first, then the saved geometry is restored, then the fields
// are filled, and only then are changes connected, so that filling them does not ask for a plan of
// half the inputs.
TPlanner_Window::TPlanner_Window(const TPlanner_Inputs& inputs) {
  setWindowTitle(QStringLiteral("Quarnel planner"));
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName("Inputs_Splitter");
  splitter->addWidget(Make_Inputs());
  splitter->addWidget(Make_Results());
  // Width gained by the window goes to the results; the inputs keep theirs.
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);
  Status_Label = new QLabel;
  Status_Label->setObjectName("Status_Label");
  // A message such as a missed tolerance's is read whole, never elided.
  Status_Label->setWordWrap(true);
  Status_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Progress_Bar = new QProgressBar;
  Progress_Bar->setRange(0, Progress_Steps);
  Progress_Bar->setMaximumWidth(200);
  statusBar()->addWidget(Status_Label, 1);
  statusBar()->addPermanentWidget(Progress_Bar);
  // Room for every input and a two-tone sum on a 1600 x 1000 screen.
  resize(1400, 900);
  // A QSettings without arguments uses the application's organization and name, so these have to
  // be set before the window is made. With nothing saved the values are empty and the size set
  // above stands.
  const QSettings settings;
  restoreGeometry(settings.value("geometry").toByteArray());
  // States are keyed by object name, so a new splitter needs a name of its own. All have to be
  // under the window by now, or findChildren would miss them; closeEvent saves under the same
  // keys.
  for (auto* each : findChildren<QSplitter*>()) each->restoreState(settings.value(each->objectName()).toByteArray());

  // Shortcuts and buttons call the same slots, which check for themselves whether there is
  // something to write, copy or save.
  auto* write = new QShortcut(QKeySequence::Save, this);
  connect(write, &QShortcut::activated, this, &TPlanner_Window::Write_Selected);
  auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
  connect(copy, &QShortcut::activated, this, &TPlanner_Window::Copy_Command_Line);
  auto* save_chart = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
  connect(save_chart, &QShortcut::activated, this, &TPlanner_Window::Choose_Chart_File);

  // One thread a pool makes it a queue: a new plan waits for the cancelled one to end, and a chart
  // is not saved while a table is written, as both use Write_Pool.
  for (QThreadPool* pool : {&Plan_Pool, &Analyse_Pool, &Write_Pool}) pool->setMaxThreadCount(1);
  // Starting a running timer begins its delay anew, so a burst of keystrokes gives one plan,
  // Replan_Delay_Ms after the last of them.
  Replan_Timer.setSingleShot(true);
  Replan_Timer.setInterval(Replan_Delay_Ms);
  connect(&Replan_Timer, &QTimer::timeout, this, &TPlanner_Window::Start_Plan);
  Fill(inputs);
  Connect_Changes();
  // Called directly, so that the first plan does not wait for the timer.
  Start_Plan();
}

// The jobs hold a pointer to the window, so it waits for them before its members go. The plan is
// cancelled first to make that wait short; writes are left to run to their end. Calls still queued
// for the window are dropped by Qt when it is destroyed.
TPlanner_Window::~TPlanner_Window() {
  Cancel_Plan();
  Plan_Future.waitForFinished();
  Analyse_Future.waitForFinished();
  Write_Future.waitForFinished();
  Chart_Future.waitForFinished();
}

// Makes the input widgets and connects the buttons alone; the fields' change signals wait for
// Connect_Changes, after Fill. Widgets made without a parent get one from the layouts they are put
// in.
QWidget* TPlanner_Window::Make_Inputs() {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);

  auto* plan_box = new QGroupBox(QStringLiteral("Plan"));
  auto* plan_form = new QFormLayout(plan_box);
  Clock_Rate_Edit = Line_Edit("Clock_Rate_Edit");
  plan_form->addRow(Buddy_Label("&Clock rate (Hz)", Clock_Rate_Edit), Clock_Rate_Edit);
  // A sum of tones shows each one's level and phase beside its frequency.
  Tones_Table = new QTableWidget(0, 3);
  Tones_Table->setObjectName("Tones_Table");
  Tones_Table->setHorizontalHeaderLabels(
      {QStringLiteral("Frequency (Hz)"), QStringLiteral("Level (dBFS)"), QStringLiteral("Phase (degrees)")});
  // Every tone of a two-tone sum and every column in view; more tones scroll.
  Tones_Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The size hint now depends on the rows, and for that reason the code that adds, removes or
  // edits rows calls updateGeometry afterwards.
  Tones_Table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  Tones_Table->setMaximumHeight(200);
  // Header, two rows and the frame on both sides: with a header of 25, rows of 30 and a frame of 1
  // pixel that is 25 + 60 + 2 = 87.
  Tones_Table->setMinimumHeight(Tones_Table->horizontalHeader()->sizeHint().height() +
                                2 * Tones_Table->verticalHeader()->defaultSectionSize() +
                                2 * Tones_Table->frameWidth());
  // Tab goes on to the next input instead of walking through the cells.
  Tones_Table->setTabKeyNavigation(false);
  plan_form->addRow(Buddy_Label("&Tones", Tones_Table), Tones_Table);
  Add_Tone_Button = new QPushButton(QStringLiteral("&Add tone"));
  Remove_Tone_Button = new QPushButton(QStringLiteral("&Remove tone"));
  Add_Comb_Button = new QPushButton(QStringLiteral("Add comb..."));
  Add_Comb_Button->setToolTip(QStringLiteral("Count tones from a start frequency at a fixed spacing, exact decimals"));
  auto* tone_buttons = new QHBoxLayout;
  tone_buttons->addWidget(Add_Tone_Button);
  tone_buttons->addWidget(Remove_Tone_Button);
  tone_buttons->addWidget(Add_Comb_Button);
  plan_form->addRow(QString(), tone_buttons);
  Sum_Check = new QCheckBox(QStringLiteral("&Sum of the tones"));
  Sum_Check->setObjectName("Sum_Check");
  Sum_Check->setToolTip(QStringLiteral("One table of the sum of the tones, not one a tone"));
  plan_form->addRow(QString(), Sum_Check);
  Phase_Law_Combo = new QComboBox;
  Phase_Law_Combo->setObjectName("Phase_Law_Combo");
  // Editable, so that a law not listed here can be typed; Read_Sum marks the input when the text
  // names none.
  Phase_Law_Combo->setEditable(true);
  Phase_Law_Combo->addItems({QStringLiteral("zero"), QStringLiteral("newman"), QStringLiteral("schroeder"),
                             QStringLiteral("lowest-crest"), QStringLiteral("random:0")});
  Phase_Law_Combo->setToolTip(QStringLiteral("The phases of a sum's tones when they are not given one by one"));
  Phase_Law_Label = Buddy_Label("Phase &law", Phase_Law_Combo);
  plan_form->addRow(Phase_Law_Label, Phase_Law_Combo);
  Instrument_Combo = new QComboBox;
  Instrument_Combo->setObjectName("Instrument_Combo");
  // Has to stay the first entry: Fill falls back to index 0 for a name that is not in the list.
  Instrument_Combo->addItem(QStringLiteral("none"));
  for (const auto& preset : instruments::Instruments()) {
    Instrument_Combo->addItem(From(preset.Name));
    // The tooltip belongs to the entry just added, which is the last one.
    Instrument_Combo->setItemData(Instrument_Combo->count() - 1, From(instruments::Instrument_Line(preset)),
                                  Qt::ToolTipRole);
  }
  plan_form->addRow(Buddy_Label("Instr&ument", Instrument_Combo), Instrument_Combo);
  Step_Edit = Line_Edit("Step_Edit");
  plan_form->addRow(Buddy_Label("St&ep (words)", Step_Edit), Step_Edit);
  Min_Size_Edit = Line_Edit("Min_Size_Edit");
  // An empty field is a valid input here and the placeholder shows what it stands for;
  // Read_Plan_Job leaves the size unset then.
  Min_Size_Edit->setPlaceholderText(QStringLiteral("the step"));
  plan_form->addRow(Buddy_Label("M&inimum size", Min_Size_Edit), Min_Size_Edit);
  Max_Size_Edit = Line_Edit("Max_Size_Edit");
  plan_form->addRow(Buddy_Label("Ma&ximum size", Max_Size_Edit), Max_Size_Edit);
  Tolerance_Edit = Line_Edit("Tolerance_Edit");
  Tolerance_Edit->setPlaceholderText(QStringLiteral("none"));
  plan_form->addRow(Buddy_Label("T&olerance (ppm)", Tolerance_Edit), Tolerance_Edit);
  Candidates_Edit = Line_Edit("Candidates_Edit");
  plan_form->addRow(Buddy_Label("Ca&ndidates", Candidates_Edit), Candidates_Edit);
  layout->addWidget(plan_box);

  auto* word_box = new QGroupBox(QStringLiteral("Word"));
  auto* word_form = new QFormLayout(word_box);
  Bits_Edit = Line_Edit("Bits_Edit");
  word_form->addRow(Buddy_Label("&Bits", Bits_Edit), Bits_Edit);
  Signed_Check = new QCheckBox(QStringLiteral("Si&gned (two's complement)"));
  Signed_Check->setObjectName("Signed_Check");
  word_form->addRow(QString(), Signed_Check);
  Phase_Edit = Line_Edit("Phase_Edit");
  word_form->addRow(Buddy_Label("&Phase (degrees)", Phase_Edit), Phase_Edit);
  Amplitude_Edit = Line_Edit("Amplitude_Edit");
  word_form->addRow(Buddy_Label("A&mplitude", Amplitude_Edit), Amplitude_Edit);
  layout->addWidget(word_box);

  auto* file_box = new QGroupBox(QStringLiteral("File"));
  auto* file_form = new QFormLayout(file_box);
  Format_Combo = new QComboBox;
  Format_Combo->setObjectName("Format_Combo");
  // The names are given by pointer and length, as a view need not end in a zero byte.
  for (const auto& format : table_formats::Format_Names)
    Format_Combo->addItem(QString::fromLatin1(format.Name.data(), static_cast<qsizetype>(format.Name.size())));
  file_form->addRow(Buddy_Label("&Format", Format_Combo), Format_Combo);
  Name_Edit = Line_Edit("Name_Edit");
  file_form->addRow(Buddy_Label("Table na&me", Name_Edit), Name_Edit);
  Align_Combo = new QComboBox;
  Align_Combo->setObjectName("Align_Combo");
  // Set_Layout compares the chosen text with "msb", and the byte order below with "big", so these
  // entries are values and not just labels.
  Align_Combo->addItems({QStringLiteral("lsb"), QStringLiteral("msb")});
  file_form->addRow(Buddy_Label("Align (bin, np&y, c)", Align_Combo), Align_Combo);
  Endian_Combo = new QComboBox;
  Endian_Combo->setObjectName("Endian_Combo");
  Endian_Combo->addItems({QStringLiteral("little"), QStringLiteral("big")});
  file_form->addRow(Buddy_Label("Byte or&der (bin)", Endian_Combo), Endian_Combo);
  Header_Check = new QCheckBox(QStringLiteral("CSV &header line"));
  Header_Check->setObjectName("Header_Check");
  file_form->addRow(QString(), Header_Check);
  Comment_Check = new QCheckBox(QStringLiteral("Origin comment (c, vhdl, s&v)"));
  Comment_Check->setObjectName("Comment_Check");
  file_form->addRow(QString(), Comment_Check);
  Quarter_Wave_Check = new QCheckBox(QStringLiteral("&Quarter-wave table"));
  Quarter_Wave_Check->setObjectName("Quarter_Wave_Check");
  Quarter_Wave_Check->setToolTip(QStringLiteral("The first quarter of one period alone"));
  file_form->addRow(QString(), Quarter_Wave_Check);
  File_Name_Edit = Line_Edit("File_Name_Edit");
  Browse_Button = new QPushButton(QStringLiteral("Bro&wse..."));
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(File_Name_Edit, 1);
  file_row->addWidget(Browse_Button);
  file_form->addRow(Buddy_Label("File na&me", File_Name_Edit), file_row);
  Write_Button = new QPushButton(QStringLiteral("Write"));
  Write_Button->setToolTip(QStringLiteral("Write the selected row's table (Ctrl+S)"));
  file_form->addRow(QString(), Write_Button);
  layout->addWidget(file_box);

  Input_Error_Label = new QLabel;
  Input_Error_Label->setObjectName("Input_Error_Label");
  Input_Error_Label->setWordWrap(true);
  Input_Error_Label->setStyleSheet(QStringLiteral("color: #b00000"));
  layout->addWidget(Input_Error_Label);
  layout->addStretch(1);

  connect(Browse_Button, &QPushButton::clicked, this, [this] {
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("Write the table to"), File_Name_Edit->text());
    // A cancelled dialog returns an empty name, and the field keeps its text. The file name is no
    // input of the plan, so nothing is planned anew.
    if (!file.isEmpty()) File_Name_Edit->setText(file);
  });
  connect(Write_Button, &QPushButton::clicked, this, &TPlanner_Window::Write_Selected);
  connect(Add_Tone_Button, &QPushButton::clicked, this, [this] {
    // The new row starts as a copy of the last one, level and phase included, so that a sum with
    // levels stays complete. With two rows, row is 2 and the cells come from row 1; with none,
    // Tone_Cell gives empty texts.
    const int row = Tones_Table->rowCount();
    QStringList last;
    for (int column = 0; column < Tones_Table->columnCount(); ++column) last << Tone_Cell(row - 1, column);
    Add_Tone_Row(last);
    Tones_Table->setCurrentCell(row, 0);
    // Opens the frequency for typing at once, as the copied one is a mere starting point.
    Tones_Table->editItem(Tones_Table->item(row, 0));
  });
  connect(Add_Comb_Button, &QPushButton::clicked, this, &TPlanner_Window::Ask_Comb);
  connect(Remove_Tone_Button, &QPushButton::clicked, this, [this] {
    // At least one tone stays, as the inputs require.
    if (Tones_Table->rowCount() <= 1) return;
    const int row = Tones_Table->currentRow();
    // Without a current cell the last tone goes.
    Tones_Table->removeRow(row >= 0 ? row : Tones_Table->rowCount() - 1);
    Tones_Table->updateGeometry();
    // Removing a row changes no item, so itemChanged does not tell of it and the replan is asked
    // for here.
    Input_Changed();
  });
  return panel;
}

// Makes the results' side: the candidates above, the chart and its report below. The series and
// labels made here stay for the window's life; Show_Spectrum and Clear_Spectrum only change their
// contents.
QWidget* TPlanner_Window::Make_Results() {
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->setObjectName("Results_Splitter");
  Candidates_Table = new QTableWidget(0, static_cast<int>(std::size(Candidate_Headers)));
  Candidates_Table->setObjectName("Candidates_Table");
  QStringList headers;
  for (const char* header : Candidate_Headers) headers << QString::fromLatin1(header);
  Candidates_Table->setHorizontalHeaderLabels(headers);
  Candidates_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at a time, as Selected_Row answers with a single candidate and tone.
  Candidates_Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Candidates_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Candidates_Table->setTabKeyNavigation(false);
  Candidates_Table->verticalHeader()->hide();
  splitter->addWidget(Candidates_Table);
  // Selecting a row is what starts its analysis. Show_Sizes blocks this signal while it refills
  // the table.
  connect(Candidates_Table, &QTableWidget::itemSelectionChanged, this, &TPlanner_Window::Selection_Changed);

  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignTop);
  Spectrum_Series = new QLineSeries;
  Carrier_Series = new QScatterSeries;
  Carrier_Series->setName(QStringLiteral("carrier"));
  Carrier_Series->setMarkerSize(9);
  Harmonic_Series = new QScatterSeries;
  Harmonic_Series->setName(QStringLiteral("harmonics"));
  Harmonic_Series->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  Harmonic_Series->setMarkerSize(7);
  auto* x_axis = new QValueAxis;
  x_axis->setTitleText(QStringLiteral("Frequency (Hz)"));
  // Ticks at 1, 2 or 5 times a power of ten at every zoom, in the unit of the half clock rate.
  x_axis->setLabelFormat(QStringLiteral("%.10g"));
  x_axis->setTickType(QValueAxis::TicksDynamic);
  x_axis->setTickAnchor(0.0);
  // The chart lays out a new range's ticks before this slot sets their step,
  // so the step is set first wherever the range widens (see Show_Spectrum).
  x_axis->setTickInterval(1.0);
  // A rubber band changes the range without passing through this class, so the tick step follows
  // the axis itself. An empty range is passed over, as it has no step.
  connect(x_axis, &QValueAxis::rangeChanged, x_axis, [x_axis](qreal min, qreal max) {
    if (max > min) x_axis->setTickInterval(Tick_Step(max - min));
  });
  auto* y_axis = new QValueAxis;
  y_axis->setTitleText(QStringLiteral("dBc"));
  // The lower end is the floor from which Show_Spectrum draws its stems, so that they stand on the
  // axis.
  y_axis->setRange(Floor_dBc, 5.0);
  y_axis->setTickType(QValueAxis::TicksDynamic);
  y_axis->setTickAnchor(0.0);
  y_axis->setTickInterval(20.0);
  y_axis->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);
  for (QXYSeries* series : {static_cast<QXYSeries*>(Spectrum_Series), static_cast<QXYSeries*>(Carrier_Series),
                            static_cast<QXYSeries*>(Harmonic_Series)}) {
    // A series has to be in the chart before an axis can be attached to it, and both axes were
    // added above for the same reason.
    chart->addSeries(series);
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
  }
  // The legend names the marks; the spectrum itself needs no entry.
  chart->legend()->markers(Spectrum_Series).front()->setVisible(false);
  Chart_View = new QChartView(chart);
  Chart_View->setObjectName("Chart_View");
  // Zooming is along the frequency alone; the levels keep their range, so charts of different rows
  // compare by eye.
  Chart_View->setRubberBand(QChartView::HorizontalRubberBand);
  Chart_View->setMinimumHeight(260);
  // The line nearest the pointer is told in a tip of the window's own, placed
  // inside the plot area, as a tooltip could cover the axes' labels.
  Chart_View->viewport()->setMouseTracking(true);
  // Mouse events of a scroll area arrive at its viewport and not at the view, so that is where
  // eventFilter listens.
  Chart_View->viewport()->installEventFilter(this);
  // A child of the viewport, so its position is in the viewport's coordinates; Show_Line_At
  // converts to these.
  Chart_Tip = new QLabel(Chart_View->viewport());
  Chart_Tip->setObjectName("Chart_Tip");
  Chart_Tip->setFrameShape(QFrame::Box);
  Chart_Tip->setMargin(3);
  // A plain child label paints no background, and the stems would show through the text.
  Chart_Tip->setAutoFillBackground(true);
  Chart_Tip->setBackgroundRole(QPalette::ToolTipBase);
  Chart_Tip->setForegroundRole(QPalette::ToolTipText);
  // Without this, the pointer entering the tip would leave the viewport, hide the tip and so make
  // it flicker.
  Chart_Tip->setAttribute(Qt::WA_TransparentForMouseEvents);
  Chart_Tip->hide();

  Reset_Zoom_Button = new QPushButton(QStringLiteral("Reset &zoom"));
  connect(Reset_Zoom_Button, &QPushButton::clicked, chart, [this, chart] {
    // Resetting widens the range, so the step of the full range is set beforehand; the step of a
    // narrow zoom would put a great many ticks on it. Without a spectrum there is no range to
    // derive it from.
    if (Spectrum)
      qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front())
          ->setTickInterval(Tick_Step(Spectrum->Clock_Rate() / 2.0 / Unit_Hz));
    chart->zoomReset();
  });
  Report_Text = new QPlainTextEdit;
  Report_Text->setObjectName("Report_Text");
  Report_Text->setReadOnly(true);
  // Tab leaves the text instead of being taken by it.
  Report_Text->setTabChangesFocus(true);
  // A fixed-width font keeps the report's figures in line.
  Report_Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Long lines wrap: an IMD line holds both of its products.
  Report_Text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* side = new QWidget;
  auto* side_layout = new QVBoxLayout(side);
  side_layout->setContentsMargins(0, 0, 0, 0);
  Headline_Label = new QLabel;
  Headline_Label->setObjectName("Headline_Label");
  Headline_Label->setWordWrap(true);
  Headline_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  bold.setBold(true);
  Headline_Label->setFont(bold);
  // Shown only for a spectrum that has a headline, so that an empty label takes no room.
  Headline_Label->hide();
  side_layout->addWidget(Headline_Label);
  side_layout->addWidget(Report_Text, 1);
  Save_Chart_Button = new QPushButton(QStringLiteral("Sa&ve chart..."));
  Save_Chart_Button->setObjectName("Save_Chart_Button");
  Save_Chart_Button->setToolTip(
      QStringLiteral("Save the spectrum as quarnel-cli's --plot draws it, "
                     "in SVG or PNG by the name's extension (Ctrl+Shift+S)"));
  connect(Save_Chart_Button, &QPushButton::clicked, this, &TPlanner_Window::Choose_Chart_File);
  auto* chart_buttons = new QHBoxLayout;
  chart_buttons->addWidget(Reset_Zoom_Button);
  chart_buttons->addWidget(Save_Chart_Button);
  side_layout->addLayout(chart_buttons);
  auto* lower = new QSplitter(Qt::Horizontal);
  lower->setObjectName("Chart_Splitter");
  lower->addWidget(Chart_View);
  lower->addWidget(side);
  // The chart takes the room; the report is a column of short lines.
  lower->setSizes({720, 300});
  splitter->addWidget(lower);
  // A first division only; the constructor restores the saved one over it.
  splitter->setSizes({260, 480});
  return splitter;
}

// Puts texts into the fields without judging them; what does not read is marked by the first
// Start_Plan. It relies on running before Connect_Changes, so that no change here is taken for the
// user's.
void TPlanner_Window::Fill(const TPlanner_Inputs& inputs) {
  Clock_Rate_Edit->setText(inputs.Clock_Rate);
  Tones_Table->setRowCount(0);
  // value() gives an empty text past the end of a list. Two tones without levels thus get two
  // empty level cells, which Read_Sum takes as a column not given.
  for (qsizetype t = 0; t < inputs.Tones.size(); ++t)
    Add_Tone_Row({inputs.Tones[t], inputs.Levels.value(t), inputs.Phases.value(t)});
  Sum_Check->setChecked(inputs.Sum);
  Phase_Law_Combo->setCurrentText(inputs.Phase_Law);
  // Called by hand: the check box's signal is not yet connected, and would not come for a box that
  // keeps its state.
  Show_Sum_Inputs();
  Step_Edit->setText(inputs.Step);
  Min_Size_Edit->setText(inputs.Min_Size);
  Max_Size_Edit->setText(inputs.Max_Size);
  Tolerance_Edit->setText(inputs.Tolerance_PPM);
  Candidates_Edit->setText(inputs.Candidates);
  Bits_Edit->setText(inputs.Bits);
  Signed_Check->setChecked(inputs.Signed);
  Phase_Edit->setText(inputs.Phase);
  Amplitude_Edit->setText(inputs.Amplitude);
  // findText gives -1 for an unknown name, and max turns that into the first entry, so that a
  // format is selected in any case.
  Format_Combo->setCurrentIndex(std::max(0, Format_Combo->findText(inputs.Format)));
  Name_Edit->setText(inputs.Name);
  File_Name_Edit->setText(inputs.File_Name);
  Align_Combo->setCurrentText(inputs.Align);
  Endian_Combo->setCurrentText(inputs.Endian);
  Header_Check->setChecked(inputs.Csv_Header);
  Comment_Check->setChecked(inputs.Comment);
  Quarter_Wave_Check->setChecked(inputs.Quarter_Wave);
  // Only the name is chosen here. Instrument_Chosen is not connected yet, so the sizes and word
  // filled in above stand even where they differ from the preset's.
  Instrument_Combo->setCurrentIndex(std::max(0, Instrument_Combo->findText(inputs.Instrument)));
  // Last, as it follows from the format chosen above.
  Show_Layout_Inputs();
}

// Collects three texts and checks none of them; Add_Comb does. The fields live as long as the
// dialog on the stack, so they are read before this returns.
void TPlanner_Window::Ask_Comb() {
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Add comb"));
  auto* form = new QFormLayout(&dialog);
  auto* start = new QLineEdit;
  auto* spacing = new QLineEdit;
  auto* count = new QLineEdit;
  form->addRow(QStringLiteral("&Start (Hz)"), start);
  form->addRow(QStringLiteral("S&pacing (Hz)"), spacing);
  form->addRow(QStringLiteral("&Count"), count);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() == QDialog::Accepted) Add_Comb(start->text(), spacing->text(), count->text());
}

void TPlanner_Window::Add_Comb(const QString& start, const QString& spacing, const QString& count) {
  std::vector<std::string> tones;
  try {
    // All tones are computed before the table is touched, so a text that does not read leaves the
    // tones as they were. Start 1000, spacing 250 and count 3 give 1000, 1250 and 1500.
    tones = settings::Comb_Tones("Comb", start.toStdString(), spacing.toStdString(), count.toStdString());
  } catch (const settings::TUsage_Error& error) {
    Show_Status(QString::fromStdString(error.Message));
    return;
  }
  // A lone tone that is the initial one gives its place to the comb.
  if (Tones_Table->rowCount() == 1 && Tone_Cell(0, 0) == Default_Inputs().Tones.front()) Tones_Table->setRowCount(0);
  // Only the frequency is given and the other cells are empty. Added to tones that have levels,
  // the comb makes that column incomplete, which Read_Sum then marks.
  for (const auto& tone : tones) Add_Tone_Row({QString::fromStdString(tone)});
  Tones_Table->updateGeometry();
  Input_Changed();
}

// Appends a row and gives every column an item, with an empty text for cells that the list lacks.
// The table owns the items.
void TPlanner_Window::Add_Tone_Row(const QStringList& cells) {
  const int row = Tones_Table->rowCount();
  Tones_Table->insertRow(row);
  for (int column = 0; column < Tones_Table->columnCount(); ++column)
    Tones_Table->setItem(row, column, new QTableWidgetItem(cells.value(column)));
  // The table's size follows its rows; the layout learns it only when told.
  Tones_Table->updateGeometry();
}

QString TPlanner_Window::Tone_Cell(int row, int column) const {
  // A row of -1, as the add button passes for an empty table, and a cell without an item both read
  // as empty.
  const QTableWidgetItem* item = row >= 0 ? Tones_Table->item(row, column) : nullptr;
  return item ? item->text() : QString();
}

// A sum's own inputs show with it; its tones take their phases, not the word's.
void TPlanner_Window::Show_Sum_Inputs() {
  // Hiding the columns keeps their cells, so levels and phases are back when the box is checked
  // again. Read_Sum and Command_Texts look at them only while it is checked.
  const bool sum = Sum_Check->isChecked();
  Tones_Table->setColumnHidden(Level_Column, !sum);
  Tones_Table->setColumnHidden(Tone_Phase_Column, !sum);
  Phase_Law_Combo->setVisible(sum);
  Phase_Law_Label->setVisible(sum);
  // Greyed rather than hidden, since the word's phase comes back with single tones.
  Phase_Edit->setEnabled(!sum);
  Tones_Table->updateGeometry();
}

// The layout inputs that the format takes; the others keep their values for another format.
void TPlanner_Window::Show_Layout_Inputs() {
  // Comparing an optional with a value is false when it is empty, so a text that names no format
  // disables all four inputs. Being enabled is more than looks: Set_Layout reads it to decide
  // whether an input counts.
  const auto format = table_formats::Format_Named(To(Format_Combo->currentText()));
  Align_Combo->setEnabled(format && table_formats::Takes_Align(*format));
  Endian_Combo->setEnabled(format == table_formats::TFormat::Bin);
  Header_Check->setEnabled(format == table_formats::TFormat::Csv);
  Comment_Check->setEnabled(format == table_formats::TFormat::C || format == table_formats::TFormat::Vhdl ||
                            format == table_formats::TFormat::Sv);
}

// A preset fills the inputs it sets, which the plan then reads as typed ones.
void TPlanner_Window::Instrument_Chosen() {
  const auto* preset = instruments::Instrument_Named(To(Instrument_Combo->currentText()));
  // An entry that names no preset changes nothing: the values of the one chosen before stay as if
  // typed.
  if (preset == nullptr) return;
  // The present sizes go in first, because a preset may set only some of them and the rest have to
  // come back unchanged. The word and the alignment need no such start, as every preset sets them.
  TPlanner_Inputs inputs;
  inputs.Step = Step_Edit->text();
  inputs.Min_Size = Min_Size_Edit->text();
  inputs.Max_Size = Max_Size_Edit->text();
  Apply_Instrument(*preset, inputs);
  Step_Edit->setText(inputs.Step);
  Min_Size_Edit->setText(inputs.Min_Size);
  Max_Size_Edit->setText(inputs.Max_Size);
  Bits_Edit->setText(inputs.Bits);
  // The line edits are connected by textEdited, which setText does not send, but a check box sends
  // toggled for changes by code too. Blocked here, the preset asks for one replan, at the end.
  const QSignalBlocker blocker(Signed_Check);
  Signed_Check->setChecked(inputs.Signed);
  Align_Combo->setCurrentText(inputs.Align);
  Input_Changed();
}

// Connects what changes the plan to Input_Changed. The table's name, the file name and the layout
// are left out, as they are read only when a table is written or a command line is made.
void TPlanner_Window::Connect_Changes() {
  for (QLineEdit* edit : {Clock_Rate_Edit, Step_Edit, Min_Size_Edit, Max_Size_Edit, Tolerance_Edit, Candidates_Edit,
                          Bits_Edit, Phase_Edit, Amplitude_Edit})
    connect(edit, &QLineEdit::textEdited, this, &TPlanner_Window::Input_Changed);
  connect(Signed_Check, &QCheckBox::toggled, this, &TPlanner_Window::Input_Changed);
  // A quarter-wave table has the same candidates, only another spectrum, so the selected row is
  // analysed anew and the plan stays.
  connect(Quarter_Wave_Check, &QCheckBox::toggled, this, &TPlanner_Window::Selection_Changed);
  connect(Sum_Check, &QCheckBox::toggled, this, [this] {
    Show_Sum_Inputs();
    Input_Changed();
  });
  connect(Phase_Law_Combo, &QComboBox::currentTextChanged, this, &TPlanner_Window::Input_Changed);
  connect(Instrument_Combo, &QComboBox::currentIndexChanged, this, &TPlanner_Window::Instrument_Chosen);
  connect(Format_Combo, &QComboBox::currentIndexChanged, this, &TPlanner_Window::Show_Layout_Inputs);
  // Covers typing in any cell; a longer text can also widen the table, so the layout is told.
  connect(Tones_Table, &QTableWidget::itemChanged, this, [this] {
    Tones_Table->updateGeometry();
    Input_Changed();
  });
}

void TPlanner_Window::Input_Changed() {
  // The work in progress answers inputs that are no longer there.
  Cancel_Plan();
  // At once and not when the timer fires, so that in the delay between them no row of the old
  // inputs can be written or copied.
  Rows_Outdated();
  Replan_Timer.start();
}

// The rows stay in view, greyed, but are no longer written or copied.
void TPlanner_Window::Rows_Outdated() {
  // Plan is kept, so the rows and the chart stay readable. This flag is what Write_Selected and
  // Selected_Command_Line check; disabling the table shows it and stops new selections.
  Rows_Current = false;
  Candidates_Table->setEnabled(false);
}

void TPlanner_Window::Clear_Rows() {
  // The plan goes before the rows: a selection change sent while they are removed then finds no
  // plan in Selected_Row and starts no analysis.
  Plan.reset();
  Missed.reset();
  Candidates_Table->setRowCount(0);
  Clear_Spectrum();
}

void TPlanner_Window::Clear_Spectrum() {
  // The window lets go of its share only; a chart being saved holds another and is finished.
  // Show_Line_At and Save_Chart take the empty pointer as "nothing shown".
  Spectrum.reset();
  Chart_Tip->hide();
  for (QXYSeries* series : {static_cast<QXYSeries*>(Spectrum_Series), static_cast<QXYSeries*>(Carrier_Series),
                            static_cast<QXYSeries*>(Harmonic_Series)})
    series->clear();
  Report_Text->clear();
  Headline_Label->clear();
  Headline_Label->hide();
}

// The plan in progress ended by an input that does not read: its rows not
// measured say so, and the status line says why.
void TPlanner_Window::Measuring_Stopped(const QString& why) {
  ++Plan_Generation;  // the stopped plan's last events are not shown
  // Named before the flags are cleared in the next line; Measuring is set once the sizes are
  // shown.
  const QString stage = Measuring ? QStringLiteral("Measuring") : QStringLiteral("Planning");
  Planning = Measuring = false;
  for (int row = 0; row < Candidates_Table->rowCount(); ++row)
    for (const int column : {SINAD_Column, SFDR_Column})
      if (Candidates_Table->item(row, column)->text() == Not_Yet_Measured)
        Candidates_Table->item(row, column)->setText(QStringLiteral("stopped"));
  Progress_Bar->setValue(0);
  Show_Status(stage + QStringLiteral(" stopped: ") + why);
  // Sent here because the stopped job will not do it: once cancelled it queues no ending, and one
  // already queued has an old generation.
  emit Plan_Finished();
}

// Returns whether the input is good, so that callers can write good &= Mark(...) and go on to the
// next input. The first fault goes to the error label and later ones only to their own inputs; an
// input marked twice keeps the later text as its tooltip.
bool TPlanner_Window::Mark(QWidget* input, const std::optional<std::string>& fault) {
  if (!fault) return true;
  input->setProperty("fault", From(*fault));
  input->setToolTip(From(*fault));
  input->setStyleSheet(QStringLiteral("background-color: #ffd8d8"));
  // Remembered so that the next Read_Plan_Job can take the mark off; an input may be in the list
  // twice without harm.
  Faulty.push_back(input);
  if (Input_Error_Label->text().isEmpty()) Input_Error_Label->setText(From(*fault));
  return false;
}

// Reads every input before it gives up, so that all faulty ones are marked together, and returns a
// job only if none is. It also renews the marks, so it belongs to the window's thread and checks
// made after it, as in Read_Table_Format, add to its marks.
std::optional<TPlan_Job> TPlanner_Window::Read_Plan_Job() {
  for (QWidget* input : Faulty) {
    input->setProperty("fault", QVariant());
    input->setToolTip(QString());
    input->setStyleSheet(QString());
  }
  Faulty.clear();
  Input_Error_Label->clear();
  TPlan_Job job;
  bool good = true;
  // The rate, the tones and the tolerance go on as the texts typed, so their decimals are not
  // rounded to a double on the way.
  job.Clock_Rate = To(Clock_Rate_Edit->text());
  good &= Mark(Clock_Rate_Edit, Rate_Fault("the clock rate", job.Clock_Rate));
  for (int row = 0; row < Tones_Table->rowCount(); ++row) {
    const std::string text = To(Tone_Cell(row, 0));
    if (!Rate_Fault("tone " + std::to_string(row + 1), text)) {
      // Only tones that read are collected. The list can thus be shorter than the table, but then
      // good is false and the job is not returned.
      job.Options.Tones.push_back(text);
    } else {
      good &= Mark(Tones_Table, Rate_Fault("tone " + std::to_string(row + 1), text));
    }
  }
  // Reads a whole number of the given range or marks its input. An empty result always comes with
  // good turned false, which the dereferences at the end rely on.
  const auto whole = [&](QLineEdit* edit, std::string_view name, planning::TWhole_Range range) {
    const std::string text = To(edit->text());
    const auto value = planning::Whole_Number(text, range);
    if (!value) good &= Mark(edit, planning::Whole_Number_Fault(name, range, text));
    return value;
  };
  const auto step = whole(Step_Edit, "Step", planning::Size_Range);
  std::optional<std::uint32_t> min_size;
  // Empty is no fault and leaves min_size unset, which stands for the step.
  if (!Min_Size_Edit->text().isEmpty()) {
    min_size = whole(Min_Size_Edit, "Minimum size", planning::Size_Range);
    good &= min_size.has_value();
  }
  const auto max_size = whole(Max_Size_Edit, "Maximum size", planning::Size_Range);
  const auto candidates = whole(Candidates_Edit, "Candidates", planning::Size_Range);
  const auto bits = whole(Bits_Edit, "Bits", planning::Bits_Range);
  // The sizes are compared only when both read; otherwise the unreadable one is marked already,
  // and a second message would concern a number that is not there.
  if (step && max_size) {
    const auto fault = planning::Sizes_Fault({"Step", "Minimum size", "Maximum size"}, *step, min_size, *max_size);
    // The message begins with the name of the size at fault, which picks the input to mark. The
    // name passed above and the word tested here have to change together. Without a fault Mark
    // returns true and the choice has no effect.
    good &= Mark(fault && fault->starts_with("Minimum") ? Min_Size_Edit : Max_Size_Edit, fault);
  }
  if (!Tolerance_Edit->text().isEmpty()) {
    // Kept as text; the value is computed here only to see that it reads.
    job.Options.Tolerance_PPM = To(Tolerance_Edit->text());
    if (!memory_plan::Tolerance_Value(*job.Options.Tolerance_PPM))
      good &= Mark(Tolerance_Edit,
                   "Tolerance takes a number of ppm, 0 or above, not \"" + *job.Options.Tolerance_PPM + "\"");
  }
  // Read even if an input above is faulty, so that the sum's own faults are marked in the same
  // pass.
  if (Sum_Check->isChecked()) job.Options.Sum = Read_Sum(job.Options.Tones, good);
  const std::string phase = To(Phase_Edit->text());
  const double degrees = Number_Or_NaN(phase);
  good &= Mark(Phase_Edit, planning::Phase_Fault("Phase", phase, degrees));
  const std::string amplitude = To(Amplitude_Edit->text());
  const double fraction = Number_Or_NaN(amplitude);
  good &= Mark(Amplitude_Edit, planning::Amplitude_Fault("Amplitude", amplitude, fraction));
  // From here on step, max_size, candidates and bits all hold a value, since a missing one has
  // turned good false.
  if (!good) return std::nullopt;
  job.Options.Step = *step;
  job.Options.Min_Size = min_size;
  job.Options.Max_Size = *max_size;
  job.Options.Max_Size_Name = settings::Shell_Name("--max-size", settings::TShell::Planner);
  job.Options.Candidates = *candidates;
  // Filled by position: bits, sign, phase in degrees, amplitude.
  job.Options.Word = {static_cast<int>(*bits), Signed_Check->isChecked(), degrees, fraction};
  return job;
}

// The sum of tones, its levels and phases read from the tones table (a column
// is given in every row or in none) and its phase law; marks what does not read.
std::optional<tone_sum::TSum_Tones> TPlanner_Window::Read_Sum(const std::vector<std::string>& tones, bool& good) {
  // Faults are told through good alone: the sum is returned in any case, perhaps with columns
  // missing, and the caller must not use it when good is false.
  tone_sum::TSum_Tones sum;
  sum.Tones = tones;
  // Reads one column into values, in row order, so that the value at an index belongs to the tone
  // at that index. An empty column leaves values empty and is no fault.
  const auto column = [&](int index, std::string_view name, std::vector<double>& values, auto fault_of) {
    int given = 0;
    for (int row = 0; row < Tones_Table->rowCount(); ++row) given += Tone_Cell(row, index).isEmpty() ? 0 : 1;
    if (given == 0) return;
    // Values are stored without their row, so with a gap the later ones would move to the wrong
    // tones. One level for two tones gives "The level is given for 1 of 2 tones".
    if (given != Tones_Table->rowCount()) {
      good &=
          Mark(Tones_Table, std::string(name) + " is given for " + std::to_string(given) + " of " +
                                std::to_string(Tones_Table->rowCount()) + " tones: give it for every tone or for none");
      return;
    }
    for (int row = 0; row < Tones_Table->rowCount(); ++row) {
      const std::string text = To(Tone_Cell(row, index));
      const double value = Number_Or_NaN(text);
      // Rows count from 1 in messages, as in those about the frequencies.
      const std::string label = std::string(name) + " of tone " + std::to_string(row + 1);
      if (const std::optional<std::string> fault = fault_of(label, text, value)) {
        good &= Mark(Tones_Table, fault);
      } else {
        values.push_back(value);
      }
    }
  };
  column(Level_Column, "The level", sum.Levels_dBFS,
         [](const std::string& label, const std::string& text, double dBFS) -> std::optional<std::string> {
           if (tone_sum::Level_Allowed(dBFS)) return std::nullopt;
           // The text states the limit that Level_Allowed applies, so a change there has to be
           // repeated here.
           return label + " takes a finite level of at most +3000 dBFS, not \"" + text + "\"";
         });
  column(Tone_Phase_Column, "The phase", sum.Phases_Degrees,
         [](const std::string& label, const std::string& text, double degrees) {
           return planning::Phase_Fault(label, text, degrees);
         });
  const std::string law = To(Phase_Law_Combo->currentText());
  if (const auto named = tone_sum::Phase_Law_Named(law)) {
    sum.Phase_Law = *named;
  } else {
    good &= Mark(Phase_Law_Combo, tone_sum::Unknown_Phase_Law_Text("The phase law", law));
  }
  return sum;
}

void TPlanner_Window::Cancel_Plan() {
  // Asks and does not wait: the worker sees the flag at its next check. Before the first plan
  // there is no flag yet.
  if (Plan_Cancelled) *Plan_Cancelled = true;
}

void TPlanner_Window::Start_Plan() {
  // A plan started directly must not be followed by a second one from a timer still running.
  Replan_Timer.stop();
  const auto job = Read_Plan_Job();
  if (!job) {
    // The rows shown stay, of the former inputs; the faulty inputs are marked.
    if (Planning)
      Measuring_Stopped(Input_Error_Label->text());
    else if (Plan)
      Show_Status(QStringLiteral("The rows are of the former inputs: ") + Input_Error_Label->text());
    // No new job is started and the generation stays as it is, or as Measuring_Stopped left it.
    return;
  }
  Cancel_Plan();
  // The flag stops the worker, but events it queued earlier may still be waiting; their old number
  // is what keeps them from the new rows.
  const unsigned generation = ++Plan_Generation;
  // A new flag for each plan. Setting the old one back to false would let the cancelled plan run
  // on, as its worker shares that flag.
  auto cancelled = Plan_Cancelled = std::make_shared<std::atomic<bool>>(false);
  Show_Status(QStringLiteral("Planning..."));
  Progress_Bar->setValue(0);
  TPlan_Events events;
  // The events are called on the worker's thread, so each one only queues a call. The plan is
  // captured by value, as the reference is the worker's and may be gone or changed when the window
  // gets to it.
  events.Sizes = [this, generation](const TPlan& plan) {
    QMetaObject::invokeMethod(
        this, [this, generation, plan] { Show_Sizes(generation, plan); }, Qt::QueuedConnection);
  };
  events.Measured = [this, generation](std::size_t c, std::size_t t, const memory_plan::TTone_Row& row) {
    QMetaObject::invokeMethod(
        this, [this, generation, c, t, row] { Show_Measured(generation, c, t, row); }, Qt::QueuedConnection);
  };
  events.Progress = [this, generation](std::uint64_t done, std::uint64_t total) {
    QMetaObject::invokeMethod(
        this, [this, generation, done, total] { Show_Progress(generation, done, total); }, Qt::QueuedConnection);
  };
  // One plan at a time: a cancelled one ends at its next check, before this starts.
  Plan_Future = QtConcurrent::run(&Plan_Pool, [this, job = *job, cancelled, events, generation] {
    const TSine_Caches_Freed freed;
    QString failure;
    try {
      Run_Plan(job, *cancelled, events);
    } catch (const ECancelled&) {
      // Ends without a word: whoever cancelled has taken over the state, either by a new plan or
      // through Measuring_Stopped.
      return;
    } catch (const std::exception& error) {
      failure = QString::fromStdString(error.what());
    }
    QMetaObject::invokeMethod(
        this, [this, generation, failure] { Plan_Ended(generation, failure); }, Qt::QueuedConnection);
  });
  // Set after the job is started, yet in time: its events are handled by this thread's event loop,
  // which does not run before this function has returned. Show_Sizes then takes it as the job of
  // the rows.
  Asked = *job;
  Planning = true;
  emit Plan_Started();
}

void TPlanner_Window::Show_Sizes(unsigned generation, const TPlan& plan) {
  // Sizes of a plan that has been replaced; the newer one will bring its own.
  if (generation != Plan_Generation) return;
  Plan = plan;
  // From now on the rows and this job belong together. The fields may be edited later, so what
  // concerns the rows reads Planned and not the fields.
  Planned = Asked;
  Rows_Current = true;
  Measuring = true;
  Missed = Missed_Tolerance(plan);
  Candidates_Table->setEnabled(true);
  // Emptying and filling the table would send selection changes for rows that are about to go; one
  // call at the end stands for them all.
  const QSignalBlocker blocker(Candidates_Table);
  Candidates_Table->setRowCount(0);
  int table_row = 0;
  // One row for each tone of each candidate, in this order. Selected_Row and Show_Measured count
  // rows the same way, so sorting the table or adding rows would break both.
  for (const auto& candidate : Plan->Candidates)
    for (std::size_t t = 0; t < candidate.Tones.size(); ++t) {
      Candidates_Table->insertRow(table_row);
      Fill_Row(table_row++, candidate, t);
    }
  Candidates_Table->resizeColumnsToContents();
  QString notes;
  for (const auto& note : Plan->Notes) notes += (notes.isEmpty() ? "" : "; ") + From(note);
  // A missed tolerance comes before notes, and notes before the plain text. Plan_Ended recognises
  // that last text by its words, so the two have to stay equal.
  Show_Status(Missed ? From(*Missed) : notes.isEmpty() ? QStringLiteral("Measuring the purity...") : notes);
  emit Sizes_Shown();
  // The choice: the last candidate's first tone.
  const int choice = table_row - static_cast<int>(Plan->Candidates.back().Tones.size());
  // With 4 candidates of 2 tones each, 8 rows are filled and row 8 - 2 = 6 is selected. This needs
  // a plan with at least one candidate.
  Candidates_Table->selectRow(choice);
  Candidates_Table->scrollToItem(Candidates_Table->item(choice, 0));
  // The blocked signals told nobody of the selection, so the analysis is asked for here.
  Selection_Changed();
}

void TPlanner_Window::Fill_Row(int table_row, const memory_plan::TCandidate& candidate, std::size_t tone) {
  // Compared by address, so the candidate passed has to be the one inside Plan and not a copy.
  // When the tolerance is missed no row is called the choice, though the last one is still
  // selected.
  const bool choice = &candidate == &Plan->Candidates.back() && !Missed;
  auto* mark = new QTableWidgetItem(choice ? QStringLiteral("choice") : QString());
  Candidates_Table->setItem(table_row, Choice_Column, mark);
  const auto columns = memory_plan::Candidate_Columns(candidate, tone);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto* item = new QTableWidgetItem(From(columns[i]));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (choice) {
      QFont font = item->font();
      font.setBold(true);
      item->setFont(font);
    }
    // Shifted by one, as column 0 holds the mark.
    Candidates_Table->setItem(table_row, static_cast<int>(i) + 1, item);
  }
  // "-" is kept for what measuring tells: no sine, too large, no room.
  if (candidate.Size <= memory_plan::Max_Measured_Words)
    for (const int column : {SINAD_Column, SFDR_Column})
      Candidates_Table->item(table_row, column)->setText(Not_Yet_Measured);
}

void TPlanner_Window::Show_Measured(unsigned generation, std::size_t c, std::size_t t,
                                    const memory_plan::TTone_Row& row) {
  // Besides events of an older plan, this catches those that come when the rows have been cleared.
  if (generation != Plan_Generation || !Plan) return;
  // Stored in the plan and not only shown, so that the plan later copied for a write or a command
  // line has the measured values.
  Plan->Candidates[c].Tones[t] = row;
  int table_row = 0;
  // Counts the rows of the candidates before this one. With 3 tones each, candidate 2 and tone 1
  // are in row 3 + 3 + 1 = 7.
  for (std::size_t i = 0; i < c; ++i) table_row += static_cast<int>(Plan->Candidates[i].Tones.size());
  table_row += static_cast<int>(t);
  const auto columns = memory_plan::Candidate_Columns(Plan->Candidates[c], t);
  // The texts lack the mark's column, so table column 8 is text 7.
  Candidates_Table->item(table_row, SINAD_Column)->setText(From(columns[SINAD_Column - 1]));
  Candidates_Table->item(table_row, SFDR_Column)->setText(From(columns[SFDR_Column - 1]));
}

void TPlanner_Window::Show_Progress(unsigned generation, std::uint64_t done, std::uint64_t total) {
  if (generation != Plan_Generation || total == 0) return;
  // Multiplied before divided, as whole numbers would lose the fraction: 250 of 2000 gives 250000
  // / 2000 = 125, while 250 / 2000 alone would be 0.
  Progress_Bar->setValue(static_cast<int>(done * Progress_Steps / total));
}

void TPlanner_Window::Plan_Ended(unsigned generation, const QString& failure) {
  if (generation != Plan_Generation) return;
  Planning = Measuring = false;
  // Full after a failure too, as nothing is running any more.
  Progress_Bar->setValue(Progress_Steps);
  if (!failure.isEmpty()) {
    // No row answers the inputs shown.
    Clear_Rows();
    Rows_Current = false;
    // The failure comes from the plan as a whole, so no single input is marked. The next
    // Read_Plan_Job clears the text.
    Input_Error_Label->setText(failure);
    Show_Status(failure);
  } else if (Status_Label->text() == QStringLiteral("Measuring the purity...")) {
    const auto count = Plan ? Plan->Candidates.size() : 0;
    Show_Status(QStringLiteral("Planned: %1 %2").arg(count).arg(count == 1 ? "candidate" : "candidates"));
  }
  emit Plan_Finished();
}

// Turns the table's row into a candidate and its tone. With 2 tones each, row 5 is past the rows 0
// to 1 and 2 to 3 and falls in 4 to 5, which gives candidate 2, tone 1. Nothing selected or no
// plan gives none.
std::optional<TRow> TPlanner_Window::Selected_Row() const {
  const int selected = Candidates_Table->currentRow();
  if (!Plan || selected < 0) return std::nullopt;
  int table_row = 0;
  for (std::size_t c = 0; c < Plan->Candidates.size(); ++c) {
    const int tones = static_cast<int>(Plan->Candidates[c].Tones.size());
    if (selected < table_row + tones) return TRow{c, static_cast<std::size_t>(selected - table_row)};
    table_row += tones;
  }
  return std::nullopt;
}

void TPlanner_Window::Selection_Changed() {
  // One analysis at a time: moving quickly through the rows only sets a flag, and Show_Spectrum
  // then starts the analysis of the row selected by that time, passing over those between.
  if (Analysing) {
    Analysis_Pending = true;
    return;
  }
  Start_Analysis();
}

void TPlanner_Window::Start_Analysis() {
  Analysis_Pending = false;
  const auto row = Selected_Row();
  // Left before Analysing is set, as no result would come to clear it.
  if (!row) return;
  const unsigned generation = ++Analyse_Generation;
  Analysing = true;
  // The worker gets a copy, because Show_Measured goes on changing Plan on this thread.
  const TPlan plan = *Plan;
  // The rate was checked when the job was made, so it reads here too. It comes from Planned, as
  // the field may hold a newer text.
  const double clock_rate = number_text::Text_To_Float(Planned.Clock_Rate);
  const planning::TWord_Shape word = Planned.Options.Word;
  // About one column for each pixel of the plot's width, so that the stems are as fine as the
  // screen shows. A plot 640 wide gets 640 columns, one of 90 gets 200.
  const auto columns = static_cast<std::size_t>(
      std::max(Least_Chart_Columns, static_cast<int>(Chart_View->chart()->plotArea().width())));
  // A quarter-wave table is played as the period rebuilt from it.
  const bool quarter = Quarter_Wave_Check->isChecked() && !Planned.Options.Sum;
  // All that the job needs is captured by value; the window itself serves only to queue the
  // result.
  Analyse_Future = QtConcurrent::run(
      &Analyse_Pool, [this, plan, row = *row, clock_rate, job = Planned, quarter, word, columns, generation] {
        const TSine_Caches_Freed freed;
        std::shared_ptr<const TSpectrum> shown;
        QString failure;
        try {
          shown = std::make_shared<const TSpectrum>(
              job.Options.Sum ? Analyse_Sum_Row(plan, row, job.Clock_Rate, *job.Options.Sum, word, columns)
              : quarter       ? Analyse_Quarter_Wave_Row(plan, row, job, word, columns)
                              : Analyse_Row(plan, row, clock_rate, word, columns));
        } catch (const std::exception& error) {
          failure = QString::fromStdString(error.what());
        }
        // Queued after a failure as well, with an empty pointer: Show_Spectrum has to run in any
        // case, or Analysing would stay set and no row would be analysed again.
        QMetaObject::invokeMethod(
            this,
            [this, generation, shown, failure] {
              if (!failure.isEmpty()) Show_Status(failure);
              Show_Spectrum(generation, shown);
            },
            Qt::QueuedConnection);
      });
}

// Takes an analysis's result on the window's thread. A selection made meanwhile wins: its analysis
// starts and this result is dropped unseen.
void TPlanner_Window::Show_Spectrum(unsigned generation, const std::shared_ptr<const TSpectrum>& shown) {
  Analysing = false;
  if (Analysis_Pending) {
    Start_Analysis();
    return;
  }
  if (generation != Analyse_Generation) return;
  if (!shown) {
    // The status line says why; the chart never shows another row's spectrum.
    Clear_Spectrum();
    return;
  }
  Spectrum = shown;
  Chart_Tip->hide();
  const TFrequency_Unit unit = Frequency_Unit(Spectrum->Clock_Rate() / 2.0);
  // Kept beyond this call: the pointer's tip and the zoom reset convert with the unit the chart
  // was drawn in.
  Unit_Hz = unit.Hz;
  const double nyquist = Spectrum->Clock_Rate() / 2.0 / Unit_Hz;
  const auto count = static_cast<double>(Spectrum->Column_dBc.size());
  // Each column a stem from the floor, so that no line joins one bin to the next.
  QList<QPointF> points;
  // Three points a column, for the way up from the floor and back.
  points.reserve(3 * static_cast<qsizetype>(Spectrum->Column_dBc.size()));
  for (std::size_t i = 0; i < Spectrum->Column_dBc.size(); ++i) {
    // The middle of the column: with 200 columns up to 50, column 0 is at 0.5 / 200 * 50 = 0.125
    // and column 1 at 0.375. Show_Line_At inverts this formula, so the two have to agree.
    const double x = (static_cast<double>(i) + 0.5) / count * nyquist;
    points.append({{x, Floor_dBc}, {x, Spectrum->Column_dBc[i]}, {x, Floor_dBc}});
  }
  // One replacement redraws the series once, which appending point by point would do for every
  // point.
  Spectrum_Series->replace(points);
  const auto marks = [this](const std::vector<TMark>& shown_marks) {
    QList<QPointF> list;
    for (const TMark& mark : shown_marks) list.append({mark.Hz / Unit_Hz, mark.dBc});
    return list;
  };
  // A spectrum of a sum has Sum_Analysis; the same marks then mean tones and their products
  // instead of carrier and harmonics.
  const bool sum = Spectrum->Sum_Analysis != nullptr;
  Carrier_Series->setName(sum ? QStringLiteral("tones") : QStringLiteral("carrier"));
  Carrier_Series->replace(marks(Spectrum->Tones));
  Harmonic_Series->setName(sum ? QStringLiteral("IMD products") : QStringLiteral("harmonics"));
  Harmonic_Series->replace(marks(Spectrum->Products));
  // Before the new range is set: zoomReset brings back the range from before the zoom, and would
  // undo a range set ahead of it.
  Chart_View->chart()->zoomReset();
  auto* x_axis = qobject_cast<QValueAxis*>(Chart_View->chart()->axes(Qt::Horizontal).front());
  x_axis->setTitleText(QStringLiteral("Frequency (%1)").arg(QString::fromLatin1(unit.Name)));
  x_axis->setTickInterval(Tick_Step(nyquist));
  x_axis->setRange(0.0, nyquist);
  QString report = From(Spectrum->Report) + "\nWords around the wrap (the last period, then the first):\n";
  for (const std::int32_t word : Spectrum->Wrap_Words) report += QString::number(word) + ' ';
  // Trimmed for the space after the last word.
  Report_Text->setPlainText(report.trimmed());
  Headline_Label->setText(From(Spectrum->Headline).trimmed());
  Headline_Label->setVisible(!Spectrum->Headline.empty());
  emit Spectrum_Shown();
}

void TPlanner_Window::Show_Line_At(QPoint pointer) {
  // Hidden first, so that every early return below leaves no tip of a former position.
  Chart_Tip->hide();
  if (!Spectrum) return;
  QChart* chart = Chart_View->chart();
  // The pointer is in the view's pixels and the plot area in the chart's, so it goes through the
  // scene.
  const QPointF at = chart->mapFromScene(Chart_View->mapToScene(pointer));
  const QRectF area = chart->plotArea();
  // Widened by the pointer's reach, so that a stem at the very edge can still be pointed at from
  // outside.
  if (!area.adjusted(-Pointer_Reach_Px, -Pointer_Reach_Px, Pointer_Reach_Px, Pointer_Reach_Px).contains(at)) return;
  const double nyquist = Spectrum->Clock_Rate() / 2.0 / Unit_Hz;
  const std::size_t count = Spectrum->Column_dBc.size();
  // Only the columns within reach of the pointer on either side.
  const auto column_at = [&](double dx) {
    // The inverse of the columns' positions in Show_Spectrum: with 200 columns up to 50, a value
    // of 0.375 gives 0.375 / 50 * 200 - 0.5 = 1. Clamped before the cast, as a pointer left of the
    // axis would give a negative number, which an unsigned index cannot hold.
    const double value = chart->mapToValue({at.x() + dx, at.y()}, Spectrum_Series).x();
    return static_cast<std::size_t>(
        std::clamp(value / nyquist * static_cast<double>(count) - 0.5, 0.0, static_cast<double>(count - 1)));
  };
  std::vector<TStem> stems;
  std::vector<std::uint32_t> bins;
  // The cast cuts the fraction off, so one more column is taken at the right end; the last
  // condition keeps it inside the data.
  for (std::size_t i = column_at(-Pointer_Reach_Px); i <= column_at(Pointer_Reach_Px) + 1 && i < count; ++i) {
    // A column can cover several bins; the tip names the one that gives it its height.
    const auto bin = spectrum::Column_Peak_Bin(Spectrum->Power(), i, count);
    const double x = (static_cast<double>(i) + 0.5) / static_cast<double>(count) * nyquist;
    const QPointF top = chart->mapToPosition({x, Spectrum->Column_dBc[i]}, Spectrum_Series);
    if (!bin || top.x() < area.left() || top.x() > area.right()) continue;  // no line, or zoomed out of view
    stems.push_back({top.x(), top.y()});
    // Grows in step with stems, so that the index found by Nearest_Stem fits both.
    bins.push_back(*bin);
  }
  const auto nearest = Nearest_Stem(stems, area.bottom(), at.x(), at.y(), Pointer_Reach_Px);
  if (!nearest) return;
  const spectrum::TPower_Spectrum& power = Spectrum->Power();
  const std::uint32_t k = bins[*nearest];
  // Relative to the reference bin, the same scale as the chart's axis.
  const double level = Level_dBc(power[k], power[Spectrum->Reference_Bin()]);
  // A single tone's analysis has a label for its bins; for a sum the frequency is worked out from
  // the bin. Bin 3 of 1000 words at 100 MHz is 3 / 1000 * 100000000 = 300000 Hz.
  const QString frequency =
      Spectrum->Analysis ? From(spectrum::Frequency_Label(*Spectrum->Analysis, k))
                         : From(spectrum::Figure_Text(
                               number_text::TFixed_Pattern::Decimals_2,
                               static_cast<double>(k) / static_cast<double>(power.Words()) * Spectrum->Clock_Rate())) +
                               QStringLiteral(" Hz");
  Chart_Tip->setText(QStringLiteral("bin %1: %2, %3 dBc")
                         .arg(k)
                         .arg(frequency)
                         .arg(From(spectrum::Figure_Text(number_text::TFixed_Pattern::Decimals_2, level))));
  // Sized to the new text before its width and height are used to find it a place.
  Chart_Tip->adjustSize();
  const TStem& line = stems[*nearest];
  const TBox place = Tip_Place({area.left(), area.top(), area.width(), area.height()}, line.X, line.Top_Y,
                               Chart_Tip->width(), Chart_Tip->height());
  // Back through the scene to the viewport, which is the tip's parent.
  Chart_Tip->move(Chart_View->mapFromScene(chart->mapToScene(QPointF(place.Left, place.Top))));
  Chart_Tip->show();
}

void TPlanner_Window::Choose_Chart_File() {
  const QString file =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save the chart to"), QStringLiteral("spectrum.svg"),
                                   QStringLiteral("Charts (*.svg *.png)"));
  // Empty after a cancelled dialog, which is no request to save and gets no message.
  if (!file.isEmpty()) Save_Chart(file);
}

void TPlanner_Window::Save_Chart(const QString& file_name) {
  const std::string file = To(file_name);
  // The one way out of a save, refused or done, so that Chart_Saved follows each. It changes the
  // status label, so the worker queues it instead of calling it.
  const auto done = [this](const QString& status) {
    Show_Status(status);
    emit Chart_Saved();
  };
  // The extension decides the format, so the name is judged before anything is opened.
  if (!spectrum::Plot_Format_Of(file)) {
    // As quarnel-cli's --plot refuses it.
    const std::string_view rule = spectrum::Plot_Name_Rule;
    done(QString::fromLatin1(rule.data(), static_cast<qsizetype>(rule.size())) +
         (file_name.isEmpty() ? QString() : QStringLiteral(" ") + file_name));
    return;
  }
  if (!Spectrum) {
    done(QStringLiteral("Nothing to save: no spectrum is shown"));
    return;
  }
  Show_Status(QStringLiteral("Saving the chart to %1...").arg(file_name));
  // Holds its own share of the spectrum, so selecting another row while it is saved changes
  // nothing in the file.
  Chart_Future = QtConcurrent::run(&Write_Pool, [this, shown = Spectrum, file, file_name, done] {
    QString status = QStringLiteral("Saved the chart to %1").arg(file_name);
    try {
      spectrum::TPlot_File plot(file);
      // A spectrum holds one of the two analyses, the single tone's or the sum's, and the plot is
      // drawn from that.
      if (shown->Analysis)
        plot.Write(*shown->Analysis);
      else
        plot.Write(*shown->Sum_Analysis);
    } catch (const std::exception& error) {
      status = QString::fromStdString(error.what());
    }
    QMetaObject::invokeMethod(
        this, [done, status] { done(status); }, Qt::QueuedConnection);
  });
}

bool TPlanner_Window::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Chart_View->viewport()) {
    if (event->type() == QEvent::MouseMove)
      Show_Line_At(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
      Chart_Tip->hide();
  }
  // Passed on in any case, as the chart view still needs these events for its rubber band.
  return QMainWindow::eventFilter(watched, event);
}

std::optional<table_formats::TTable_Format> TPlanner_Window::Read_Table_Format() {
  // Reads all the inputs again, which also takes off the old marks; the checks below come after it
  // so that theirs remain.
  const auto job = Read_Plan_Job();
  if (!job) return std::nullopt;
  table_formats::TTable_Format format;
  // Dereferenced unchecked: the list was filled from the known format names and cannot be edited.
  format.Format = *table_formats::Format_Named(To(Format_Combo->currentText()));
  format.Bits = job->Options.Word.Bits;
  format.Signed = job->Options.Word.Signed;
  format.Phase_Degrees = job->Options.Word.Phase_Degrees;
  format.Amplitude = job->Options.Word.Amplitude;
  format.Name = To(Name_Edit->text());
  if (!Mark(Name_Edit, table_formats::Name_Fault_Text("Table name", format.Format, format.Name))) return std::nullopt;
  // Has to come before the next test, as it sets Quarter_Wave.
  Set_Layout(format);
  if (format.Quarter_Wave) {
    // As quarnel-cli: one sine of phase 0, not a sum.
    const std::optional<std::string> fault =
        job->Options.Sum ? std::optional<std::string>("A quarter-wave table is of one tone, not a sum")
        : job->Options.Word.Phase_Degrees != 0.0 ? std::optional<std::string>("A quarter-wave table takes phase 0")
                                                 : std::nullopt;
    if (!Mark(Quarter_Wave_Check, fault)) return std::nullopt;
  }
  return format;
}

// Writes the selected row as planned, not as the fields would plan it now, and so refuses outdated
// rows. Each refusal sends Write_Finished, except a call during a running write, whose own end
// will send it.
void TPlanner_Window::Write_Selected() {
  const auto row = Selected_Row();
  if (row && !Rows_Current) {
    // Either an input is faulty, and its message says so, or the new plan has just not shown its
    // rows yet.
    const QString why =
        Input_Error_Label->text().isEmpty() ? QStringLiteral("the plan is remade") : Input_Error_Label->text();
    Show_Status(QStringLiteral("Nothing to write: the rows are of the former inputs; ") + why);
    emit Write_Finished();
    return;
  }
  if (!row) {
    Show_Status(QStringLiteral("Nothing to write: no candidate is selected"));
    emit Write_Finished();
    return;
  }
  if (!Write_Button->isEnabled()) return;  // one write at a time; the button comes back when it ends
  const auto format = Read_Table_Format();
  if (!format) {
    Show_Status(Input_Error_Label->text());
    emit Write_Finished();
    return;
  }
  const std::string file = To(File_Name_Edit->text());
  // The disabled button is also the flag of a write in progress, which this function and Working
  // read.
  Write_Button->setEnabled(false);
  Show_Status(QStringLiteral("Writing %1...").arg(File_Name_Edit->text()));
  Write_Future =
      QtConcurrent::run(&Write_Pool, [this, plan = *Plan, row = *row, job = Planned, format = *format, file] {
        const TSine_Caches_Freed freed;
        platform::TLeftover_Notes leftovers;  // the new files that the write could not remove
        QString status;
        try {
          const TWritten written = Write_Row(plan, row, job, format, file);
          // The number of bytes is optional, and the message leaves it out when there is none.
          status = written.Bytes
                       ? QStringLiteral("Wrote %1 words, %2 bytes to %3")
                             .arg(written.Words)
                             .arg(*written.Bytes)
                             .arg(QString::fromStdString(file))
                       : QStringLiteral("Wrote %1 words to %2").arg(written.Words).arg(QString::fromStdString(file));
        } catch (const platform::EWriteError& error) {
          status = QString::fromStdString(error.what());
          // Only this type of error carries a note, so it has a handler of its own ahead of the
          // general one.
          if (!error.Note().empty()) status += QStringLiteral("; ") + QString::fromStdString(error.Note());
        } catch (const std::exception& error) {
          status = QString::fromStdString(error.what());
        }
        // As quarnel-cli's notes after its message.
        for (const auto& note : leftovers.Take()) status += QStringLiteral("; note: ") + QString::fromStdString(note);
        // Reached after failures too, so that the button is always enabled again.
        QMetaObject::invokeMethod(
            this,
            [this, status] {
              Write_Button->setEnabled(true);
              Show_Status(status);
              emit Write_Finished();
            },
            Qt::QueuedConnection);
      });
}

// A layout applies only where its input is enabled, so that it never contradicts the format.
void TPlanner_Window::Set_Layout(table_formats::TTable_Format& format) const {
  // A disabled input keeps its chosen text, so the text alone is not enough: "msb" left over from
  // another format counts as lsb here.
  format.Align = Align_Combo->isEnabled() && Align_Combo->currentText() == QStringLiteral("msb")
                     ? table_formats::TAlign::Msb
                     : table_formats::TAlign::Lsb;
  format.Big_Endian = Endian_Combo->isEnabled() && Endian_Combo->currentText() == QStringLiteral("big");
  // The two boxes default to true, so a disabled one counts as checked whatever it shows.
  format.Csv_Header = !Header_Check->isEnabled() || Header_Check->isChecked();
  format.Comment = !Comment_Check->isEnabled() || Comment_Check->isChecked();
  format.Quarter_Wave = Quarter_Wave_Check->isChecked();
}

// Gathers the texts as typed, without reading them as numbers, so that the command line repeats
// the user's own decimals. The caller makes sure that the rows are current, and with them the
// texts checked.
TCommand_Texts TPlanner_Window::Command_Texts() const {
  TCommand_Texts texts;
  texts.Clock_Rate = To(Clock_Rate_Edit->text());
  for (int row = 0; row < Tones_Table->rowCount(); ++row) texts.Tones.push_back(To(Tone_Cell(row, 0)));
  texts.Sum = Sum_Check->isChecked();
  if (texts.Sum) {
    // A column given in every row, as the plan reads it.
    for (const auto& [column, values] :
         {std::pair{Level_Column, &texts.Levels}, std::pair{Tone_Phase_Column, &texts.Phases}})
      for (int row = 0; row < Tones_Table->rowCount(); ++row)
        if (!Tone_Cell(row, column).isEmpty()) values->push_back(To(Tone_Cell(row, column)));
    texts.Phase_Law = To(Phase_Law_Combo->currentText());
  }
  texts.Step = To(Step_Edit->text());
  texts.Min_Size = To(Min_Size_Edit->text());
  texts.Max_Size = To(Max_Size_Edit->text());
  texts.Tolerance_PPM = To(Tolerance_Edit->text());
  texts.Candidates = To(Candidates_Edit->text());
  texts.Bits = To(Bits_Edit->text());
  texts.Signed = Signed_Check->isChecked();
  texts.Phase = To(Phase_Edit->text());
  texts.Amplitude = To(Amplitude_Edit->text());
  texts.Format = To(Format_Combo->currentText());
  texts.Name = To(Name_Edit->text());
  texts.File_Name = To(File_Name_Edit->text());
  // The same rule as for a write, so a copied command and a written file agree on the layout.
  Set_Layout(texts.Layout);
  return texts;
}

QString TPlanner_Window::Selected_Command_Line() const {
  const auto row = Selected_Row();
  // An empty text stands for "nothing to copy", for no selection as well as for outdated rows.
  if (!row || !Rows_Current) return {};
  return From(Command_Line(*Plan, *row, Command_Texts()));
}

void TPlanner_Window::Copy_Command_Line() {
  const QString line = Selected_Command_Line();
  if (line.isEmpty()) return;
  QApplication::clipboard()->setText(line);
  Show_Status(QStringLiteral("Copied: ") + line);
}

// Analysing and the button are reset on the window's thread, so they count until the result is
// shown, while the plan's future ends with its worker.
bool TPlanner_Window::Working() const { return Plan_Future.isRunning() || Analysing || !Write_Button->isEnabled(); }

void TPlanner_Window::Show_Status(const QString& text) { Status_Label->setText(text); }

void TPlanner_Window::closeEvent(QCloseEvent* event) {
  QSettings settings;
  // Saved under the keys that the constructor restores from, splitters by their object names.
  settings.setValue("geometry", saveGeometry());
  for (const auto* splitter : findChildren<QSplitter*>())
    settings.setValue(splitter->objectName(), splitter->saveState());
  // Lets the plan start ending now, which shortens the wait in the destructor.
  Cancel_Plan();
  QMainWindow::closeEvent(event);
}

}  // namespace planner
