// Start-up of the installer: the application's title, a single-threaded COM
// apartment for the shell links, the window Form1, the message loop, and the
// process's exit code.
#include <windows.h>
#include <objbase.h>

#include "app/Unit1.h"
#include "app/app_title.h"
#include "app/toolkit/application.h"

// The exit code tells a script that started the installer how it went: 0
// after a complete installation, 1 when an error box was shown or the window
// went away before the installation's end.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application().SetTitle(ApplicationTitle());
  CoInitialize(nullptr);
  int exitCode = 1;
  {
    TForm1 Form1;
    Form1.Show();
    Application().Run();
    exitCode = Form1.InstallationComplete() && !Application().ErrorRaised() ? 0 : 1;
  }
  CoUninitialize();
  return exitCode;
}
