// The live window against its tables: controls, fonts, colours, tab order,
// and the typical road through both commands.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/main_form.hpp"
#include "number_text/number_format.hpp"

namespace {

// Class_Of turns each kind into the Qt class name that the control's meta-object must report.
enum class TKind { Edit, Label, Button };
// A row names one of four font settings and Font_Of holds their values, so a changed size or
// weight is edited once, not in every row.
enum class TFont { A, B, C, D };

const QColor Silver(192, 192, 192);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);

// What one control must look like. Name is the control's object name, by which Window::Control
// finds it.
struct TControl_Row {
  const char* Name;
  TKind Kind;
  // x, y, width and height in the form's coordinates, wherever the control's own parent stands.
  QRect Geometry;
  const char* Text;
  TFont Font;
  // Kept apart from Read_Only because the two differ: Min_Memory_Size_Edit is silver and still
  // takes typing. Both are compared for edits alone.
  bool Silver_Background;
  bool Read_Only;
  QColor Text_Colour;  // invalid: the toolkit's default
  // Compared for labels alone; edits must be left-aligned whatever the row says, so edit and
  // button rows hold None.
  Qt::Alignment Alignment;
};

constexpr Qt::Alignment Left = Qt::AlignLeft;
constexpr Qt::Alignment Right = Qt::AlignRight;
constexpr Qt::Alignment None = {};

// Drives both ControlTable and NoTwoControlsOverlap. The array's size must follow the number of
// rows: a row too few would leave an empty one with a null Name.
const std::array<TControl_Row, 18> Controls = {{
    {"Clock_Rate_Label", TKind::Label, {95, 32, 86, 18}, "Clock_Rate:", TFont::B, false, false, {}, Left},
    {"Clock_Rate_Edit", TKind::Edit, {190, 24, 258, 30}, "1.500e9", TFont::A, false, false, {}, None},
    {"Sine_Freq_Label", TKind::Label, {103, 76, 78, 18}, "Sine_Freq:", TFont::B, false, false, {}, Left},
    {"Sine_Freq_Edit", TKind::Edit, {192, 64, 256, 30}, "200.0e6", TFont::A, false, false, {}, None},
    {"Divisor_Label", TKind::Label, {128, 132, 53, 18}, "Divisor:", TFont::B, false, false, {}, Left},
    {"Divisor_Edit", TKind::Edit, {192, 120, 258, 30}, "TBD", TFont::A, true, true, {}, None},
    {"Memory_Size_Label", TKind::Label, {47, 172, 134, 18}, "Min_Memory_Size:", TFont::B, false, false, {}, Right},
    {"Min_Memory_Size_Edit", TKind::Edit, {192, 160, 258, 30}, "TBD", TFont::A, true, false, {}, None},
    {"Error_Psec_Label", TKind::Label, {42, 212, 139, 18}, "Error_Picoseconds:", TFont::B, false, false, {}, Right},
    {"Error_Psec_Edit", TKind::Edit, {192, 200, 256, 30}, "TBD", TFont::A, true, true, {}, None},
    {"PPM_Label", TKind::Label, {496, 212, 39, 18}, "PPM:", TFont::B, false, false, {}, Right},
    {"PPM_Edit", TKind::Edit, {544, 200, 104, 30}, "TBD", TFont::A, true, true, {}, None},
    {"Label2",
     TKind::Label,
     {192, 232, 315, 19},
     "T(2GHz) @ 1ppm = 0.0005 Picoseconds",
     TFont::C,
     false,
     false,
     Blue,
     Left},
    {"Label1",
     TKind::Label,
     {56, 280, 621, 19},
     "Amplitude (0-511) = ceil( 255.5 + 255.5*sin( 2.0*pi* (x) /(Divisor) )",
     TFont::C,
     false,
     false,
     Green,
     Left},
    {"File_Name_Label", TKind::Label, {100, 320, 81, 18}, "File_Name:", TFont::B, false, false, {}, Left},
    {"File_Name_Edit", TKind::Edit, {192, 312, 488, 30}, "File_Name.txt", TFont::A, false, false, {}, None},
    {"Calculate_Min_Memory_Button",
     TKind::Button,
     {47, 376, 249, 32},
     "Calculate_Min_Memory",
     TFont::D,
     false,
     false,
     {},
     None},
    {"Write_Sinewave_Button",
     TKind::Button,
     {368, 376, 256, 32},
     "Write Sinewave to File",
     TFont::D,
     false,
     false,
     {},
     None},
}};

