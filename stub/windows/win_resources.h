// The resource names the program and its resource script (stub.rc) share.
#pragma once

// The tool's icon, in every size the script's icon file holds: the lowest id, so Explorer shows it.
#define IDI_SEALWICK 1
