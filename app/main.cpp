// Start-up of the installer: the application's title, the one installation
// of the pack at a time, a single-threaded COM apartment for the shell links,
// the window Form1, the message loop, and the process's exit code.
#include <windows.h>
#include <objbase.h>

#include "app/Unit1.h"
#include "app/app_title.h"
#include "app/installation_lock.h"
#include "app/pack_name.h"
#include "app/toolkit/application.h"
#include "errors/install_error.h"
#include "errors/wide_text.h"

// The exit code tells a script that started the installer how it went: 0
// after a complete installation, 1 when an error box was shown or the window
// went away before the installation's end.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application().SetTitle(ApplicationTitle());
  // A second start while the pack installs would meet the first one's files
  // in use: it says so, touches nothing and fails.
  TInstallationLock lock(FromWindows1252(ORVALIS_PACK_NAME));
  if (!lock.Held()) {
    Application().HandleException(TInstallError(std::string(ORVALIS_ALREADY_RUNNING_TEXT)));
    return 1;
  }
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
