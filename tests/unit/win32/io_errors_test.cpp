// The messages of the installation's file errors and the error box's
// full-stop rule.
#include "app/io_errors.h"
#include "app/toolkit/full_stop.h"

#include <gtest/gtest.h>

#include "errors/wide_text.h"

namespace {

TEST(IoErrorMessage, NamesEachKnownCode) {
  struct Case {
    uint32_t code;
    const char* message;
  } cases[] = {
      {2, "Fichier introuvable"},
      {3, "Nom de fichier incorrect"},
      {4, "Trop de fichiers ouverts"},
      {5, "Acc\xE8s au fichier refus\xE9"},
      {100, "Lecture au-del\xE0 de la fin de fichier"},
      {101, "Disque plein"},
      {106, "Saisie num\xE9rique incorrecte"},
      {0, "Erreur E/S 0"},
      {32, "Erreur E/S 32"},    // a sharing violation has no text of its own
      {112, "Erreur E/S 112"},  // the system's "disk full" is not the short write
  };
  for (const Case& c : cases) EXPECT_EQ(IoErrorMessage(c.code), c.message) << c.code;
}

TEST(IoErrorMessage, ShortWriteIsDiskFull) { EXPECT_EQ(IoErrorMessage(kShortWriteCode), "Disque plein"); }

TEST(FullStopRule, AppendsOnlyAfterCharactersSortingAfterTheFullStop) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Disque plein", "Disque plein."},
      {"Erreur E/S 32", "Erreur E/S 32."},                         // a digit
      {"Acc\xE8s au fichier refus\xE9", "Acc\xE8s au fichier refus\xE9."},  // 0xE9, unsigned
      {"Fin.", "Fin."},
      {"Fin ", "Fin "},      // a space sorts before "."
      {"Fin-", "Fin-"},      // so does "-"
      {"Fin/", "Fin/."},     // "/" sorts just after it
      {"pour 'x'", "pour 'x'"},  // a quote too
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithFinalFullStop(c.message), c.shown) << c.message;
    // The box applies the rule to the UTF-16 text it shows: the same result.
    EXPECT_TRUE(WithFinalFullStop(FromWindows1252(c.message)) == FromWindows1252(c.shown))
        << c.message;
  }
}

}  // namespace