// Rows print as their names, not as bytes, in test listings.
void PrintTo(const TControl_Row& row, std::ostream* out) { *out << row.Name; }

struct TFont_Row {
  int Pixel_Size;
  bool Fixed_Pitch;
  bool Bold;
};
// The switch has no default, so a compiler can warn of an enumerator without a case; the return
// after it serves values outside the enumeration.
TFont_Row Font_Of(TFont font) {
  switch (font) {
    case TFont::A:
      return {19, true, false};
    case TFont::B:
      return {16, false, false};
    case TFont::C:
      return {16, true, true};
    case TFont::D:
      return {19, true, true};
  }
  return {};
}

// The result is compared with className() exactly, so a control of a derived class with its own
// Q_OBJECT would not match.
const char* Class_Of(TKind kind) {
  switch (kind) {
    case TKind::Edit:
      return "QLineEdit";
    case TKind::Label:
      return "QLabel";
    case TKind::Button:
      return "QPushButton";
  }
  return "";
}

// The control must be an edit, a label or a push button: the last cast is used without a test for
// null.
QString Text_Of(const QWidget& control) {
  if (auto* const edit = qobject_cast<const QLineEdit*>(&control)) return edit->text();
  if (auto* const label = qobject_cast<const QLabel*>(&control)) return label->text();
  return qobject_cast<const QPushButton*>(&control)->text();
}

class Window : public testing::Test {
protected:
  // Keyboard focus needs an active window, so the tests wait for it here. A fatal failure in SetUp
  // makes GoogleTest skip the test's body.
  void SetUp() override {
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }

  // Throws instead of returning null, so a misspelt or missing name fails that one test with its
  // name in the message.
  QWidget& Control(const char* name) {
    auto* const control = Form.findChild<QWidget*>(QLatin1String(name));
    if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return *control;
  }
  // The cast to a reference throws std::bad_cast when the named control is not a line edit.
  QLineEdit& Edit(const char* name) { return dynamic_cast<QLineEdit&>(Control(name)); }

  // Built anew for every test, so texts typed or calculated in one test do not reach the next.
  app::TForm1 Form;
};

class ControlTable : public Window, public testing::WithParamInterface<TControl_Row> {};

TEST_P(ControlTable, MatchesTheLayout) {
  const TControl_Row& row = GetParam();
  QWidget& control = Control(row.Name);
  EXPECT_STREQ(control.metaObject()->className(), Class_Of(row.Kind));
  // mapTo gives the place within the form even for a control nested in another widget, where
  // geometry() would be relative to that parent.
  EXPECT_EQ(QRect(control.mapTo(&Form, QPoint(0, 0)), control.size()), row.Geometry);
  EXPECT_EQ(Text_Of(control), QString::fromUtf8(row.Text));

  const TFont_Row font = Font_Of(row.Font);
  EXPECT_EQ(control.font().pixelSize(), font.Pixel_Size);
  // font() holds what was asked for, QFontInfo what the system found for it; a substituted font
  // can pass the first check and fail this one.
  EXPECT_EQ(QFontInfo(control.font()).pixelSize(), font.Pixel_Size);
  EXPECT_EQ(QFontInfo(control.font()).fixedPitch(), font.Fixed_Pitch)
      << QFontInfo(control.font()).family().toStdString();
  EXPECT_EQ(QFontInfo(control.font()).bold(), font.Bold);

  if (auto* const edit = qobject_cast<QLineEdit*>(&control)) {
    // The default palette for this widget's class, so that plain boxes are compared with the
    // running style and not with a fixed colour.
    const QColor default_base = QApplication::palette(edit).color(QPalette::Base);
    EXPECT_EQ(edit->palette().color(QPalette::Base), row.Silver_Background ? Silver : default_base);
    EXPECT_EQ(edit->isReadOnly(), row.Read_Only);
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // QLineEdit stops at 32767 characters by default, so the form has to raise the limit itself.
    EXPECT_TRUE(edit->maxLength() >= std::numeric_limits<int>::max()) << "no length limit";
  }
  if (auto* const label = qobject_cast<QLabel*>(&control)) {
    const QColor default_text = QApplication::palette(label).color(QPalette::WindowText);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), row.Text_Colour.isValid() ? row.Text_Colour : default_text);
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, row.Alignment);
    EXPECT_FALSE(label->autoFillBackground());
  }
  if (row.Kind != TKind::Edit) {
    // Edits are left out because they scroll; a label or button would cut off text wider than
    // itself.
    EXPECT_LE(control.fontMetrics().horizontalAdvance(Text_Of(control)), row.Geometry.width()) << "whole text shown";
  }
  if (auto* const button = qobject_cast<QPushButton*>(&control)) {
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
}

