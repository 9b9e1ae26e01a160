#pragma once
// The planner's window: the plan's inputs, the candidates, the selected row's
// spectrum and its write. It moves texts between widgets and the core; the
// work runs on worker threads (planner_jobs.hpp), one job of each kind at a
// time, its results handed back to this thread by queued calls.

#include <QFuture>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

#include "planner/planner_jobs.hpp"
#include "planner/planner_options.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace planner {

class TPlanner_Window : public QMainWindow {
  Q_OBJECT

public:
  explicit TPlanner_Window(const TPlanner_Inputs& inputs);
  ~TPlanner_Window() override;

  // The pause after a change before the plan is made again.
  static constexpr int Replan_Delay_Ms = 300;

  QLineEdit* Clock_Rate_Edit;
  QTableWidget* Tones_Table;
  QPushButton* Add_Tone_Button;
  QPushButton* Remove_Tone_Button;
  QCheckBox* Sum_Check;
  QComboBox* Phase_Law_Combo;
  QComboBox* Instrument_Combo;
  QLineEdit* Step_Edit;
  QLineEdit* Min_Size_Edit;
  QLineEdit* Max_Size_Edit;
  QLineEdit* Tolerance_Edit;
  QLineEdit* Candidates_Edit;
  QLineEdit* Bits_Edit;
  QCheckBox* Signed_Check;
  QLineEdit* Phase_Edit;
  QLineEdit* Amplitude_Edit;
  QComboBox* Format_Combo;
  QLineEdit* Name_Edit;
  QComboBox* Align_Combo;
  QComboBox* Endian_Combo;
  QCheckBox* Header_Check;
  QCheckBox* Comment_Check;
  QCheckBox* Quarter_Wave_Check;
  QLineEdit* File_Name_Edit;
  QPushButton* Browse_Button;
  QPushButton* Write_Button;
  QLabel* Input_Error_Label;
  QTableWidget* Candidates_Table;
  QChartView* Chart_View;
  QLineSeries* Spectrum_Series;
  QScatterSeries* Carrier_Series;
  QScatterSeries* Harmonic_Series;  // the harmonics, or a sum's IMD products
  QPushButton* Reset_Zoom_Button;
  QPushButton* Save_Chart_Button;
  QLabel* Chart_Tip;  // the line nearest the pointer, inside the plot area
  QPlainTextEdit* Report_Text;
  QLabel* Headline_Label;  // a sum's crest factor and IMD3, above the report
  QLabel* Status_Label;
  QProgressBar* Progress_Bar;

  // The plan shown, if any.
  const std::optional<memory_plan::TPlan>& Shown_Plan() const { return Plan; }
  // The row of the table's current row; none without a plan.
  std::optional<TRow> Selected_Row() const;
  // The quarnel-cli command line for the selected row (what Ctrl+Shift+C copies).
  QString Selected_Command_Line() const;
  // Whether a plan, an analysis or a write is running.
  bool Working() const;
  // Whether a plan or an analysis is running on its worker.
  bool Computing() const { return Plan_Future.isRunning() || Analyse_Future.isRunning(); }
  // Returns once the write in progress, if any, has ended.
  void Wait_For_Write() { Write_Future.waitForFinished(); }

signals:
  void Plan_Started();    // a plan of the inputs now shown has gone to its worker
  void Sizes_Shown();     // a new plan's candidates are in the table
  void Plan_Finished();   // every purity column is filled, or the plan failed
  void Spectrum_Shown();  // the chart shows the selected row
  void Write_Finished();  // the status line says what was written, or why not
  void Chart_Saved();     // the status line says where the chart was saved, or why not

public slots:
  void Write_Selected();
  void Copy_Command_Line();
  // Draws the chart's spectrum to file_name as quarnel-cli's analyse --plot
  // does, in the format of its extension (.svg or .png).
  void Save_Chart(const QString& file_name);

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* Make_Inputs();
  QWidget* Make_Results();
  void Fill(const TPlanner_Inputs& inputs);
  void Show_Sum_Inputs();
  void Show_Layout_Inputs();
  void Instrument_Chosen();
  void Add_Tone_Row(const QStringList& cells);
  QString Tone_Cell(int row, int column) const;
  std::optional<tone_sum::TSum_Tones> Read_Sum(const std::vector<std::string>& tones, bool& good);
  void Connect_Changes();
  void Input_Changed();
  void Start_Plan();
  void Cancel_Plan();
  std::optional<TPlan_Job> Read_Plan_Job();
  bool Mark(QWidget* input, const std::optional<std::string>& fault);
  void Show_Sizes(unsigned generation, const memory_plan::TPlan& plan);
  void Show_Measured(unsigned generation, std::size_t candidate, std::size_t tone, const memory_plan::TTone_Row& row);
  void Show_Progress(unsigned generation, std::uint64_t done, std::uint64_t total);
  void Plan_Ended(unsigned generation, const QString& failure);
  void Fill_Row(int table_row, const memory_plan::TCandidate& candidate, std::size_t tone);
  void Selection_Changed();
  void Start_Analysis();
  void Show_Spectrum(unsigned generation, const std::shared_ptr<const TSpectrum>& shown);
  void Show_Line_At(QPoint pointer);
  void Choose_Chart_File();
  TCommand_Texts Command_Texts() const;
  void Set_Layout(table_formats::TTable_Format& format) const;
  std::optional<table_formats::TTable_Format> Read_Table_Format();
  void Show_Status(const QString& text);
  void Rows_Outdated();
  void Clear_Rows();
  void Clear_Spectrum();
  void Measuring_Stopped(const QString& why);

  QTimer Replan_Timer;
  std::optional<memory_plan::TPlan> Plan;
  TPlan_Job Planned;                  // what Plan was asked with
  TPlan_Job Asked;                    // what the plan in progress was asked with; Planned once its sizes come
  bool Rows_Current = false;          // the rows are of the inputs shown: only then are they written or copied
  bool Planning = false;              // a plan is asked for and has not ended
  bool Measuring = false;             // the rows' purity is being measured
  std::optional<std::string> Missed;  // the tolerance no size met: no row is the choice
  std::shared_ptr<std::atomic<bool>> Plan_Cancelled;
  QThreadPool Plan_Pool, Analyse_Pool, Write_Pool;  // one thread each: one job of a kind at a time
  QFuture<void> Plan_Future;
  unsigned Plan_Generation = 0;
  QFuture<void> Analyse_Future;
  unsigned Analyse_Generation = 0;
  bool Analysing = false;
  bool Analysis_Pending = false;  // another row was selected while one was analysed
  std::shared_ptr<const TSpectrum> Spectrum;
  double Unit_Hz = 1.0;  // the chart's frequencies are in this many hertz
  QFuture<void> Write_Future;
  QFuture<void> Chart_Future;    // a chart being saved, on the write's thread
  std::vector<QWidget*> Faulty;  // the inputs marked now
  QLabel* Phase_Law_Label = nullptr;
};

}  // namespace planner
