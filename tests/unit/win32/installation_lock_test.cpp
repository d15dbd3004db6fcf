// One installation of a pack at a time: the lock of a pack is held once, by
// its first taker, whatever the case of the name, until that taker ends.
#include "app/installation_lock.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallationLock, OneHolderPerPackUntilItEnds) {
  {
    TInstallationLock first(L"Orvalis");
    EXPECT_TRUE(first.Held());
    TInstallationLock second(L"Orvalis");
    EXPECT_FALSE(second.Held());
    TInstallationLock otherCase(L"ORVALIS");  // the same target folder
    EXPECT_FALSE(otherCase.Held());
    TInstallationLock otherPack(L"Brume \u00E9t\u00E9");
    EXPECT_TRUE(otherPack.Held());
  }
  // Both ended: the next start installs.
  TInstallationLock later(L"Orvalis");
  EXPECT_TRUE(later.Held());
}

TEST(InstallationLock, NameIsInTheSessionsNamespace) {
  EXPECT_TRUE(TInstallationLock::MutexName(L"\u00C9t\u00E9") ==
              L"Local\\TALVEN installation: \u00E9t\u00E9");
}

}  // namespace
