// How wide a text is in a message box: measured in the system's message font.
#include "app/message_metrics.h"

#include <windows.h>

int MessageTextWidth(const std::wstring& text) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    font = CreateFontIndirectW(&metrics.lfMessageFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SIZE size = {};
  const bool measured = GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size) != 0;
  if (previous) SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  if (font) DeleteObject(font);
  // Without a measure, a wide average: a name is cut too soon rather than
  // left too wide.
  return measured ? int(size.cx) : int(text.size()) * 10;
}

int MessageNameWidthLimit() { return GetSystemMetrics(SM_CXSCREEN) / 2; }
