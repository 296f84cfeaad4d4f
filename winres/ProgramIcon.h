#pragma once

// The resource id of the programs' icon, for the resource scripts and for the window that shows it.
#define RADUZIZO_PROGRAM_ICON 1
