// Unit Unit1: the installer window TForm1, its handlers and the installation
// sequence that its timer runs. Texts are Windows-1252 bytes; paths and entry
// names are UTF-8.
#include "app/Unit1.h"

#include <shellapi.h>

#include "app/codage.h"
#include "app/extraction_failure.h"
#include "app/message_metrics.h"
#include "app/middle_ellipsis.h"
#include "app/pack_folder.h"
#include "app/pack_name.h"
#include "app/scrambled_texts.h"
#include "app/scratch_cleanup.h"
#include "app/temp_copy.h"
#include "app/toolkit/application.h"
#include "errors/wide_text.h"
#include "archive/ZipExtract.h"
#include "engine/unzip.h"
#include "errors/install_error.h"
#include "platform/platform.h"
#include "resources/resource.h"
#include "shell/Raccourcis.h"

namespace {

// The window description: positions and sizes in pixels at 96 dpi.
const TFontStyle kFormFont = {"MS Sans Serif", 11, false};
const TFontStyle kTitleFont = {"Arial", 24, false};
const TFontStyle kStatusFont = {"Arial", 16, false};
const TFontStyle kButtonFont = {"MS Sans Serif", 13, true};
const TFontStyle kMailFont = {"MS Sans Serif", 13, false};

// Control ids, by which the controls are known outside the program.
enum : int {
  kPanel1Id = 100, kLtitreId, kLcoursId, kProgressId, kLancerId, kQuitterId, kSiteId, kMailId,
  kImage1Id
};
constexpr UINT_PTR kTimer1Id = 1;

// The fixed values of the installation; the pack's name is a build setting.
// Windows-1252 bytes, as every text of the program; the engine takes the
// UTF-8 form of a path (made in Timer1Timer).
const char kTargetFolder[] = ORVALIS_PACK_PARENT_FOLDER ORVALIS_PACK_NAME "\\";
const char kTempFileName[] = "Zip.dat";
const char kLinkName[] = "TALVEN";
const char kLinkTarget[] = "C:\\program files\\talven\\talven.exe";
const char kLinkWorkingDir[] = "C:\\program files\\talven\\";
const char kStartMenuSubFolder[] = "programmes\\TALVEN";
const char kDoneText[] = "Installation termin\xE9" "e.";
const char kStoppedText[] = "Installation interrompue.";
// The beginnings of the messages of a link that could not be made; the
// system's text for the error follows.
const char kStartMenuLinkFailed[] = "Le raccourci du menu D\xE9marrer n'a pas pu \xEAtre cr\xE9\xE9 : ";
const char kDesktopLinkFailed[] = "Le raccourci du bureau n'a pas pu \xEAtre cr\xE9\xE9 : ";

// The quiz program that Lancer starts.
const char kLaunchFile[] = "TALVEN.EXE";
const char kLaunchFolder[] = "C:\\program files\\talven";

// Runs one link's creation; its failure is raised again with the words that
// name the link.
template <typename Creation>
void CreateLinkOrRaise(const char* failureText, Creation creation) {
  try {
    creation();
  } catch (const TInstallError& error) {
    throw TInstallError(FromWindows1252(failureText) + error.Text());
  }
}

// An entry's name as it fits on one line of the error box.
std::wstring NameFittingTheBox(const std::wstring& name) {
  return ShortenedInMiddle(name, MessageNameWidthLimit(), MessageTextWidth);
}

template <size_t N>
std::string StoredText(const unsigned char (&bytes)[N]) {
  return std::string(reinterpret_cast<const char*>(bytes), N);
}

// The payload resource of the program's own module, found by the running
// executable's file name. Without it the copy is simply empty.
struct TPayload {
  const void* data = nullptr;
  DWORD size = 0;
};

TPayload FindPayload() {
  // Wide, so that a file name outside the system's code page is found too.
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, length < MAX_PATH ? length : 0);
  name = name.substr(name.find_last_of(L'\\') + 1);
  HMODULE module = GetModuleHandleW(name.c_str());
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_PAYLOAD), L"ZIP");
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  TPayload payload;
  payload.data = loaded ? LockResource(loaded) : nullptr;
  payload.size = payload.data ? SizeofResource(module, resource) : 0;
  return payload;
}

}  // namespace

