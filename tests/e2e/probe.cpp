// Reads (and nudges) the installer window for the end-to-end tests: prints its
// controls, its message boxes, waits for texts, covers or moves the window.
//
// Runs under the same Wine prefix and display as the installer. Output is one
// "key=value" line per fact, texts in UTF-8 (read as Unicode, so what is shown
// is what is printed) with "\" and line breaks escaped as \\, \n and \r.
//
//   probe dump                       the form and controls 100-108, and the
//                                    title of the task-bar window (app.text)
//   probe wait-form TIMEOUT_MS       waits for a visible form, then dumps it
//   probe watch TIMEOUT_MS SPAN_MS   waits for the form, samples the texts of
//                                    its controls for SPAN_MS, prints each
//                                    distinct text seen while it was visible
//   probe wait-text ID TEXT TIMEOUT_MS   waits for a control's text, then dumps
//   probe dump-when FILE TIMEOUT_MS  dumps the form the moment FILE exists
//                                    (started ahead, it reads the state at a
//                                    given instant without a program start)
//   probe wait-gone TIMEOUT_MS       waits until no form is left
//   probe dialogs TIMEOUT_MS         waits for message boxes (class #32770),
//                                    prints them and their children
//   probe dialogs-gone TIMEOUT_MS    waits until no message box is left
//   probe record FILE TIMEOUT_MS     sets the hook of sequence_hook.dll (beside
//                                    the probe) in every program, so that the
//                                    installer notes each change of its window
//                                    as it makes it, until FILE exists
//   probe cover SPAN_MS              shows a window over the form for SPAN_MS
//   probe move X Y                   moves the form's top-left corner
//   probe close-app                  asks the application's task-bar window
//                                    to close, as the task bar's Close does
//
// Exit status: 0 done, 1 timed out or not found, 2 bad usage.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

constexpr int kFirstControlId = 100;  // Panel1
constexpr int kLastControlId = 108;   // Image1
constexpr DWORD kPollMs = 5;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, nullptr,
                      nullptr);
  return out;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Sends to another process's window without hanging on a busy one.
LRESULT Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 3000, &result))
    return -1;
  return (LRESULT)result;
}

std::string WindowText(HWND window) {
  // WM_GETTEXT (which the system carries across processes) asks the control
  // itself, as a screen reader would, rather than the cached caption.
  LRESULT length = Ask(window, WM_GETTEXTLENGTH, 0, 0);
  if (length < 0) return "<no answer>";
  std::wstring text(length + 1, L'\0');
  LRESULT got = Ask(window, WM_GETTEXT, length + 1, (LPARAM)&text[0]);
  text.resize(got < 0 ? 0 : got);
  return Escaped(Utf8(text));
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Utf8(name);
}

void Line(const std::string& key, const std::string& value) {
  std::string line = key + "=" + value + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
}

std::string RectText(const RECT& r) {
  char text[64];
  snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return text;
}

std::string Pair(long a, long b) { return std::to_string(a) + "," + std::to_string(b); }