// GoogleTest wants parameter names without underscores, and unique: Clock_Rate_Edit becomes
// ClockRateEdit, run as Window/ControlTable.MatchesTheLayout/ClockRateEdit.
std::string Control_Name(const testing::TestParamInfo<TControl_Row>& row) {
  return QString::fromLatin1(row.param.Name).remove('_').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Window, ControlTable, testing::ValuesIn(Controls), Control_Name);

TEST_F(Window, HasAFixedClientAreaWithTitleAndMaximiseButton) {
  EXPECT_EQ(Form.size(), QSize(739, 454));
  // Equal limits leave the user no room to resize, and with the size above they fix both at 739 x
  // 454.
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
  EXPECT_EQ(Form.windowTitle(), "Quarnel");
  EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(Form.findChildren<QLayout*>().isEmpty()) << "controls stand at absolute places";
}

// Compares the 18 * 17 / 2 = 153 pairs once each. geometry() is relative to the parent, so the
// comparison holds for controls that share one.
TEST_F(Window, NoTwoControlsOverlap) {
  for (std::size_t i = 0; i < Controls.size(); ++i)
    for (std::size_t j = i + 1; j < Controls.size(); ++j)
      EXPECT_FALSE(Control(Controls[i].Name).geometry().intersects(Control(Controls[j].Name).geometry()))
          << Controls[i].Name << " and " << Controls[j].Name;
}

TEST_F(Window, TabVisitsTheNineStopsInOrderAndSelectsWholeTexts) {
  // The order is a ring: focus starts on the last name, so the first Tab wraps round to
  // Divisor_Edit. Read-only boxes are stops too.
  const std::array<const char*, 9> order = {
      "Divisor_Edit",         "Clock_Rate_Edit", "Min_Memory_Size_Edit", "Calculate_Min_Memory_Button",
      "File_Name_Edit",       "Sine_Freq_Edit",  "Error_Psec_Edit",      "PPM_Edit",
      "Write_Sinewave_Button"};
  ASSERT_EQ(QApplication::focusWidget(), &Control("Write_Sinewave_Button")) << "first focus";
  for (const char* const name : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Fatal, because the next key goes to whatever has the focus and one wrong stop would shift
    // all later ones.
    ASSERT_EQ(QApplication::focusWidget(), &Control(name)) << "Tab to " << name;
    if (auto* const edit = qobject_cast<QLineEdit*>(&Control(name))) {
      EXPECT_EQ(edit->selectedText(), edit->text());
    }
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), &Control("PPM_Edit"));
}

TEST_F(Window, LocaleChangeReadsTheSeparatorsAgain) {
  const auto system = number_text::Read_System_Number_Format();
  // A separator unlike a usual system's, so that the checks fail if the event does not replace it.
  // The format is shared by the whole process.
  number_text::Set_Number_Format({'#', '#'});
  QEvent change(QEvent::LocaleChange);
  // sendEvent delivers before it returns, so the format can be read at once and the event may live
  // on the stack.
  QApplication::sendEvent(&Form, &change);
  EXPECT_EQ(number_text::Number_Format().Decimal_Separator, system.Decimal_Separator);
  EXPECT_EQ(number_text::Number_Format().Thousands_Separator, system.Thousands_Separator);
}

