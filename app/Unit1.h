// Unit Unit1: the installer window TForm1, its handlers and the installation
// sequence that its timer runs.
#pragma once

#include <string>

#include "app/toolkit/form.h"
#include "app/toolkit/image.h"
#include "app/toolkit/label.h"
#include "app/toolkit/panel.h"
#include "app/toolkit/progress_bar.h"
#include "app/toolkit/speed_button.h"
#include "app/toolkit/timer.h"

class TForm1 : public TForm {
 public:
  // Creates the window as its description says, then runs FormCreate.
  TForm1();
  ~TForm1() override;

  TPanel Panel1;
  TLabel Ltitre;
  TLabel Lcours;
  TProgressBar Progress;
  TSpeedButton Lancer;
  TSpeedButton Quitter;
  TSpeedButton Site;
  TSpeedButton Mail;
  TTimer Timer1;
  TImage Image1;

  void FormCreate();
  void QuitterClick();
  void SiteClick();
  void MailClick();
  void LancerClick();
  void FormPaint();
  void Timer1Timer();

  // True once the installation sequence has run to its last step.
  bool InstallationComplete() const { return complete_; }

 private:
  bool painted_ = false;   // the first paint has armed Timer1
  bool complete_ = false;  // Timer1Timer reached its end
};

// The temporary folder as GetTempPathW gives it (with its final separator),
// in UTF-8, the form of the paths that the platform layer takes; "" when the
// call fails.
std::string GetTempDirectory();
