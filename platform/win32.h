// The Win32 subset the system calls, declared for Linux. Include this, not the area headers.
#pragma once
#include "win/types.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/gdi.h"
#include "win/com.h"
#include "win/imm.h"
#include "win/shell.h"
#include "win/mlang.h"
