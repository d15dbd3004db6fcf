// The application object: the message loop, the request to terminate and the
// default handler of errors raised by the window's handlers.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

class TApplication {
 public:
  // Called instead of ShowException for an error that a handler raised.
  std::function<void(const std::exception&)> OnException;

  // The title of the task-bar button and of the error boxes; the program
  // sets it before its first window is made.
  void SetTitle(const std::wstring& title) { title_ = title; }
  const std::wstring& Title() const { return title_; }

  // The hidden window that carries the application's title and icon to the
  // task bar and owns the forms (so that they get no button of their own);
  // made on first use.
  HWND Handle();

  // The window that owns the error boxes and that Terminate closes.
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND MainWindow() const { return mainWindow_; }

  // Processes messages until the main window is destroyed.
  void Run();
  // Closes the main window, which ends Run.
  void Terminate();

  // Shows the error (OnException, or ShowException) and notes that the run
  // failed, for the process's exit code.
  void HandleException(const std::exception& error);
  bool ErrorRaised() const { return errorRaised_; }
  // The default: one modal error box titled with the application's title.
  void ShowException(const std::exception& error);

 private:
  std::wstring title_;
  HWND mainWindow_ = nullptr;
  HWND handle_ = nullptr;
  bool errorRaised_ = false;
};

TApplication& Application();