TForm1::TForm1()
    : TForm("TForm1", 330, 251, kFormFont),
      Panel1(*this, kPanel1Id, {0, 0, 329, 249}),
      Ltitre(Panel1, kLtitreId, {8, 88, 313, 33}, "Titre du programme", kTitleFont, clNavy),
      Lcours(Panel1, kLcoursId, {8, 120, 313, 17}, "Installation en cours...", kStatusFont, clRed),
      Progress(Panel1, kProgressId, {16, 152, 297, 17}),
      Lancer(Panel1, kLancerId, {16, 184, 81, 25}, "LANCER", kButtonFont, clNavy),
      Quitter(Panel1, kQuitterId, {232, 184, 81, 25}, "QUITTER", kButtonFont, clNavy),
      Site(Panel1, kSiteId, {104, 184, 121, 25}, "SITE WEB", kButtonFont, clNavy),
      Mail(Panel1, kMailId, {80, 216, 169, 17}, "Ecrire \xE0 l'auteur", kMailFont, clNavy),
      Timer1(*this, kTimer1Id),
      Image1(Panel1, kImage1Id, {108, 16, 102, 59}, "LOGO") {
  OnPaint = [this] { FormPaint(); };
  Lancer.OnClick = [this] { LancerClick(); };
  Site.OnClick = [this] { SiteClick(); };
  Quitter.OnClick = [this] { QuitterClick(); };
  Mail.OnClick = [this] { MailClick(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  // After an error box the window says that the installation stopped and
  // has no other way out than Quitter: a borderless window has no close box.
  Application().OnException = [this](const std::exception& error) {
    Lcours.SetCaption(kStoppedText);
    Lcours.Repaint();
    Application().ShowException(error);
    Quitter.SetEnabled(true);
  };
  FormCreate();
}

TForm1::~TForm1() { Application().OnException = nullptr; }

void TForm1::FormCreate() {
  ClearBrush();  // Panel1 covers all but a one-pixel column and a two-pixel band
  Ltitre.SetCaption(ORVALIS_PACK_NAME);
}

void TForm1::FormPaint() {
  // Only the first paint arms the installation: later ones, the paints that
  // the engine's message draining handles included, leave the timer alone.
  if (painted_) return;
  painted_ = true;
  Timer1.SetEnabled(true);
}

void TForm1::Timer1Timer() {
  Timer1.SetEnabled(false);
  const std::string targetFolder = ToUtf8(FromWindows1252(kTargetFolder));
  Platform::CreateFolder(targetFolder.c_str());  // one level; the extraction makes the rest
  const TPayload payload = FindPayload();
  const std::string zipPath = GetTempDirectory() + kTempFileName;
  // A close during the copy ends the run as a close during the extraction.
  if (!WriteTempCopy(zipPath, payload.data, payload.size)) return;
  // What a run killed in the middle of an entry left is of no use to anyone.
  RemoveScratchLeftovers(zipPath, targetFolder);

  const TExtractSummary extraction = ExtractAllFromZip(zipPath, targetFolder);
  if (extraction.Aborted) {
    // Only the window's closing aborts the extraction here (no progress
    // window, no abort key): the installation stops without links or any
    // word of success, and the message loop then ends the program.
    Platform::RemoveFile(zipPath.c_str());
    return;
  }
  if (extraction.FirstFailure != uzOk) {
    // A partial installation is not a finished one: say which entry failed
    // and why, and stop, without leaving the temporary copy behind.
    Platform::RemoveFile(zipPath.c_str());
    throw TInstallError(ExtractionFailureMessage(extraction, NameFittingTheBox));
  }
  Progress.SetPosition(33);
  Progress.Repaint();
  Platform::RemoveFile(zipPath.c_str());  // result ignored

  // A link that is not written ends the installation with its box: the
  // files installed stay.
  const std::wstring linkName = FromWindows1252(kLinkName);
  const std::wstring linkTarget = FromWindows1252(kLinkTarget);
  const std::wstring linkWorkingDir = FromWindows1252(kLinkWorkingDir);
  CreateLinkOrRaise(kStartMenuLinkFailed, [&] {
    CreateStartMenuShortcut(linkName, linkTarget, L"", linkWorkingDir,
                            FromWindows1252(kStartMenuSubFolder));
  });
  Progress.SetPosition(66);
  Progress.Repaint();
  CreateLinkOrRaise(kDesktopLinkFailed, [&] {
    CreateShortcut(linkName, linkTarget, L"", linkWorkingDir, L"", L"", false, true);
  });

  Lcours.SetCaption(kDoneText);
  Lcours.Repaint();
  Lancer.SetEnabled(true);
  Site.SetEnabled(true);
  Quitter.SetEnabled(true);
  Mail.SetEnabled(true);
  Progress.SetPosition(100);
  Progress.Repaint();
  complete_ = true;
}

void TForm1::LancerClick() {
  ShellExecuteW(Handle(), L"open", FromWindows1252(kLaunchFile).c_str(), L"",
                FromWindows1252(kLaunchFolder).c_str(), SW_SHOWNORMAL);
  Application().Terminate();
}

void TForm1::SiteClick() {
  std::wstring address = FromWindows1252(UnscrambleText(kScrambleKey, StoredText(kStoredSiteText)));
  ShellExecuteW(Handle(), L"open", address.c_str(), L"", L"", SW_SHOWNORMAL);
  Application().Terminate();
}

void TForm1::MailClick() {
  std::wstring link = FromWindows1252(UnscrambleText(kScrambleKey, StoredText(kStoredMailText)));
  ShellExecuteW(Handle(), L"open", link.c_str(), L"", L"", SW_SHOWNORMAL);
  Application().Terminate();
}

void TForm1::QuitterClick() { Application().Terminate(); }

std::string GetTempDirectory() {
  wchar_t buffer[1024];
  const DWORD capacity = sizeof buffer / sizeof buffer[0];
  DWORD length = GetTempPathW(capacity, buffer);
  // A count beyond the buffer is the size the answer would need: a failure too.
  return length > 0 && length < capacity ? ToUtf8(std::wstring(buffer, length)) : std::string();
}
