// Resource ids of the installer (the icon "MAINICON" and the logo "LOGO" are named).
#pragma once

#define IDR_PAYLOAD 1  // type "ZIP": the archive that the installation extracts
