// The words of an extraction failure: the cause by result and system code,
// the message with its name, and the name shortened in its middle.
#include "app/extraction_failure.h"

#include <gtest/gtest.h>

#include "app/message_metrics.h"
#include "app/middle_ellipsis.h"
#include "errors/system_text.h"
#include "errors/wide_text.h"

namespace {

const char kDiskFull[] = "le disque est plein";
const char kAccessDenied[] =
    "acc\xE8s refus\xE9, le dossier ou le fichier est en lecture seule ou ouvert par un autre "
    "programme";
const char kDamaged[] = "l'archive est endommag\xE9" "e";
const char kUnusableName[] = "ce nom n'est pas utilisable sous Windows";

TEST(ExtractionFailureCause, NamesWhatTheUserCanActOn) {
  struct Case {
    int32_t result;
    uint32_t systemCode;
    bool usableName;
    const char* cause;
  } cases[] = {
      {uzWriteError, 112, true, kDiskFull},
      {uzWriteError, 39, true, kDiskFull},
      {uzWriteError, 5, true, kAccessDenied},     // a read-only file or folder
      {uzWriteError, 32, true, kAccessDenied},    // held open by another program
      {uzWriteError, 19, true, kAccessDenied},    // a read-only medium
      {uzWriteError, 123, true, kUnusableName},
      {uzWriteError, 206, true, kUnusableName},
      {uzWriteError, 0, true, "\xE9" "criture impossible"},  // no code known
      {uzCrcError, 0, true, kDamaged},
      {uzArchiveError, 0, true, kDamaged},
      {uzReadError, 0, true, kDamaged},
      {uzUnsupported, 0, true, "m\xE9thode de compression non prise en charge"},
      {uzEncrypted, 0, true, "le fichier est chiffr\xE9"},
      {uzArchiveError, 0, false, kUnusableName},  // the extraction refused the name
      {uzBusy, 0, true, "erreur -1"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ExtractionFailureCause(c.result, c.systemCode, c.usableName) ==
                FromWindows1252(c.cause))
        << c.result << " " << c.systemCode;
  }
  // Another system code: the system's own text.
  EXPECT_TRUE(ExtractionFailureCause(uzWriteError, 3, true) == SystemErrorText(3));
}

TEST(ExtractionFailureMessage, NamesTheEntryOrTheArchiveWithTheCause) {
  auto asIs = [](const std::wstring& name) { return name; };
  TExtractSummary full{uzWriteError, "fond ecran.bmp", 13, uzOk};
  full.FirstFailureCode = 112;
  EXPECT_TRUE(ExtractionFailureMessage(full, asIs) ==
              FromWindows1252("Impossible d'extraire \xAB\xA0" "fond ecran.bmp\xA0\xBB : le disque est plein"));
  // A UTF-8 name in any alphabet; a name the extraction refuses.
  TExtractSummary escaping{uzArchiveError, "..\\\xD0\x9E\xD1\x82.txt", 2, uzOk};
  EXPECT_TRUE(ExtractionFailureMessage(escaping, asIs) ==
              FromWindows1252("Impossible d'extraire \xAB\xA0..\\") + L"\u041E\u0442.txt" +
                  FromWindows1252("\xA0\xBB : ") + FromWindows1252(kUnusableName));
  // The archive failed as a whole: its own name, damaged.
  TExtractSummary archive{uzArchiveError, "Zip.dat", 4, uzArchiveError};
  EXPECT_TRUE(ExtractionFailureMessage(archive, asIs) ==
              FromWindows1252("Impossible d'extraire \xAB\xA0Zip.dat\xA0\xBB : ") +
                  FromWindows1252(kDamaged));
  // The name goes through the fitting, and only the name.
  auto cut = [](const std::wstring& name) { return name.substr(0, 3); };
  EXPECT_TRUE(ExtractionFailureMessage(full, cut) ==
              FromWindows1252("Impossible d'extraire \xAB\xA0" "fon\xA0\xBB : le disque est plein"));
}

// One unit of width per unit of text: the cut is easy to read.
int Units(const std::wstring& text) { return int(text.size()); }

TEST(ShortenedInMiddle, KeepsBothEndsAroundAnEllipsis) {
  const std::wstring ellipsis = FromWindows1252("\x85");
  struct Case {
    const wchar_t* text;
    int maxWidth;
    std::wstring shown;
  } cases[] = {
      {L"abcdefghij", 10, L"abcdefghij"},     // fits: unchanged
      {L"abcdefghij", 20, L"abcdefghij"},
      {L"abcdefghij", 9, L"abcd" + ellipsis + L"ghij"},
      {L"abcdefghij", 8, L"abcd" + ellipsis + L"hij"},  // the start keeps the odd one
      {L"abcdefghij", 2, L"a" + ellipsis},
      {L"abcdefghij", 1, ellipsis},
      {L"abcdefghij", 0, ellipsis},           // nothing fits: the ellipsis alone
      {L"", 0, L""},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ShortenedInMiddle(c.text, c.maxWidth, Units) == c.shown)
        << ToUtf8(c.text) << " in " << c.maxWidth;
  }
}

bool IsHigh(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

TEST(ShortenedInMiddle, NeverSplitsASurrogatePair) {
  // U+1F600 twice around the middle: a cut there takes both units or none.
  const std::wstring text = L"ab\xD83D\xDE00\xD83D\xDE00yz";
  for (int width = 1; width <= int(text.size()); ++width) {
    const std::wstring shown = ShortenedInMiddle(text, width, Units);
    for (size_t i = 0; i < shown.size(); ++i) {
      const bool high = IsHigh(shown[i]), low = IsLow(shown[i]);
      if (high) {
        EXPECT_TRUE(i + 1 < shown.size() && IsLow(shown[i + 1])) << width;
      }
      if (low) {
        EXPECT_TRUE(i > 0 && IsHigh(shown[i - 1])) << width;
      }
    }
  }
}

// Measured in the system's message font: a name of 400 characters without a
// space is cut to the limit, a short one is left whole.
TEST(ShortenedInMiddle, LongNamesFitTheMessageBoxLimit) {
  const int limit = MessageNameWidthLimit();
  ASSERT_GT(limit, 0);
  const std::wstring longName(400, L'W');
  ASSERT_GT(MessageTextWidth(longName), limit);
  const std::wstring shown = ShortenedInMiddle(longName, limit, MessageTextWidth);
  EXPECT_LE(MessageTextWidth(shown), limit);
  EXPECT_NE(shown.find(FromWindows1252("\x85")), std::wstring::npos);
  EXPECT_GT(shown.size(), 10u);
  EXPECT_TRUE(ShortenedInMiddle(L"fond ecran.bmp", limit, MessageTextWidth) == L"fond ecran.bmp");
}

}  // namespace
