// Stand-in for the quiz program TALVEN.EXE: notes that it was started, with its
// current folder and command line, in "talven-started.txt" beside itself.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string marker(path, length);
  marker = marker.substr(0, marker.find_last_of('\\') + 1) + "talven-started.txt";

  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  std::string text = std::string("cwd=") + folder + "\ncmdline=" + GetCommandLineA() + "\n";

  HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size() ? 0 : 1;
}
