// The messages of the file errors that the installation reports. Texts are
// Windows-1252 bytes.
#include "app/io_errors.h"

#include "errors/format.h"

std::string IoErrorMessage(uint32_t code) {
  switch (code) {
    case 2: return "Fichier introuvable";
    case 3: return "Nom de fichier incorrect";
    case 4: return "Trop de fichiers ouverts";
    case 5: return "Acc\xE8s au fichier refus\xE9";
    case 100: return "Lecture au-del\xE0 de la fin de fichier";
    case kShortWriteCode: return "Disque plein";
    case 106: return "Saisie num\xE9rique incorrecte";
    default: return "Erreur E/S " + DecimalText(int(code));
  }
}