std::string Hex(unsigned long value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

HWND FindForm() { return FindWindowW(L"TForm1", nullptr); }

BOOL CALLBACK Collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Every descendant of `parent`, or every top-level window when it is null.
std::vector<HWND> Windows(HWND parent) {
  std::vector<HWND> list;
  if (parent) EnumChildWindows(parent, Collect, (LPARAM)&list);
  else EnumWindows(Collect, (LPARAM)&list);
  return list;
}

HWND FindControl(HWND form, int id) {
  for (HWND child : Windows(form))
    if (GetDlgCtrlID(child) == id) return child;
  return nullptr;
}

// The parent as a control id, or "form" for the top-level window itself.
std::string ParentName(HWND window, HWND form) {
  HWND parent = GetParent(window);
  if (parent == form) return "form";
  if (!parent) return "none";
  return std::to_string(GetDlgCtrlID(parent));
}

void DumpControl(HWND form, int id) {
  std::string key = "ctl." + std::to_string(id) + ".";
  HWND control = FindControl(form, id);
  Line(key + "found", control ? "1" : "0");
  if (!control) return;
  RECT rect;
  GetWindowRect(control, &rect);
  Line(key + "class", ClassOf(control));
  Line(key + "parent", ParentName(control, form));
  Line(key + "text", WindowText(control));
  Line(key + "enabled", IsWindowEnabled(control) ? "1" : "0");
  Line(key + "visible", IsWindowVisible(control) ? "1" : "0");
  Line(key + "rect", RectText(rect));
  if (ClassOf(control) == PROGRESS_CLASSA) {
    // No PBRANGE pointer: user messages are not carried across processes,
    // so each limit comes back as the result.
    Line(key + "pos", std::to_string(Ask(control, PBM_GETPOS, 0, 0)));
    Line(key + "range", Pair(Ask(control, PBM_GETRANGE, TRUE, 0), Ask(control, PBM_GETRANGE, FALSE, 0)));
  }
}

void DumpForm(HWND form) {
  Line("form.found", form ? "1" : "0");
  Line("screen.size", Pair(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  if (!form) return;
  // The task bar shows the title of the window that owns the form.
  HWND owner = GetWindow(form, GW_OWNER);
  Line("app.text", owner ? WindowText(owner) : "<no owner>");
  LONG style = GetWindowLongW(form, GWL_STYLE);
  RECT rect, client;
  GetWindowRect(form, &rect);
  GetClientRect(form, &client);
  Line("form.class", ClassOf(form));
  Line("form.text", WindowText(form));
  Line("form.visible", IsWindowVisible(form) ? "1" : "0");
  Line("form.style", Hex(style));
  Line("form.exstyle", Hex(GetWindowLongW(form, GWL_EXSTYLE)));
  Line("form.popup", (style & WS_POPUP) ? "1" : "0");
  Line("form.caption", (style & WS_DLGFRAME) || (style & WS_CAPTION) == WS_CAPTION ? "1" : "0");
  Line("form.border", (style & (WS_BORDER | WS_THICKFRAME)) ? "1" : "0");
  Line("form.rect", RectText(rect));
  Line("form.client", Pair(client.right - client.left, client.bottom - client.top));
  for (int id = kFirstControlId; id <= kLastControlId; ++id) DumpControl(form, id);
}

// Polls until `ready` returns a window (or true) or the time is up.
template <typename Ready>
bool WaitFor(DWORD timeoutMs, Ready ready) {
  DWORD start = GetTickCount();
  for (;;) {
    if (ready()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
}

HWND WaitForForm(DWORD timeoutMs) {
  HWND form = nullptr;
  WaitFor(timeoutMs, [&] {
    form = FindForm();
    return form && IsWindowVisible(form);
  });
  return form && IsWindowVisible(form) ? form : nullptr;
}

int DumpCommand() {
  HWND form = FindForm();
  DumpForm(form);
  return form ? 0 : 1;
}

int WaitFormCommand(DWORD timeoutMs) {
  HWND form = WaitForForm(timeoutMs);
  DumpForm(form);
  return form ? 0 : 1;
}

int WatchCommand(DWORD timeoutMs, DWORD spanMs) {
  // Starts sampling as soon as the form exists, so that a text shown before
  // the window is fully up is caught too; only visible states count.
  HWND form = nullptr;
  if (!WaitFor(timeoutMs, [&] { return (form = FindForm()) != nullptr; })) {
    Line("form.found", "0");
    return 1;
  }
  std::vector<std::vector<std::string>> seen(kLastControlId + 1);
  DWORD start = 0;
  while (IsWindow(form)) {
    if (IsWindowVisible(form)) {
      if (!start) start = GetTickCount();
      for (int id = kFirstControlId; id <= kLastControlId; ++id) {
        HWND control = FindControl(form, id);
        if (!control) continue;
        std::string text = WindowText(control);
        auto& list = seen[id];
        bool known = false;
        for (auto& s : list) known = known || s == text;
        if (!known) list.push_back(text);
      }
      if (GetTickCount() - start >= spanMs) break;
    }
    Sleep(1);
  }
  Line("form.found", "1");
  for (int id = kFirstControlId; id <= kLastControlId; ++id)
    for (auto& text : seen[id]) Line("seen." + std::to_string(id), text);
  return 0;
}

std::vector<HWND> FindDialogs() {
  std::vector<HWND> dialogs;
  for (HWND window : Windows(nullptr))
    if (ClassOf(window) == "#32770" && IsWindowVisible(window)) dialogs.push_back(window);
  return dialogs;
}

void DumpDialogs(const std::vector<HWND>& dialogs) {
  Line("dialogs.count", std::to_string(dialogs.size()));
  for (size_t i = 0; i < dialogs.size(); ++i) {
    std::string key = "dialog." + std::to_string(i) + ".";
    RECT rect;
    GetWindowRect(dialogs[i], &rect);
    Line(key + "title", WindowText(dialogs[i]));
    Line(key + "rect", RectText(rect));
    Line(key + "owner", GetWindow(dialogs[i], GW_OWNER) == FindForm() ? "form" : "other");
    std::vector<HWND> children = Windows(dialogs[i]);
    for (size_t c = 0; c < children.size(); ++c) {
      std::string child = key + "child." + std::to_string(c) + ".";
      GetWindowRect(children[c], &rect);
      Line(child + "class", ClassOf(children[c]));
      Line(child + "id", std::to_string(GetDlgCtrlID(children[c])));
      Line(child + "text", WindowText(children[c]));
      Line(child + "visible", IsWindowVisible(children[c]) ? "1" : "0");
      Line(child + "rect", RectText(rect));
    }
  }
}

// Gives up early when a message box shows up instead: the installation then
// stopped on an error, which the output reports.
int WaitTextCommand(int id, const std::string& expected, DWORD timeoutMs) {
  bool found = false, boxed = false;
  WaitFor(timeoutMs, [&] {
    HWND form = FindForm();
    HWND control = form ? FindControl(form, id) : nullptr;
    found = control && WindowText(control) == Escaped(expected);
    boxed = !found && !FindDialogs().empty();
    return found || boxed;
  });
  Line("wait.matched", found ? "1" : "0");
  DumpForm(FindForm());
  if (boxed) DumpDialogs(FindDialogs());
  return found ? 0 : 1;
}

int DumpWhenCommand(const std::string& file, DWORD timeoutMs) {
  std::wstring path(file.size() + 1, L'\0');
  path.resize(MultiByteToWideChar(CP_UTF8, 0, file.c_str(), -1, &path[0], (int)path.size()) - 1);
  bool present = WaitFor(timeoutMs, [&] {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  });
  Line("wait.file", present ? "1" : "0");
  DumpForm(FindForm());
  return present ? 0 : 1;
}

int WaitGoneCommand(DWORD timeoutMs) {
  bool gone = WaitFor(timeoutMs, [] { return FindForm() == nullptr; });
  Line("wait.gone", gone ? "1" : "0");
  return gone ? 0 : 1;
}

int DialogsGoneCommand(DWORD timeoutMs) {
  bool gone = WaitFor(timeoutMs, [] { return FindDialogs().empty(); });
  Line("wait.gone", gone ? "1" : "0");
  return gone ? 0 : 1;
}

int DialogsCommand(DWORD timeoutMs) {
  std::vector<HWND> dialogs;
  WaitFor(timeoutMs, [&] {
    dialogs = FindDialogs();
    return !dialogs.empty();
  });
  DumpDialogs(dialogs);
  return dialogs.empty() ? 1 : 0;
}

// While the hook is set, the system loads the hook's library into each
// program that handles messages and calls it before every message sent
// there: the installer's own thread then notes its window's changes in the
// order it makes them, which no reading from outside could tell.
int RecordCommand(const std::string& file, DWORD timeoutMs) {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring library(own);
  library = library.substr(0, library.find_last_of(L'\\') + 1) + L"sequence_hook.dll";
  HMODULE module = LoadLibraryW(library.c_str());
  FARPROC entry = module ? GetProcAddress(module, "RecordSequence") : nullptr;
  HOOKPROC hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(entry));
  HHOOK handle = hook ? SetWindowsHookExW(WH_CALLWNDPROC, hook, module, 0) : nullptr;
  Line("record.hook", handle ? "1" : "0");
  fflush(stdout);
  if (!handle) return 1;
  std::wstring path(file.size() + 1, L'\0');
  path.resize(MultiByteToWideChar(CP_UTF8, 0, file.c_str(), -1, &path[0], (int)path.size()) - 1);
  bool marked = WaitFor(timeoutMs, [&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  });
  UnhookWindowsHookEx(handle);
  Line("record.done", marked ? "1" : "0");
  return marked ? 0 : 1;
}

// A plain magenta window laid over the form, so that the form is covered and,
// when it goes, uncovered and repainted, as another program's window would.
int CoverCommand(DWORD spanMs) {
  HWND form = FindForm();
  if (!form) {
    Line("form.found", "0");
    return 1;
  }
  RECT rect;
  GetWindowRect(form, &rect);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
  wc.lpszClassName = L"OrvalisE2eCover";
  RegisterClassW(&wc);
  HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"",
                               WS_POPUP, rect.left - 10, rect.top - 10,
                               rect.right - rect.left + 20, rect.bottom - rect.top + 20,
                               nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  UpdateWindow(cover);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < spanMs) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  DestroyWindow(cover);
  Line("cover.done", "1");
  return 0;
}

int MoveCommand(int x, int y) {
  HWND form = FindForm();
  if (!form) {
    Line("form.found", "0");
    return 1;
  }
  SetWindowPos(form, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT rect;
  GetWindowRect(form, &rect);
  Line("form.rect", RectText(rect));
  return 0;
}

int CloseAppCommand() {
  HWND application = FindWindowW(L"TApplication", nullptr);
  Line("app.found", application ? "1" : "0");
  if (!application) return 1;
  PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}

int Usage() {
  fputs("usage: probe dump | wait-form MS | watch MS SPAN | wait-text ID TEXT MS |\n"
        "       dump-when FILE MS | wait-gone MS | dialogs MS | dialogs-gone MS |\n"
        "       record FILE MS | cover MS | move X Y | close-app\n",
        stderr);
  return 2;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // "\n" only: the shell reads the lines
  int argc = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  if (args.empty()) return Usage();

  auto number = [&](size_t i) { return strtoul(args[i].c_str(), nullptr, 10); };
  const std::string& command = args[0];
  int result;
  if (command == "dump" && args.size() == 1) result = DumpCommand();
  else if (command == "wait-form" && args.size() == 2) result = WaitFormCommand(number(1));
  else if (command == "watch" && args.size() == 3) result = WatchCommand(number(1), number(2));
  else if (command == "wait-text" && args.size() == 4)
    result = WaitTextCommand((int)number(1), args[2], number(3));
  else if (command == "dump-when" && args.size() == 3)
    result = DumpWhenCommand(args[1], number(2));
  else if (command == "wait-gone" && args.size() == 2) result = WaitGoneCommand(number(1));
  else if (command == "dialogs" && args.size() == 2) result = DialogsCommand(number(1));
  else if (command == "dialogs-gone" && args.size() == 2)
    result = DialogsGoneCommand(number(1));
  else if (command == "record" && args.size() == 3) result = RecordCommand(args[1], number(2));
  else if (command == "cover" && args.size() == 2) result = CoverCommand(number(1));
  else if (command == "move" && args.size() == 3)
    result = MoveCommand(atoi(args[1].c_str()), atoi(args[2].c_str()));
  else if (command == "close-app" && args.size() == 1) result = CloseAppCommand();
  else return Usage();
  fflush(stdout);
  return result;
}
