// Start-up of the installer: the application's title, a single-threaded COM
// apartment for the shell links, the window Form1, the message loop.
#include <windows.h>
#include <objbase.h>

#include "app/Unit1.h"
#include "app/app_title.h"
#include "app/toolkit/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application().SetTitle(ApplicationTitle());
  CoInitialize(nullptr);
  {
    TForm1 Form1;
    Form1.Show();
    Application().Run();
  }
  CoUninitialize();
  return 0;
}
