#include "app/main_form.hpp"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUiLoader>
#include <array>

#include "app/error_dialog.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "table_formats/table_formats.hpp"

namespace app {

namespace {

using planning::TField;

constexpr std::string_view Class_Name = "TForm1";

// The layout asks for the Windows faces. Where they are missing, these Debian
// faces keep pitch, height and style, narrowed to the advance the layout was
// fitted to (Consolas 9 px at 16 px; Arial's advances as Windows rounds them),
// so that every label and button still shows its whole text.
struct TFace_Substitute {
  QLatin1String Family;
  QLatin1String Substitute;
  int Stretch;  // percent of the substitute's width
};
constexpr std::array<TFace_Substitute, 2> Substitutes = {{
    // Without this entry fontconfig offers a face that Qt reports as not fixed-pitch.
    {QLatin1String("Consolas"), QLatin1String("Liberation Mono"), 93},
    {QLatin1String("Arial"), QLatin1String("Liberation Sans"), 97},
}};

// The installed face or its substitute, with the control's character height.
QFont Layout_Font(QFont font, int pixel_size) {
  font.setPixelSize(pixel_size);
  for (const auto& face : Substitutes) {
    if (font.family() != face.Family || QFontDatabase::hasFamily(face.Family)) continue;
    QFont::insertSubstitution(face.Family, face.Substitute);
    font.setStretch(face.Stretch);
  }
  return font;
}

// Designer stores whole point sizes only, so the layout keeps each control's
// character height in pixels as the dynamic property Font_Pixel_Size.
void Apply_Layout_Fonts(const QWidget& client) {
  for (QWidget* const control : client.findChildren<QWidget*>()) {
    const QVariant pixel_size = control->property("Font_Pixel_Size");
    if (pixel_size.isValid()) control->setFont(Layout_Font(control->font(), pixel_size.toInt()));
  }
}

// Loads the stored layout as the window's client area and takes its title and
// size, which the user cannot change by dragging.
void Load_Layout(QWidget& window) {
  QFile file(QStringLiteral(":/TFORM1"));
  if (!file.open(QIODevice::ReadOnly)) throw platform::EResNotFound(Class_Name);
  QUiLoader loader;
  QWidget* const client = loader.load(&file, &window);
  if (client == nullptr) throw platform::EResNotFound(Class_Name);
  Apply_Layout_Fonts(*client);
  window.setWindowTitle(client->windowTitle());
  window.setFixedSize(client->size());
}

template <class TControl>
TControl* Find_Control(const QWidget& window, const char* name) {
  auto* const control = window.findChild<TControl*>(QLatin1String(name));
  if (control == nullptr) throw platform::EResNotFound(Class_Name);
  return control;
}

// The field access over the window's text boxes; texts are UTF-8 on both sides.
class TWindow_Fields final : public planning::TField_Access {
public:
  explicit TWindow_Fields(const TForm1& form) : Form(form) {}

  std::string Read_Text(TField field) const override { return Edit(field)->text().toStdString(); }

  void Replace_Text(TField field, std::string_view text) override {
    Edit(field)->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

private:
  QLineEdit* Edit(TField field) const {
    switch (field) {
      case TField::Clock_Rate_Edit:
        return Form.Clock_Rate_Edit;
      case TField::Sine_Freq_Edit:
        return Form.Sine_Freq_Edit;
      case TField::Divisor_Edit:
        return Form.Divisor_Edit;
      case TField::Min_Memory_Size_Edit:
        return Form.Min_Memory_Size_Edit;
      case TField::Error_Psec_Edit:
        return Form.Error_Psec_Edit;
      case TField::PPM_Edit:
        return Form.PPM_Edit;
      case TField::File_Name_Edit:
        return Form.File_Name_Edit;
    }
    __builtin_unreachable();  // every enumerator has its case; -Wswitch checks it
  }

  const TForm1& Form;
};

// The busy cursor for the length of a command. The command still runs to
// completion inside the click, with no event handled meanwhile; the cursor
// goes before the guard shows an error.
class TBusy_Cursor {
public:
  TBusy_Cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusy_Cursor() { QApplication::restoreOverrideCursor(); }
  TBusy_Cursor(const TBusy_Cursor&) = delete;
  TBusy_Cursor& operator=(const TBusy_Cursor&) = delete;
};

// A click runs its handler through the one guard that shows errors.
void Bind(TForm1& form, QPushButton* button, void (TForm1::*handler)(QObject*)) {
  QObject::connect(button, &QPushButton::clicked, &form, [&form, button, handler] {
    Dispatch(&form, [&] {
      const TBusy_Cursor busy;
      (form.*handler)(button);
    });
  });
}

}  // namespace

TForm1::TForm1() {
  setObjectName(QStringLiteral("Form1"));
  Load_Layout(*this);
  Divisor_Edit = Find_Control<QLineEdit>(*this, "Divisor_Edit");
  Clock_Rate_Edit = Find_Control<QLineEdit>(*this, "Clock_Rate_Edit");
  PPM_Edit = Find_Control<QLineEdit>(*this, "PPM_Edit");
  Error_Psec_Label = Find_Control<QLabel>(*this, "Error_Psec_Label");
  Error_Psec_Edit = Find_Control<QLineEdit>(*this, "Error_Psec_Edit");
  PPM_Label = Find_Control<QLabel>(*this, "PPM_Label");
  Label1 = Find_Control<QLabel>(*this, "Label1");
  Label2 = Find_Control<QLabel>(*this, "Label2");
  Sine_Freq_Edit = Find_Control<QLineEdit>(*this, "Sine_Freq_Edit");
  Sine_Freq_Label = Find_Control<QLabel>(*this, "Sine_Freq_Label");
  Min_Memory_Size_Edit = Find_Control<QLineEdit>(*this, "Min_Memory_Size_Edit");
  Divisor_Label = Find_Control<QLabel>(*this, "Divisor_Label");
  Clock_Rate_Label = Find_Control<QLabel>(*this, "Clock_Rate_Label");
  File_Name_Edit = Find_Control<QLineEdit>(*this, "File_Name_Edit");
  Memory_Size_Label = Find_Control<QLabel>(*this, "Memory_Size_Label");
  File_Name_Label = Find_Control<QLabel>(*this, "File_Name_Label");
  Write_Sinewave_Button = Find_Control<QPushButton>(*this, "Write_Sinewave_Button");
  Calculate_Min_Memory_Button = Find_Control<QPushButton>(*this, "Calculate_Min_Memory_Button");
  Bind(*this, Calculate_Min_Memory_Button, &TForm1::Calculate_Min_Memory_ButtonClick);
  Bind(*this, Write_Sinewave_Button, &TForm1::Write_Sinewave_ButtonClick);
  // The first stop of the layout's tab order takes the focus when the window first activates.
  Write_Sinewave_Button->setFocus();
}

void TForm1::Calculate_Min_Memory_ButtonClick(QObject*) {
  TWindow_Fields fields(*this);
  planning::Calculate_Min_Memory(fields);
}

void TForm1::Write_Sinewave_ButtonClick(QObject*) {
  TWindow_Fields fields(*this);
  table_formats::Write_Sinewave(fields);
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) Dispatch(this, number_text::Read_Number_Format_Settings);
  QWidget::changeEvent(event);
}

}  // namespace app
