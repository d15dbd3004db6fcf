// Notes, in the order they happen, the changes that the installer makes to
// what its window shows: loaded into the installer by the system, as the
// call-window-procedure hook that "probe record" sets.
//
// Each message that sets the progress bar's position, enables or disables a
// control, or sets a control's text, sent to a control of the TForm1 window,
// and each paint sent to the progress bar (a repaint at once: the paints that
// the message loop dispatches are not sent), appends one line to the file
// that ORVALIS_E2E_SEQUENCE_LOG names (the installer inherits it from the
// suite): "progress.ID=POSITION", "enabled.ID=0|1", "text.ID" or
// "paint.ID". In any other process, or without that variable, the hook notes
// nothing.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

bool IsProgressBar(HWND control) {
  wchar_t name[32] = {};
  GetClassNameW(control, name, 32);
  return lstrcmpW(name, PROGRESS_CLASSW) == 0;
}

bool OnInstallerWindow(HWND control) {
  wchar_t name[32] = {};
  GetClassNameW(GetAncestor(control, GA_ROOT), name, 32);
  return control != GetAncestor(control, GA_ROOT) && lstrcmpW(name, L"TForm1") == 0;
}

std::string Describe(const CWPSTRUCT& message) {
  const std::string id = std::to_string(GetDlgCtrlID(message.hwnd));
  switch (message.message) {
    case PBM_SETPOS: return "progress." + id + "=" + std::to_string(message.wParam);
    case WM_ENABLE: return "enabled." + id + "=" + (message.wParam ? "1" : "0");
    case WM_SETTEXT: return "text." + id;
    case WM_PAINT: return "paint." + id;
    default: return "";
  }
}

void Append(const std::string& line) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ORVALIS_E2E_SEQUENCE_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  // Opened for each line: the installer may end at any moment.
  if (FILE* log = std::fopen(path, "ab")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

}  // namespace

// Called before the window procedure of every message sent in a hooked thread.
extern "C" __declspec(dllexport) LRESULT CALLBACK RecordSequence(int code, WPARAM wParam,
                                                                 LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT& message = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    const bool noted = message.message == PBM_SETPOS || message.message == WM_ENABLE ||
                       message.message == WM_SETTEXT ||
                       (message.message == WM_PAINT && IsProgressBar(message.hwnd));
    if (noted && OnInstallerWindow(message.hwnd)) Append(Describe(message));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
