// Where every pack is installed: the parent of the pack's own folder, which
// takes the pack's name. The installer, ziptool's check and the scripts
// (through `ziptool pack-folder NAME`) read it here.
#pragma once

#define ORVALIS_PACK_PARENT_FOLDER "C:\\Program files\\TALVEN\\"