// The table file is written into the current directory: each test gets a fresh one.
class Road : public Window {
protected:
  void SetUp() override {
    Window::SetUp();
    ASSERT_TRUE(Folder.isValid());
    Previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Folder.path()));
  }
  // Leaves the folder before the destructor of Folder, which runs after TearDown, deletes it.
  void TearDown() override { QDir::setCurrent(Previous); }

  // A file that cannot be opened gives an empty array, so the size and line counts fail as 0.
  // Opened without the Text flag, which keeps "\r\n" as written.
  static QByteArray Table() {
    QFile file(QStringLiteral("File_Name.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir Folder;
  QString Previous;
};

TEST_F(Road, CalculateThenWriteGivesTheTypicalResults) {
  Form.Calculate_Min_Memory_Button->click();
  // 1.500e9 / 200.0e6 = 7.5, and the 1920 words below hold 1920 / 7.5 = 256 whole periods.
  EXPECT_EQ(Edit("Divisor_Edit").text(), "7.500000");
  EXPECT_EQ(Edit("Min_Memory_Size_Edit").text(), "1920");
  EXPECT_EQ(Edit("Error_Psec_Edit").text(), "0.0000");
  EXPECT_EQ(Edit("PPM_Edit").text(), "0.00");
  Form.Write_Sinewave_Button->click();
  const QByteArray table = Table();
  // At 7.5 words a period the amplitudes repeat every 15 words, which take 40 digits: 128 repeats
  // * 40 + 1920 line ends * 2 = 8960 bytes.
  EXPECT_EQ(table.size(), 8960);
  EXPECT_EQ(table.count("\r\n"), 1920);
}

TEST_F(Road, WriteUsesATypedMemorySize) {
  Form.Calculate_Min_Memory_Button->click();
  QLineEdit& size = Edit("Min_Memory_Size_Edit");
  size.setFocus();
  // Typing replaces the selected 1920; without the selection 256 would be added to it.
  size.selectAll();
  QTest::keyClicks(&size, "256");
  ASSERT_EQ(size.text(), "256");
  Form.Write_Sinewave_Button->click();
  EXPECT_EQ(Table().count("\r\n"), 256);
}

// The command writes into a FIFO that a reader empties only after it looked at
// the cursor: far more than the FIFO holds, so that the command is still
// running then.
TEST_F(Road, ShowsTheBusyCursorWhileACommandRuns) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  // setText works on a read-only box too, so the command gets its divisor without a calculation
  // first.
  Edit("Divisor_Edit").setText("7.500000");
  // At 40 digits per 15 words and two bytes a line end this is about 4.67 million bytes, hence the
  // bound of 4,000,000 below.
  Edit("Min_Memory_Size_Edit").setText("1000000");
  Edit("File_Name_Edit").setText("fifo");
  Qt::CursorShape shape = Qt::ArrowCursor;
  std::size_t received = 0;
  std::thread reader([&] {
    // Opening a FIFO for reading waits until a writer opens it, so the cursor is looked at only
    // once the command has its file open.
    std::ifstream fifo("fifo", std::ios::binary);
    if (const QCursor* const cursor = QApplication::overrideCursor()) shape = cursor->shape();
    // Reads until the writer closes its end; stopping sooner would leave the command stuck on a
    // full FIFO or with a broken pipe.
    received = static_cast<std::size_t>(std::distance(std::istreambuf_iterator<char>(fifo), {}));
  });
  Form.Write_Sinewave_Button->click();
  // The thread writes shape and received, so they may be read only after the join.
  reader.join();
  EXPECT_EQ(shape, Qt::WaitCursor);
  EXPECT_GT(received, 4'000'000u);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class ReadOnlyBox : public Window, public testing::WithParamInterface<const char*> {};

// The whole text is selected first, so in an editable box the very first key would replace it. No
// calculation has run, so the boxes still hold TBD.
TEST_P(ReadOnlyBox, IgnoresTypingButCopies) {
  QLineEdit& edit = Edit(GetParam());
  edit.setFocus();
  edit.selectAll();
  QTest::keyClicks(&edit, "12");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), "TBD");
  EXPECT_EQ(edit.selectedText(), "TBD") << "the text can still be selected for copying";
}

std::string Box_Name(const testing::TestParamInfo<const char*>& row) {
  return QString::fromLatin1(row.param).remove('_').toStdString();
}

// The three boxes whose rows in Controls have Read_Only set; a box that changes there has to
// change here too.
INSTANTIATE_TEST_SUITE_P(Window, ReadOnlyBox, testing::Values("Divisor_Edit", "Error_Psec_Edit", "PPM_Edit"), Box_Name);

}  // namespace
