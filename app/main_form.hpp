#pragma once
// TForm1, the program's only window: built at run time from its stored layout,
// the Designer form in the resource "TFORM1". It moves texts between its text
// boxes and the commands of planning/, and adds no logic of its own.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TForm1 final : public QWidget {
public:
  // Raises EResNotFound("TForm1") when the layout or one of its controls is missing.
  TForm1();

  QLineEdit* Divisor_Edit = nullptr;
  QLineEdit* Clock_Rate_Edit = nullptr;
  QLineEdit* PPM_Edit = nullptr;
  QLabel* Error_Psec_Label = nullptr;
  QLineEdit* Error_Psec_Edit = nullptr;
  QLabel* PPM_Label = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Sine_Freq_Edit = nullptr;
  QLabel* Sine_Freq_Label = nullptr;
  QLineEdit* Min_Memory_Size_Edit = nullptr;
  QLabel* Divisor_Label = nullptr;
  QLabel* Clock_Rate_Label = nullptr;
  QLineEdit* File_Name_Edit = nullptr;
  QLabel* Memory_Size_Label = nullptr;
  QLabel* File_Name_Label = nullptr;
  QPushButton* Write_Sinewave_Button = nullptr;
  QPushButton* Calculate_Min_Memory_Button = nullptr;

  // The two commands; a click runs them through Dispatch. Sender is ignored.
  void Calculate_Min_Memory_ButtonClick(QObject* Sender);
  void Write_Sinewave_ButtonClick(QObject* Sender);

protected:
  // A locale change is this platform's report that the regional settings changed.
  void changeEvent(QEvent* event) override;
};

}  // namespace app
